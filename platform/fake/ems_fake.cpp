// SPDX-License-Identifier: MIT
// The scripted expanded-memory manager behind platform/ems.h.

#include "platform/fake/ems_fake.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/ems.h"

namespace fake {
namespace {

// Plays the expanded-memory manager with a map from handle number to a byte vector, plus switches
// and counters by which a test makes it fail. Allocation moves pages from the free count into the
// map, and EmsFree moves them back. Copies and file loads first find their memory through Region,
// which checks the bounds, and then ask CopyAllowed whether the script lets them succeed. All of
// it lives in one static state that lasts from test to test until ResetEms replaces it.
struct EmsState {
  bool installed = true;
  bool page_frame_fails = false;
  std::size_t free_pages = 2048;
  int copy_ins_left = -1;  // negative: never fails
  int copy_outs_left = -1;
  std::map<int, std::vector<char>> handles;
  int next_id = 1;
};

EmsState& FakeEms() {
  static EmsState state;
  return state;
}

// Counts one copy against its limit; false for the copy that fails.
bool CopyAllowed(int& left) {
  // The limit stays at 0 once used up, so later copies fail too: with 2, two copies pass and the
  // third and those after it are refused.
  if (left == 0) return false;
  if (left > 0) --left;
  return true;
}

std::vector<char>* Region(platform::EmsHandle handle, std::size_t offset,
                          std::size_t size) {
  const auto found = FakeEms().handles.find(handle.id);
  if (found == FakeEms().handles.end()) return nullptr;
  std::vector<char>& memory = found->second;
  // Subtracting after the first test keeps a huge size from wrapping around, as offset + size
  // could. In one page of 16384 bytes, offset 16000 takes 384 bytes but not 385.
  if (offset > memory.size() || size > memory.size() - offset) return nullptr;
  return &memory;
}

}  // namespace

// Handle numbers start again at 1, so a handle kept from before the reset may match a new
// allocation.
void ResetEms() { FakeEms() = EmsState(); }
void SetEmsInstalled(bool installed) { FakeEms().installed = installed; }
// Sets what is left to give, whatever is already allocated; pages freed later are added on top.
void SetEmsFreePages(std::size_t pages) { FakeEms().free_pages = pages; }
void EmsPageFrameFails() { FakeEms().page_frame_fails = true; }
void EmsCopyInFailsAfter(int n) { FakeEms().copy_ins_left = n; }
void EmsCopyOutFailsAfter(int n) { FakeEms().copy_outs_left = n; }

std::size_t EmsPagesInUse() {
  std::size_t pages = 0;
  for (const auto& [id, memory] : FakeEms().handles)
    pages += memory.size() / platform::kEmsPageSize;
  return pages;
}

}  // namespace fake

namespace platform {

using fake::FakeEms;

bool EmsInstalled() { return FakeEms().installed; }

bool EmsPageFrame(std::uint16_t* segment) {
  if (!FakeEms().installed || FakeEms().page_frame_fails) return false;
  *segment = 0xE000;
  return true;
}

EmsHandle EmsAllocate(std::size_t pages) {
  auto& e = FakeEms();
  // A refusal changes neither the free count nor the next number.
  if (!e.installed || pages == 0 || pages > e.free_pages) return EmsHandle{};
  e.free_pages -= pages;
  // Numbers are not reused before a reset, so a freed handle stays unknown to later calls.
  const int id = e.next_id++;
  e.handles[id].assign(pages * kEmsPageSize, '\0');
  return EmsHandle{id};
}

bool EmsCopyIn(EmsHandle handle, std::size_t offset, const char* bytes,
               std::size_t size) {
  std::vector<char>* memory = fake::Region(handle, offset, size);
  // The bounds come first, so a copy refused for its region does not use up the limit.
  if (memory == nullptr || !fake::CopyAllowed(FakeEms().copy_ins_left))
    return false;
  std::copy(bytes, bytes + size, memory->begin() + static_cast<long>(offset));
  return true;
}

// A page at a time, as a program would read the file in: each page is one
// copy in, which a test can make fail.
bool EmsLoadFile(EmsHandle handle, File file, std::uint64_t size) {
  std::vector<char>* memory =
      fake::Region(handle, 0, static_cast<std::size_t>(size));
  if (memory == nullptr) return false;
  // A file of 40000 bytes takes three copies, of 16384, 16384 and 7232 bytes; a size of 0 takes
  // none and succeeds.
  for (std::uint64_t offset = 0; offset < size; offset += kEmsPageSize) {
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>(kEmsPageSize, size - offset));
    // A short read counts as a failure. Pages loaded before it keep their new contents.
    if (!fake::CopyAllowed(FakeEms().copy_ins_left) ||
        FileReadAt(file, offset, memory->data() + offset, count) !=
            static_cast<long>(count))
      return false;
  }
  return true;
}

bool EmsCopyOut(EmsHandle handle, std::size_t offset, char* buffer,
                std::size_t size) {
  const std::vector<char>* memory = fake::Region(handle, offset, size);
  if (memory == nullptr || !fake::CopyAllowed(FakeEms().copy_outs_left))
    return false;
  const auto begin = memory->begin() + static_cast<long>(offset);
  std::copy(begin, begin + static_cast<long>(size), buffer);
  return true;
}

void EmsFree(EmsHandle handle) {
  auto& e = FakeEms();
  const auto found = e.handles.find(handle.id);
  // An invalid handle or a second free is ignored, so no page is credited twice.
  if (found == e.handles.end()) return;
  // The size must be read before the erase, which destroys the vector.
  e.free_pages += found->second.size() / kEmsPageSize;
  e.handles.erase(found);
}

}  // namespace platform
