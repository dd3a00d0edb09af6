// SPDX-License-Identifier: MIT
#pragma once
// The caller's data for the whole run, read from the door info file.

#include <cstdint>
#include <string>
#include <vector>

struct DoorInfoRecord {
  std::string UserName;    // at most 255 characters
  std::uint8_t Port = 0;   // COM number counted from 1; 0 = none
  std::uint16_t Baud = 0;  // bits per second; 0 = local use
  bool LocalMode = false;  // Port or Baud is 0
  // Where it came from, for the sysop log: the drop file as it is named in
  // the directory (empty for none) and its age in seconds when it was read.
  std::string DropFile;
  long long DropFileAge = 0;
  // The caller's time left as the drop file gives it, in seconds: 0 where
  // it gives none, or none that makes sense. TimeLeftField quotes the
  // fields as written (empty where the format has none).
  std::int32_t TimeLeft = 0;
  std::string TimeLeftField;
};

/// Filled once by LoadDoorInfo, read-only afterwards.
extern DoorInfoRecord DoorInfo;

/// A keyword the BBS may pass, and the drop file its converter reads.
struct DoorKeyword {
  const char* keyword;
  const char* reads;
  const char* file;  // the drop file's name; nullptr when there is none
};

/// Every keyword, in the order they are compared.
std::vector<DoorKeyword> DoorKeywords();

/// What a keyword's drop file gives, found as a visit would find it but
/// without writing door!.inf.
struct DropFileFinding {
  bool known_keyword = false;
  DoorKeyword keyword{};
  bool found = false;    // the drop file is there (always, for LOCL)
  DoorInfoRecord gives;  // for LOCL, local mode and no name
};
DropFileFinding ExamineDropFile(const std::string& keyword);

/// Recognises the command-line keyword, runs its drop-file converter, reads
/// "door!.inf" back into DoorInfo and sets LocalMode. An unknown keyword is
/// the usage screen (exit code 1); a door info file that cannot be opened
/// ends the program with exit code 1 and no message.
void LoadDoorInfo();

/// What the drop file gave, for the start line: which file, how old, the
/// caller's name (escaped), the port, the rate and local or remote; and a
/// file older than a visit could be named as possibly an earlier caller's.
std::string DropFileAccount();

/// Reads "door!.inf" into DoorInfo and sets LocalMode. Its lines end at CR
/// LF or CR, as they are written; a lone LF is part of the line. Ends the
/// program with
/// exit code 1 and no message when the file cannot be opened.
void ReadDoorInfoFile();
