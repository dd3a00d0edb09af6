// SPDX-License-Identifier: MIT
// The floor of the door's start-up: the whole text store copied to the same
// kind of line, a block at a time as cat copies a file. The bench times its
// first byte and its last; the program then holds the line until the far
// end closes it, so that its memory can be measured while it runs.
//
//   reference_start STORE LINE

#include <fcntl.h>

#include "bench/reference_line.h"

static char block[128 * 1024];

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int store = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (store < 0) return 1;
  const int line = OpenReferenceLine(argv[2]);
  if (line < 0) return 1;
  for (;;) {
    const ssize_t got = read(store, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 1;
    if (got == 0) break;
    if (!WriteAllTo(line, block, (size_t)got)) return 1;
  }
  AwaitClose(line);
  return 0;
}
