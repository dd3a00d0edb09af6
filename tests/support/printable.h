// SPDX-License-Identifier: MIT
#pragma once
// Screen bytes in a form a failing comparison can be read in.

#include <string>
#include <string_view>

/// ESC as \e, CR as \r, LF as \n, other control and high bytes as \ooo, so a
/// failing comparison of screen bytes can be read.
std::string Printable(std::string_view bytes);

/// The same of the last size bytes (all of them when there are fewer), for
/// what a screen ends with.
std::string PrintableTail(std::string_view bytes, std::size_t size);
