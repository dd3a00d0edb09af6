// SPDX-License-Identifier: MIT
#pragma once
// Files, DOS style: bare names in the current directory, or a path. Opening
// a file that exists matches its last name part without regard to case, as
// DOS did (BBSes write DOOR.SYS or door.sys); a created file gets the name as
// written. Failures are DOS error numbers (DosError, platform/dos_error.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// An open file. Only the functions below look inside.
struct File {
  int handle = -1;
  bool IsOpen() const { return handle >= 0; }
};

/// Opens an existing file for reading. On failure the File is not open and
/// *error (when given) holds the DOS error number. Only a regular file
/// opens (a directory, device, pipe or socket is error 5), and one opened
/// for writing is never reached through a symbolic link (error 5). Too many
/// open files (error 4) is the standard stop, in every open here.
File FileOpenRead(std::string_view name, int* error = nullptr);

/// Creates a file, or empties an existing one, for writing.
File FileCreate(std::string_view name, int* error = nullptr);

/// Opens an existing file for writing at its end. When its last 128 bytes
/// (the whole file when shorter) hold an end-of-file mark (byte 26), the file
/// is cut at the first such mark among them, so new text replaces the mark;
/// a file that may be written but not read is appended to without that.
/// Until FileClose the file is locked against the appends of other
/// processes, so that what each one writes stays whole and in one piece, and
/// a failed write cuts the file back to where the append began. A lock held
/// elsewhere is waited for up to 2 s, and not past a signal that ends the
/// door (EndRequested); the append then goes on without it.
File FileAppend(std::string_view name, int* error = nullptr);

/// FileAppend, creating the file empty when it is missing. A file that
/// another process has created in the meantime is appended to, never
/// emptied.
File FileAppendOrCreate(std::string_view name, int* error = nullptr);

/// Writes a new file of the bytes in name's place, whole or not at all: they
/// go to a new file beside it, which then takes the name, so no other
/// process ever reads it half-written and a failure leaves what was there.
/// What is in the name's place must be a regular file that could be written
/// (it is refused as FileCreate would refuse it); its permissions carry
/// over. Returns 0, or the DOS error number (101 for a failed write).
int FileReplace(std::string_view name, std::string_view bytes);

/// The next byte, or -1 at the physical end of the file. A failed read is
/// the standard stop on an input/output failure; a signal that ends the
/// door, while a file is read, ends it there (EndIfRequested).
int FileReadByte(File file);

/// The byte that FileReadByte would return next, without taking it.
int FilePeekByte(File file);

/// Reads up to size bytes at offset into buffer; returns the number read, or
/// -1 when the read fails. Used for random access; no standard stop.
long FileReadAt(File file, std::uint64_t offset, char* buffer,
                std::size_t size);

/// The file's size in bytes when it was opened, or -1 when it cannot be
/// told.
long long FileSize(File file);

/// The first size bytes of the file, mapped read-only into memory (nothing
/// copied; a page is brought in when it is first read); empty when the file
/// cannot be mapped. FileUnmap gives the memory back.
std::string_view FileMap(File file, std::size_t size);
void FileUnmap(std::string_view mapped);

/// The name the file was opened under, as it stands in its directory
/// (DOOR.SYS where door.sys was asked for).
std::string FileName(File file);

/// How long ago the file was last written before it was opened, in seconds
/// by the system clock; negative when it is dated ahead of the clock.
long long FileAgeSeconds(File file);

/// Writes the bytes. A failed write is the standard stop.
void FileWrite(File file, std::string_view bytes);

/// Writes the text and CR LF. A failed write is the standard stop.
void FileWriteLine(File file, std::string_view text);

/// Closes the file. A failed close is the standard stop.
void FileClose(File file);

/// The file and the system's words for the last open, read or write that
/// failed ("door!.inf: Permission denied"); empty when none has. The sysop
/// log names it beside a runtime error.
std::string FileLastFailure();

}  // namespace platform
