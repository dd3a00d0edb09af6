// SPDX-License-Identifier: MIT
#pragma once
// The first and the last exchange with the caller: the greeting with its
// ANSI question, and the farewell on the way back to the BBS.

#include <cstdint>
#include <string_view>

/// Moves the local output onto standard output, greets the caller and asks
/// whether the colour words show in colour. Returns when the answer is
/// anything but N or n; on N or n sends the caller back to the BBS (in
/// remote mode the port is released) with exit code 0.
void BannerAndAnsiCheck();

/// Clears the screen, shows the thank-you line and "Quorvane * " with the
/// title, waits 3 seconds and returns. No key is awaited.
void ExitScreen(std::uint16_t baud, std::uint8_t port, std::string_view title);

/// The farewell screen, then, in remote mode, the port's release with its
/// closing lines on the local screen; ends the program with exit code 0.
[[noreturn]] void ExitToBbs();
