// SPDX-License-Identifier: MIT
// The floor of the door's delivery: a plain loop that writes the same bytes,
// a page at a time, through the same kind of line, and waits for one key
// from the caller between pages.
//
//   reference_pages [--pauses N] PAGES LINE LENGTH...
//
// PAGES holds the pages one after another; each LENGTH is one page's size.
// With --pauses the loop also pauses 10 ms N times for each key, as the
// door's key polls do: once before the key is read (the poll that misses
// it), the others after.

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/reference_line.h"

namespace {

void Pause() { ::poll(nullptr, 0, 10); }

}  // namespace

int main(int argc, char** argv) {
  int pauses = 0;
  if (argc > 2 && std::strcmp(argv[1], "--pauses") == 0) {
    pauses = std::atoi(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc < 4) return 2;
  std::string pages;
  if (!ReadWholeFile(argv[1], &pages)) return 1;
  const int line = OpenReferenceLine(argv[2]);
  if (line < 0) return 1;
  std::size_t at = 0;
  for (int i = 3; i < argc; ++i) {
    const std::size_t size = std::strtoul(argv[i], nullptr, 10);
    if (at + size > pages.size() || !WriteAllTo(line, pages.data() + at, size))
      return 1;
    at += size;
    if (i + 1 == argc) break;
    if (pauses > 0) Pause();
    char key;
    if (::read(line, &key, 1) != 1) return 1;
    for (int p = 1; p < pauses; ++p) Pause();
  }
  return 0;
}
