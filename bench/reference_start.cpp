// SPDX-License-Identifier: MIT
// The floor of the door's start-up: read the whole text store and write one
// byte to the same kind of line.
//
//   reference_start STORE LINE

#include <cstdio>

#include "bench/reference_line.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string store;
  if (!ReadWholeFile(argv[1], &store) || store.empty()) return 1;
  const int line = OpenReferenceLine(argv[2]);
  if (line < 0) return 1;
  // A byte of the store, so the read cannot be left out.
  return WriteAllTo(line, &store[store.size() / 2], 1) ? 0 : 1;
}
