// SPDX-License-Identifier: MIT
#pragma once
// The door console: the only path between the program and the person it
// serves. Every operation takes the caller's baud rate and port first and
// decides from those two alone: port 0 or baud 0 is local mode (the local
// screen and keyboard only), anything else remote mode through the FOSSIL
// driver, with the local screen showing everything the caller is sent.

#include <cstdint>
#include <string_view>

/// Sends each byte of text unchanged: in remote mode through the driver's
/// write block, which takes each byte as a status request and a byte sent
/// would, then the local echo of what went. A lost carrier before any byte
/// ends the program through HangUpExit after the echo of the bytes before
/// it; an empty text makes no call at all.
void DoorWrite(std::uint16_t baud, std::uint8_t port, std::string_view text);

/// One key from the caller's line or the local keyboard, not echoed. Local
/// mode waits without limit. Remote mode polls every 10 ms, tests the carrier
/// at every hundredth poll and after every second of the clock without a
/// test, and gives up after 18000 polls or three minutes of the clock,
/// whichever comes first (HangUpExit); the local key wins when both sides
/// have one.
char DoorReadKey(std::uint16_t baud, std::uint8_t port);

/// Ends the visit once seconds have passed from now, through HangUpExit as
/// the idle limit does, with cause in the sysop log: looked at while the
/// door waits for a caller's key, once a second. 0 keeps no such end, as
/// at the start.
void DoorEndVisitAfter(std::int32_t seconds, std::string_view cause);

/// True in local mode; otherwise the driver's carrier-detect bit.
bool CarrierDetected(std::uint16_t baud, std::uint8_t port);

/// Sends ESC "[2J".
void DoorClearScreen(std::uint16_t baud, std::uint8_t port);

/// Sends ESC "[" row ";" column "H", each number cut to two digits.
void DoorGotoXY(std::uint16_t baud, std::uint8_t port, std::uint8_t column,
                std::uint8_t row);

/// Releases the port, shows the closing status block on the local screen
/// and ends the program with exit code 1. Nothing goes to the caller.
[[noreturn]] void HangUpExit(std::uint8_t port);

/// Writes a Door I/O status block on the local screen only: two line ends,
/// the driver's banner line, and the message line (character 245 and the
/// message) with its line end.
void DoorStatusBlock(std::string_view message);
