// SPDX-License-Identifier: MIT
#pragma once
// Opening, setting and releasing the caller's port through the FOSSIL
// driver, remote mode only. Each writes its status block on the local screen.

#include <cstdint>

/// Activates the driver for the port (function 04h). When the driver does
/// not answer 1954h: the error line, then FatalError("01").
void FossilInit(std::uint8_t port);

/// Sets the port to the rate, 8N1 (function 00h).
void FossilSetBaud(std::uint8_t port, std::uint16_t baud);

/// Releases the port (function 05h) and returns.
void FossilDeinit(std::uint8_t port);

/// The line-parameter byte that FossilSetBaud sends for a rate.
std::uint8_t FossilLineParameters(std::uint16_t baud);
