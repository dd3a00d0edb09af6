// SPDX-License-Identifier: MIT
#pragma once
// Expanded memory, as a LIM EMS manager offers it: memory outside the
// program's own, handed out in 16 KiB pages under a handle and reached by
// copying between it and the program's memory.

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace platform {

inline constexpr std::size_t kEmsPageSize = 16384;

/// Pages allocated together. Only the functions below look inside.
struct EmsHandle {
  int id = -1;
  bool IsValid() const { return id >= 0; }
};

/// True when an expanded-memory manager is installed.
bool EmsInstalled();

/// The segment of the manager's page frame in *segment; false when the
/// manager reports an error.
bool EmsPageFrame(std::uint16_t* segment);

/// Allocates pages (at least one) under a new handle; the handle is not
/// valid when the manager cannot give that many.
EmsHandle EmsAllocate(std::size_t pages);

/// Copies size bytes into the handle's pages, offset bytes from the start
/// of its first page. False when the manager refuses the copy (a handle not
/// allocated, a region beyond its pages).
bool EmsCopyIn(EmsHandle handle, std::size_t offset, const char* bytes,
               std::size_t size);

/// Fills the handle's pages, from the start of its first, with the first
/// size bytes of file, as reading the file into them would. False when the
/// file cannot be read or size is beyond the pages. The manager may read
/// the file at each copy out instead of copying it in, so that a change made
/// to the file in place afterwards can show in what is copied out: a reader
/// checks what it gets. The file may be closed afterwards.
bool EmsLoadFile(EmsHandle handle, File file, std::uint64_t size);

/// Copies size bytes out of the handle's pages, from offset, into buffer.
/// False when the manager refuses the copy.
bool EmsCopyOut(EmsHandle handle, std::size_t offset, char* buffer,
                std::size_t size);

/// Gives the handle's pages back to the manager.
void EmsFree(EmsHandle handle);

}  // namespace platform
