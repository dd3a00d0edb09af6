// SPDX-License-Identifier: MIT
#pragma once
// The drop-file converters: each turns one BBS's drop file (or, for local
// use, the name typed at the keyboard) into the door info file "door!.inf":
// three lines, the user name, the COM port and the baud rate, each ended by
// CR LF. Each returns only once the file is written and closed; a drop file
// that cannot be opened is a FatalError with the converter's code.

#include <cstdint>
#include <string>
#include <string_view>

/// "callinfo.bbs" (Wildcat!): name line 1, baud code line 2, port the 4th
/// character of line 29. Error code "04".
void ConvertCallInfo();

/// "sfdoors.dat" (Spitfire): name line 2, baud line 5, port line 6. Error
/// code "001".
void ConvertSfDoors();

/// "door.sys": port the 4th character of line 1, baud line 5, name line 10;
/// the time left, lines 18 (seconds) and 19 (minutes), into DoorInfo.
/// Error code "002".
void ConvertDoorSys();

/// "pcboard.sys" (PCBoard 14.x), one fixed-width record: baud code at
/// characters 14-15, name at 85-109, port at 126. Error code "003".
void ConvertPcBoardSys();

/// "door32.sys": comm type line 1, comm handle line 2, baud line 3, the
/// caller's real name line 6 (the alias, line 7, where line 6 is empty).
/// The port is COM1; a rate of 0, or none, is local use, as in door.sys.
/// The time left, line 9 (minutes), into DoorInfo.
/// The comm fields are handed to the FOSSIL driver as a hint only. Error
/// code "004".
void ConvertDoor32Sys();

/// Asks for the name at the local keyboard; port and baud "0".
void ConvertLocal();

/// The longest time left a drop file can mean, in seconds: a day. A field
/// of more (or of 0 or less) is no time left at all.
inline constexpr std::int32_t kLongestTimeLeft = 24 * 60 * 60;

/// While lines is set, WriteDoorInfoFile puts door!.inf's lines there in
/// place of the file: the check learns what a drop file gives without
/// writing in the node's directory. nullptr: the file again.
void DoorInfoWriteInto(std::string* lines);

/// Creates "door!.inf" with the three lines.
void WriteDoorInfoFile(std::string_view name, std::string_view port,
                       std::string_view baud);
