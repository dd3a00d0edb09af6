// SPDX-License-Identifier: MIT
// Expanded memory on Linux: a manager emulated in the process's own memory,
// always installed, with room for 2048 pages of 16 KiB (32 MiB).

#include "platform/ems.h"

#include <algorithm>
#include <map>
#include <new>
#include <vector>

#include "platform/posix/ems.h"

namespace platform {
namespace {

constexpr std::size_t kTotalPages = 2048;
// Where the page frame of a real manager would lie; nothing is mapped there.
constexpr std::uint16_t kPageFrameSegment = 0xE000;

struct Manager {
  std::map<int, std::vector<char>> handles;
  std::size_t pages_in_use = 0;
  int next_id = 1;
};

Manager& EmsManager() {
  static Manager manager;
  return manager;
}

// The handle's memory when [offset, offset + size) lies inside it.
std::vector<char>* Region(EmsHandle handle, std::size_t offset,
                          std::size_t size) {
  const auto found = EmsManager().handles.find(handle.id);
  if (found == EmsManager().handles.end()) return nullptr;
  std::vector<char>& memory = found->second;
  if (offset > memory.size() || size > memory.size() - offset) return nullptr;
  return &memory;
}

}  // namespace

bool EmsInstalled() { return true; }

bool EmsPageFrame(std::uint16_t* segment) {
  *segment = kPageFrameSegment;
  return true;
}

EmsHandle EmsAllocate(std::size_t pages) {
  Manager& m = EmsManager();
  if (pages == 0 || pages > kTotalPages - m.pages_in_use) return EmsHandle{};
  const int id = m.next_id++;
  try {
    m.handles[id].assign(pages * kEmsPageSize, '\0');
  } catch (const std::bad_alloc&) {
    // Memory the process cannot have (a ulimit -v) is expanded memory the
    // manager does not have: the door goes on without it.
    m.handles.erase(id);
    return EmsHandle{};
  }
  m.pages_in_use += pages;
  return EmsHandle{id};
}

bool EmsCopyIn(EmsHandle handle, std::size_t offset, const char* bytes,
               std::size_t size) {
  std::vector<char>* memory = Region(handle, offset, size);
  if (memory == nullptr) return false;
  std::copy(bytes, bytes + size, memory->begin() + static_cast<long>(offset));
  return true;
}

bool EmsCopyOut(EmsHandle handle, std::size_t offset, char* buffer,
                std::size_t size) {
  const std::vector<char>* memory = Region(handle, offset, size);
  if (memory == nullptr) return false;
  const auto begin = memory->begin() + static_cast<long>(offset);
  std::copy(begin, begin + static_cast<long>(size), buffer);
  return true;
}

void EmsFree(EmsHandle handle) {
  const auto found = EmsManager().handles.find(handle.id);
  if (found == EmsManager().handles.end()) return;
  EmsManager().pages_in_use -= found->second.size() / kEmsPageSize;
  EmsManager().handles.erase(found);
}

namespace posix {

void EmsReleaseAll() {
  EmsManager().handles.clear();
  EmsManager().pages_in_use = 0;
}

}  // namespace posix
}  // namespace platform
