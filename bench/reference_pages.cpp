// The floor of the door's delivery: a plain loop that writes the same bytes,
// a page at a time, through the same kind of line, and waits for one key
// from the caller between pages.
//
//   reference_pages PAGES LINE LENGTH...
//
// PAGES holds the pages one after another; each LENGTH is one page's size.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/reference_line.h"

int main(int argc, char** argv) {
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
    char key;
    if (i + 1 < argc && ::read(line, &key, 1) != 1) return 1;
  }
  return 0;
}
