// SPDX-License-Identifier: MIT
// The floor of the door's start-up and of its memory: a small program,
// linked statically where the toolchain can, that connects to the same kind
// of line, writes the same first screen and then holds the line until the
// far end closes it, so that its memory can be measured while it runs.
//
//   reference_screen LINE SCREEN

#include "bench/reference_line.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int line = OpenReferenceLine(argv[1]);
  if (line < 0) return 1;
  if (!WriteAllTo(line, argv[2], strlen(argv[2]))) return 1;
  AwaitClose(line);
  return 0;
}
