// SPDX-License-Identifier: MIT
// Expanded memory on Linux: a manager emulated in the process's own memory,
// always installed, with room for 2048 pages of 16 KiB (32 MiB).
//
// Pages are reserved address space that costs nothing until written, and a
// file loaded into them is mapped there read-only rather than copied: the
// text store then sits once in the page cache for every node, and a store
// replaced by rename, as installs do, leaves the running doors their old
// one. A store cut short in place faults on the missing pages; the copy out
// catches that fault and fails like a read error.

#include "platform/posix/ems_posix.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "platform/ems.h"

namespace platform {
namespace {

constexpr std::size_t kTotalPages = 2048;
// Where the page frame of a real manager would lie; nothing is mapped there.
constexpr std::uint16_t kPageFrameSegment = 0xE000;

struct Pages {
  char* memory = nullptr;
  std::size_t size = 0;
  bool file = false;  // a file is mapped over the start, read-only
  bool writable = true;
};

struct Manager {
  std::map<int, Pages> handles;
  std::size_t pages_in_use = 0;
  int next_id = 1;
};

Manager& EmsManager() {
  static Manager manager;
  return manager;
}

// The handle's pages when [offset, offset + size) lies inside them.
Pages* Region(EmsHandle handle, std::size_t offset, std::size_t size) {
  const auto found = EmsManager().handles.find(handle.id);
  if (found == EmsManager().handles.end()) return nullptr;
  Pages& pages = found->second;
  if (offset > pages.size || size > pages.size - offset) return nullptr;
  return &pages;
}

sigjmp_buf* bus_error_exit = nullptr;
struct sigaction saved_bus_action;

void OnBusError(int) { siglongjmp(*bus_error_exit, 1); }

// Copies out of a mapped file; false when the file no longer holds those
// bytes (cut short since it was mapped), which faults with SIGBUS.
bool CopyOutOfFile(const char* from, char* to, std::size_t size) {
  sigjmp_buf exit;
  if (sigsetjmp(exit, 1) != 0) {
    ::sigaction(SIGBUS, &saved_bus_action, nullptr);
    bus_error_exit = nullptr;
    return false;
  }
  bus_error_exit = &exit;
  struct sigaction guard {};
  guard.sa_handler = OnBusError;
  sigemptyset(&guard.sa_mask);
  ::sigaction(SIGBUS, &guard, &saved_bus_action);
  std::memcpy(to, from, size);
  ::sigaction(SIGBUS, &saved_bus_action, nullptr);
  bus_error_exit = nullptr;  // exit is gone once this returns
  return true;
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
  const std::size_t size = pages * kEmsPageSize;
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // Memory the process cannot have (a ulimit -v) is expanded memory the
  // manager does not have: the door goes on without it.
  if (memory == MAP_FAILED) return EmsHandle{};
  const int id = m.next_id++;
  m.handles[id] = Pages{static_cast<char*>(memory), size};
  m.pages_in_use += pages;
  return EmsHandle{id};
}

bool EmsLoadFile(EmsHandle handle, File file, std::uint64_t size) {
  Pages* pages = Region(handle, 0, static_cast<std::size_t>(size));
  struct stat status;
  if (pages == nullptr || !file.IsOpen() ||
      ::fstat(file.handle, &status) != 0 ||
      static_cast<std::uint64_t>(status.st_size) < size)
    return false;
  if (size == 0) return true;
  // Over the reserved pages, so that the handle stays one piece of memory.
  if (::mmap(pages->memory, static_cast<std::size_t>(size), PROT_READ,
             MAP_PRIVATE | MAP_FIXED, file.handle, 0) == MAP_FAILED)
    return false;
  pages->file = true;
  pages->writable = false;
  return true;
}

bool EmsCopyIn(EmsHandle handle, std::size_t offset, const char* bytes,
               std::size_t size) {
  Pages* pages = Region(handle, offset, size);
  if (pages == nullptr) return false;
  if (!pages->writable) {
    // The mapping is private: what is written stays in this process.
    if (::mprotect(pages->memory, pages->size, PROT_READ | PROT_WRITE) != 0)
      return false;
    pages->writable = true;
  }
  std::memcpy(pages->memory + offset, bytes, size);
  return true;
}

bool EmsCopyOut(EmsHandle handle, std::size_t offset, char* buffer,
                std::size_t size) {
  const Pages* pages = Region(handle, offset, size);
  if (pages == nullptr) return false;
  if (pages->file) return CopyOutOfFile(pages->memory + offset, buffer, size);
  std::memcpy(buffer, pages->memory + offset, size);
  return true;
}

void EmsFree(EmsHandle handle) {
  const auto found = EmsManager().handles.find(handle.id);
  if (found == EmsManager().handles.end()) return;
  ::munmap(found->second.memory, found->second.size);
  EmsManager().pages_in_use -= found->second.size / kEmsPageSize;
  EmsManager().handles.erase(found);
}

namespace posix {

void EmsReleaseAll() {
  while (!EmsManager().handles.empty())
    EmsFree(EmsHandle{EmsManager().handles.begin()->first});
}

}  // namespace posix
}  // namespace platform
