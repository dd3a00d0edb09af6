// SPDX-License-Identifier: MIT
#pragma once
// The FOSSIL driver, reached as software interrupt 14h was: the function
// number in AH, a data byte in AL, the port index (COM1 = 0) in DX and, for
// function 04h, BX; the driver answers in AX (AH high byte, AL low byte).

#include <cstdint>

namespace platform {

struct FossilRegisters {
  std::uint8_t ah = 0;
  std::uint8_t al = 0;
  std::uint16_t dx = 0;
  std::uint16_t bx = 0;
};

/// One driver call, functions 00h to 05h. Returns AX.
std::uint16_t FossilInterrupt(const FossilRegisters& registers);

}  // namespace platform
