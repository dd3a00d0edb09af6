// SPDX-License-Identifier: MIT
// DOS-style files over POSIX descriptors, with a small read buffer each.

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/system.h"

namespace platform {
namespace {

// A 32-bit off_t cannot read a directory of a large file system (EOVERFLOW)
// nor a file past 2 GiB: 32-bit targets build with _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits wide");

// What the layer keeps for an open file: its read buffer, its name, and for
// an append the size the file had when it began.
struct ReadBuffer {
  std::vector<char> bytes;
  std::size_t next = 0;
  bool ended = false;       // a read found the end: later ones would too
  std::string name;         // as opened, for the sysop log
  off_t append_start = -1;  // -1: not an append
  off_t size = -1;          // as the check at the open found them
  time_t written = 0;
};

std::map<int, ReadBuffer>& Buffers() {
  static std::map<int, ReadBuffer> buffers;
  return buffers;
}

std::string& LastFailure() {
  static std::string failure;
  return failure;
}

void NoteFailure(std::string_view name, const char* what) {
  LastFailure() = std::string(name) + ": " + what;
}

void NoteFailure(File file, int error_number) {
  NoteFailure(Buffers()[file.handle].name, std::strerror(error_number));
}

// The name of an existing file that matches name, which does not exist as
// written, without regard to case in its directory; name itself when there
// is none.
std::string MatchCase(std::string_view name) {
  std::string path(name);
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string leaf =
      slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return path;
  std::string found = path;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, leaf.c_str()) == 0) {
      found = (slash == std::string::npos ? "" : directory) + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Opens path, which must be a regular file; info (when given) gets what
// fstat says of it. Not blocking: a named pipe in a file's place would hold
// the open until something wrote to it, for ever and past SIGTERM. The flag
// stays on: it changes nothing on a regular file, whose reads and writes
// never wait for a device. A file opened for writing is never reached
// through a symbolic link, which could point the door's writes anywhere;
// one opened for reading may be.
int OpenRegular(const std::string& path, int flags, int* error,
                struct stat* info = nullptr) {
  if ((flags & O_ACCMODE) != O_RDONLY) flags |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    NoteFailure(path, std::strerror(errno));
    const DosError failure = DosOpenError(errno);
    // Out of descriptors, no open can tell whether a file is there: taken
    // as missing, it would skip the self-check or send the door on to a
    // text store or drop file "not found".
    if (failure == kTooManyOpenFiles) RuntimeError(failure);
    if (error != nullptr) *error = failure;
    return -1;
  }
  // A directory opens for reading but reads fail; a pipe, a socket or a
  // device (/dev/zero reads for ever) is no file at all. DOS would open
  // none of them.
  struct stat status;
  if (info == nullptr) info = &status;
  if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    ::close(fd);
    NoteFailure(path, "not a plain file");
    if (error != nullptr) *error = kAccessDenied;
    return -1;
  }
  return fd;
}

File OpenWith(std::string_view name, int flags, int* error) {
  // As named first; a file of that name in another case only when there is
  // none as written, as DOS names match.
  std::string path(name);
  int failure = 0;
  struct stat info;
  int fd = OpenRegular(path, flags, &failure, &info);
  if (fd < 0 && failure == kFileNotFound && (flags & O_CREAT) == 0) {
    std::string matched = MatchCase(path);
    if (matched != path) {
      path = std::move(matched);
      fd = OpenRegular(path, flags, &failure, &info);
    }
  }
  if (fd < 0) {
    if (error != nullptr) *error = failure;
    return File{};
  }
  Buffers()[fd] =
      ReadBuffer{{}, 0, false, path, -1, info.st_size, info.st_mtime};
  return File{fd};
}

ReadBuffer& Filled(File file) {
  ReadBuffer& buffer = Buffers()[file.handle];
  if (buffer.next < buffer.bytes.size() || buffer.ended) return buffer;
  // A file that never ends (a huge one with no line end in it) must not
  // hold a door that has been told to end.
  EndIfRequested();
  buffer.bytes.resize(4096);
  buffer.next = 0;
  ssize_t got;
  do {
    got = ::read(file.handle, buffer.bytes.data(), buffer.bytes.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    NoteFailure(file, errno);
    RuntimeError(errno == EBADF ? kInvalidHandle : kDiskReadError);
  }
  buffer.bytes.resize(static_cast<std::size_t>(got));
  buffer.ended = got == 0;
  return buffer;
}

}  // namespace

