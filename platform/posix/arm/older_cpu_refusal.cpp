// SPDX-License-Identifier: MIT
// The first code of a 32-bit Arm program built for ARMv7 or later (Debian's
// armhf). A Raspberry Pi Zero, Zero W or Pi 1 runs a 32-bit system that
// calls itself armhf too, on an ARMv6 processor: there the program would die
// of an illegal instruction in its start-up code. This check comes before
// that code: on a processor older than ARMv7 it says so and ends with
// kExitError. It is built for ARMv6 in Arm state, and it uses the kernel
// alone, since it runs before the C library's start and the C++ runtime
// (whose code is ARMv7).

#include <elf.h>
#include <sys/syscall.h>

#include <cstddef>

#include "platform/system.h"

namespace {

long SystemCall(long number, long first, long second = 0, long third = 0) {
  register long r0 asm("r0") = first;
  register long r1 asm("r1") = second;
  register long r2 asm("r2") = third;
  register long r7 asm("r7") = number;
  asm volatile("svc #0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r7) : "memory");
  return r0;
}

// To standard error; what cannot be written is given up.
void Say(const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  while (length > 0) {
    const long written = SystemCall(SYS_write, 2, reinterpret_cast<long>(text),
                                    static_cast<long>(length));
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// The kernel's name for the processor's architecture, AT_PLATFORM: "v6l"
// is ARMv6, little-endian; "v7l", "v8l" and later run the program.
bool OlderThanArmv7(const char* platform) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return platform != nullptr && platform[0] == 'v' && digit(platform[1]) &&
         platform[1] < '7' && !digit(platform[2]);
}

}  // namespace

// stack is the process's stack as the kernel laid it out: the argument
// count, the arguments and a null, the environment and a null, then the
// auxiliary vector's pairs up to AT_NULL.
extern "C" [[gnu::visibility("hidden")]] void VoskCheckProcessor(
    const unsigned long* stack) {
  const unsigned long* word = stack + 1 + stack[0] + 1;
  while (*word != 0) ++word;
  const char* platform = nullptr;
  for (++word; word[0] != AT_NULL; word += 2) {
    if (word[0] == AT_PLATFORM)
      platform = reinterpret_cast<const char*>(word[1]);
  }
  if (!OlderThanArmv7(platform)) return;
  Say("vosk11d: this program is built for ARMv7 or later, and this "
      "processor is ");
  Say(platform);
  Say(".\nOn a Raspberry Pi Zero, Zero W or Pi 1, install the door's armel "
      "package instead (see its README).\n");
  SystemCall(SYS_exit_group, platform::kExitError);
  __builtin_unreachable();
}

// The program's entry point (the linker's -e): the check, then the C
// library's _start with the stack and r0 (the dynamic loader's finalizer)
// as the kernel and the loader left them. _start is Thumb code: bx to its
// address, taken relative to this code, switches to it.
asm(R"(
  .pushsection .text
  .arm
  .globl VoskEntry
  .hidden VoskEntry
  .type VoskEntry, %function
VoskEntry:
  mov r4, r0
  mov r0, sp
  bl VoskCheckProcessor
  mov r0, r4
  ldr ip, 1f
0:
  add ip, pc, ip
  bx ip
1:
  .word _start - (0b + 8)
  .size VoskEntry, . - VoskEntry
  .popsection
)");
