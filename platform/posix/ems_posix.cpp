// SPDX-License-Identifier: MIT
// Expanded memory on Linux: a manager emulated in the process's own memory,
// always installed, with room for 2048 pages of 16 KiB (32 MiB).
//
// Pages are reserved address space that costs nothing until written, and a
// file loaded into them is not copied there: a copy out reads its bytes
// from a descriptor of the door's own. The text store then sits once in the
// page cache for every node, mapped into none of them (a mapping counts in
// each node's size as many of the file's pages as a fault happens to map),
// and a store replaced by rename, as installs do, leaves the running doors
// their old one. A store cut short in place fails the copy of what it lost
// like a read error.

#include "platform/posix/ems_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/ems.h"
#include "platform/posix/system_posix.h"

namespace platform {
namespace {

constexpr std::size_t kTotalPages = 2048;
// Where the page frame of a real manager would lie; nothing is mapped there.
constexpr std::uint16_t kPageFrameSegment = 0xE000;

struct Pages {
  char* memory = nullptr;
  std::size_t size = 0;
  int file = -1;  // a file loaded over the start, read at each copy out
  std::size_t file_size = 0;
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

// Reads size bytes of fd from offset; false when the file no longer holds
// them all (cut short since it was loaded) or cannot be read.
bool ReadAllAt(int fd, std::size_t offset, char* to, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, to, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    offset += static_cast<std::size_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void ForgetFile(Pages* pages) {
  if (pages->file >= 0) ::close(pages->file);
  pages->file = -1;
  pages->file_size = 0;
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
  // A descriptor of the door's own, so that the file may be closed and
  // no fd:N can name it as a line.
  const int kept =
      posix::KeepAsOwnDescriptor(::fcntl(file.handle, F_DUPFD_CLOEXEC, 0));
  if (kept < 0) return false;
  ForgetFile(pages);
  pages->file = kept;
  pages->file_size = static_cast<std::size_t>(size);
  return true;
}

bool EmsCopyIn(EmsHandle handle, std::size_t offset, const char* bytes,
               std::size_t size) {
  Pages* pages = Region(handle, offset, size);
  if (pages == nullptr) return false;
  if (pages->file >= 0) {
    // What is written stays in expanded memory: the file is copied in
    // first, and read no more.
    if (!ReadAllAt(pages->file, 0, pages->memory, pages->file_size))
      return false;
    ForgetFile(pages);
  }
  std::memcpy(pages->memory + offset, bytes, size);
  return true;
}

bool EmsCopyOut(EmsHandle handle, std::size_t offset, char* buffer,
                std::size_t size) {
  const Pages* pages = Region(handle, offset, size);
  if (pages == nullptr) return false;
  std::size_t from_file = 0;
  if (pages->file >= 0 && offset < pages->file_size) {
    from_file = std::min(size, pages->file_size - offset);
    if (!ReadAllAt(pages->file, offset, buffer, from_file)) return false;
  }
  std::memcpy(buffer + from_file, pages->memory + offset + from_file,
              size - from_file);
  return true;
}

void EmsFree(EmsHandle handle) {
  const auto found = EmsManager().handles.find(handle.id);
  if (found == EmsManager().handles.end()) return;
  ForgetFile(&found->second);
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
