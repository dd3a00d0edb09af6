// SPDX-License-Identifier: MIT
#pragma once
// The FOSSIL driver, reached as software interrupt 14h was: the function
// number in AH, a data byte in AL, the port index (COM1 = 0) in DX and, for
// function 04h, BX; the driver answers in AX (AH high byte, AL low byte).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// The function numbers, in AH.
inline constexpr std::uint8_t kFossilSetParameters = 0x00;  // AL: rate, word
inline constexpr std::uint8_t kFossilTransmit = 0x01;       // AL: the byte
inline constexpr std::uint8_t kFossilReceive = 0x02;        // AL out: the byte
inline constexpr std::uint8_t kFossilStatus = 0x03;
inline constexpr std::uint8_t kFossilInitialize = 0x04;
inline constexpr std::uint8_t kFossilDeinitialize = 0x05;
inline constexpr std::uint8_t kFossilWriteBlock = 0x19;  // FossilWriteBlock

// The bits of a port's status in AX, as function 03h answers (00h and 01h
// answer it too; 01h sets kNoCharacter for a byte it could not send).
inline constexpr std::uint16_t kDataWaiting = 0x0100;  // AH bit 0
inline constexpr std::uint16_t kRoom = 0x2000;         // AH bit 5
inline constexpr std::uint16_t kEmpty = 0x4000;        // AH bit 6
inline constexpr std::uint16_t kNoCharacter = 0x8000;  // AH bit 7: time-out
inline constexpr std::uint16_t kCarrier = 0x0080;      // AL bit 7
inline constexpr std::uint16_t kAlwaysSet = 0x0008;    // AL bit 3

/// Function 04h's answer when the driver has the port.
inline constexpr std::uint16_t kDriverPresent = 0x1954;

struct FossilRegisters {
  std::uint8_t ah = 0;
  std::uint8_t al = 0;
  std::uint16_t dx = 0;
  std::uint16_t bx = 0;
};

/// One driver call, functions 00h to 05h. Returns AX.
std::uint16_t FossilInterrupt(const FossilRegisters& registers);

/// Function 19h, write block, for the port index (COM1 = 0): sends the
/// bytes in order exactly as a status request (03h) and then a byte sent
/// (01h) for each of them would, and ends before the first byte whose
/// status request shows no carrier. Returns how many bytes it sent, so
/// that bytes.size() means all of them.
std::size_t FossilWriteBlock(std::uint16_t port_index, std::string_view bytes);

/// The descriptor that the drop file names for the caller's line
/// (DOOR32.SYS line 2), or -1 for none. A hint only, which BBSes often get
/// wrong: a port mapped to door32 takes it when it really is a connected
/// stream socket, and no other port looks at it.
void FossilDropFileHandle(int handle);

}  // namespace platform
