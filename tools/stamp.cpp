// SPDX-License-Identifier: MIT
// Writes the integrity stamp into a built executable's stamp note, or
// renews it.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "control/integrity_stamp.h"

// Reads the whole executable into memory, has WithStamp make the stamped contents, and writes them
// back over the same path. Exit code 2 means wrong usage, 1 a failed read, stamp or write.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stamp EXECUTABLE\n");
    return 2;
  }
  std::string contents;
  {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::perror(argv[1]);
      return 1;
    }
    contents.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::optional<std::string> stamped = WithStamp(contents);
  if (!stamped) {
    std::fprintf(stderr, "%s: no ELF program with a vosk11d stamp note\n",
                 argv[1]);
    return 1;
  }
  // Opening with trunc empties the executable, so it waits until WithStamp has succeeded; a
  // refused file keeps its bytes.
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(stamped->data(), static_cast<std::streamsize>(stamped->size()));
  if (!out.flush()) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
