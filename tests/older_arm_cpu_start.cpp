// SPDX-License-Identifier: MIT
// The processor check alone, as a program for older_arm_cpu_test.sh: its
// _start, where the door's is the C library's, ends at once with exit
// code 0.
asm(R"(
  .pushsection .text
  .arm
  .globl _start
  .type _start, %function
_start:
  mov r0, #0
  mov r7, #248
  svc #0
  .size _start, . - _start
  .popsection
)");