DosError DosOpenError(int errno_value) {
  switch (errno_value) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    default:  // EACCES, EPERM, EROFS and the rest
      return kAccessDenied;
  }
}

File FileOpenRead(std::string_view name, int* error) {
  return OpenWith(name, O_RDONLY, error);
}

File FileCreate(std::string_view name, int* error) {
  return OpenWith(name, O_WRONLY | O_CREAT | O_TRUNC, error);
}

namespace {

// Takes the lock that keeps one process's append whole against the others'
// (nodes of one BBS log into the same files); closing the file lets go of
// it. Only appends take it, and none waits while holding it, so the wait is
// short; still, a lock that is never given up (another program's) is waited
// for a limited time only, and not past a signal that ends the door: then
// the append goes on without it.
void LockForAppend(File file) {
  for (int tries = 0; tries < 2000 && !EndRequested(); ++tries) {
    if (::flock(file.handle, LOCK_EX | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) return;  // no locks here
    timespec pause{0, 1000000L};
    ::nanosleep(&pause, nullptr);
  }
}

// Opens a file for appending, locks it and cuts off an end-of-file mark in
// its last 128 bytes. O_APPEND puts every write at the end as it stands
// then. A file that may be written but not read is appended to without
// the scan for the mark, never emptied.
File Appending(std::string_view name, int flags, int* error) {
  int failure = 0;
  File file = OpenWith(name, O_RDWR | O_APPEND | flags, &failure);
  const bool readable = file.IsOpen() || failure != kAccessDenied;
  if (!readable) file = OpenWith(name, O_WRONLY | O_APPEND | flags, &failure);
  if (!file.IsOpen()) {
    if (error != nullptr) *error = failure;
    return file;
  }
  LockForAppend(file);
  off_t size = ::lseek(file.handle, 0, SEEK_END);
  if (size < 0) RuntimeError(kDiskReadError);
  const off_t tail = size < 128 ? 0 : size - 128;
  char bytes[128];
  const ssize_t got =
      readable ? ::pread(file.handle, bytes, sizeof bytes, tail) : 0;
  if (got < 0) RuntimeError(kDiskReadError);
  for (ssize_t i = 0; i < got; ++i) {
    if (bytes[i] == 26) {
      if (::ftruncate(file.handle, tail + i) != 0)
        RuntimeError(kDiskWriteError);
      size = tail + i;
      break;
    }
  }
  Buffers()[file.handle].append_start = size;
  return file;
}

}  // namespace

File FileAppend(std::string_view name, int* error) {
  return Appending(name, 0, error);
}

File FileAppendOrCreate(std::string_view name, int* error) {
  return Appending(name, O_CREAT, error);
}

int FileReadByte(File file) {
  ReadBuffer& buffer = Filled(file);
  if (buffer.next >= buffer.bytes.size()) return -1;
  return static_cast<unsigned char>(buffer.bytes[buffer.next++]);
}

int FilePeekByte(File file) {
  ReadBuffer& buffer = Filled(file);
  if (buffer.next >= buffer.bytes.size()) return -1;
  return static_cast<unsigned char>(buffer.bytes[buffer.next]);
}

long FileReadAt(File file, std::uint64_t offset, char* buffer,
                std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(file.handle, buffer + done, size - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

long long FileSize(File file) {
  const auto found = Buffers().find(file.handle);
  return found == Buffers().end() ? -1 : found->second.size;
}

std::string_view FileMap(File file, std::size_t size) {
  if (size == 0) return {};
  // Not populated: a fault maps the cached pages around it in one go (the
  // kernel's fault-around), which costs less than populating the mapping
  // page by page, and a page the reader skips is never mapped at all.
  void* memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.handle, 0);
  if (memory == MAP_FAILED) return {};
  return {static_cast<const char*>(memory), size};
}

void FileUnmap(std::string_view mapped) {
  if (!mapped.empty())
    ::munmap(const_cast<char*>(mapped.data()), mapped.size());
}

std::string FileName(File file) { return Buffers()[file.handle].name; }

long long FileAgeSeconds(File file) {
  const auto found = Buffers().find(file.handle);
  if (found == Buffers().end()) return 0;
  return static_cast<long long>(::time(nullptr)) -
         static_cast<long long>(found->second.written);
}

namespace {

// Writes all of bytes to fd; false when a write fails, with errno telling
// why (ENOSPC for a write that took nothing).
bool WriteAllOrFail(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = ENOSPC;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

void FileWrite(File file, std::string_view bytes) {
  if (WriteAllOrFail(file.handle, bytes)) return;
  const int error_number = errno;
  NoteFailure(file, error_number);
  // An append is whole or not at all: what a full disk or the file size
  // limit let through would glue the next line to a torn one. The lock is
  // still held, so the end is still this append's.
  const auto found = Buffers().find(file.handle);
  if (found != Buffers().end() && found->second.append_start >= 0) {
    [[maybe_unused]] const int cut =
        ::ftruncate(file.handle, found->second.append_start);
  }
  RuntimeError(error_number == EBADF ? kInvalidHandle : kDiskWriteError);
}

namespace {

// Creates a new file beside path, named path and six random letters and
// digits, as mkostemp names one, but with the given permissions (less the
// umask): never an existing file, nor one reached through a link. Its
// descriptor, with its name in temporary; -1 with errno set when it cannot.
int CreateBeside(const std::string& path, mode_t mode, std::string* temporary) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) !=
        static_cast<ssize_t>(sizeof random)) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      random = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
               static_cast<std::uint64_t>(::getpid()) << 32 ^
               static_cast<std::uint64_t>(tries);
    }
    *temporary = path + ".";
    for (int i = 0; i < 6; ++i, random /= sizeof kLetters - 1)
      temporary->push_back(kLetters[random % (sizeof kLetters - 1)]);
    int fd;
    do {
      fd = ::open(temporary->c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

int FileReplace(std::string_view name, std::string_view bytes) {
  const std::string path(name);
  // What is in the name's place must be a file that could be written there:
  // no directory, link or device, nothing read-only. Its permissions go
  // over to the new file; a new name's file has what the umask leaves of
  // rw-rw-rw-, as any file created there.
  mode_t mode = 0;
  int error = 0;
  struct stat info;
  const int old_fd = OpenRegular(path, O_WRONLY, &error, &info);
  const bool replacing = old_fd >= 0;
  if (replacing) {
    mode = info.st_mode & 07777;
    ::close(old_fd);
  } else if (error != kFileNotFound) {
    return error;
  }
  std::string temporary;
  const int fd = CreateBeside(path, replacing ? 0600 : 0666, &temporary);
  if (fd < 0) {
    NoteFailure(path, std::strerror(errno));
    return DosOpenError(errno);
  }
  const bool written =
      (!replacing || ::fchmod(fd, mode) == 0) && WriteAllOrFail(fd, bytes);
  if (!written) NoteFailure(path, std::strerror(errno));
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    return kDiskWriteError;
  }
  // An existing file is exchanged for the new one, then removed under the
  // new one's old name: as atomic as a rename over it, but ext4 (without
  // noauto_da_alloc) starts writing the new file to disk at once when a
  // rename replaces one, which costs a start on a node directory used
  // before (every node but a new one's) some 60 us. Should the machine stop
  // before it has written the file itself, the door writes the file anew
  // before it reads it at every start. Where a file system cannot exchange
  // (EINVAL), or the old file is gone (ENOENT), a plain rename does.
  if (replacing && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD,
                               path.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temporary.c_str());
    return 0;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    NoteFailure(path, std::strerror(errno));
    error = DosOpenError(errno);
    ::unlink(temporary.c_str());
    return error;
  }
  return 0;
}

void FileWriteLine(File file, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  FileWrite(file, line);
}

std::string FileLastFailure() { return LastFailure(); }

void FileClose(File file) {
  Buffers().erase(file.handle);
  if (::close(file.handle) != 0 && errno != EINTR)
    RuntimeError(kDiskWriteError);
}

}  // namespace platform
