// SPDX-License-Identifier: MIT
#pragma once
// One FOSSIL driver call for a COM port: the driver counts ports from 0.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fossil.h"

/// Calls driver function `function` for COM `port` (counted from 1) with
/// `data` in AL; returns AX.
inline std::uint16_t FossilCall(std::uint8_t function, std::uint8_t port,
                                std::uint8_t data = 0) {
  platform::FossilRegisters registers;
  registers.ah = function;
  registers.al = data;
  registers.dx = static_cast<std::uint16_t>(port - 1);
  return platform::FossilInterrupt(registers);
}

/// Sends text to COM `port` (counted from 1) through function 19h; returns
/// how many of its bytes went before the carrier was found gone.
inline std::size_t FossilWriteText(std::uint8_t port, std::string_view text) {
  return platform::FossilWriteBlock(static_cast<std::uint16_t>(port - 1), text);
}
