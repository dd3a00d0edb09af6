// SPDX-License-Identifier: MIT
#pragma once
// The rules by which every drop-file line and number field is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

/// One field from the next line of a text file: at most max_length
/// characters of the line, the rest of the line passed over. A line ends at
/// CR LF, a lone CR or a lone LF; an end-of-file mark (byte 26) ends the file,
/// and every call at the end gives empty text.
std::string ReadLineField(platform::File file, std::size_t max_length);

/// The same for a record that is not a text file, where only CR and byte 26
/// end a line: PCBOARD.SYS, whose binary fields may hold byte 10, and
/// door!.inf, whose name line carries such a byte unchanged.
std::string ReadRecordField(platform::File file, std::size_t max_length);

/// Blanks skipped, an optional sign, then decimal digits or "$" and hex
/// digits, ending the text; anything else gives 0.
std::int32_t ParseNumber(std::string_view text);

/// The letters a to z as capitals, everything else unchanged; at most 255
/// characters.
std::string UpperCase(std::string_view text);
