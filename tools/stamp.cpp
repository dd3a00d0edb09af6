// SPDX-License-Identifier: MIT
// Appends the integrity stamp to a built executable, or renews it.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "control/integrity_stamp.h"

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
  // A relink writes a fresh file, but an interrupted build may leave a
  // stamped one: never stamp twice.
  if (IntegrityStampValid(contents)) contents.resize(contents.size() - kStampSize);
  contents += IntegrityStamp(contents);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out.flush()) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
