// SPDX-License-Identifier: MIT
// FatalError appending to an error.log of any bytes: what was there stays,
// cut only at an end-of-file mark in its last 128 bytes, and the new line
// follows whole.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "errorlog/fatal_error.h"
#include "platform/fake/fake.h"
#include "tests/fuzz/support.h"

namespace {

std::string ReadWhole(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  EnterScratchDirectory();
  fake::Reset();
  const std::string before(reinterpret_cast<const char*>(data), size);
  WriteFile("error.log", before);
  WriteFile("news.dat", before);
  RUN_TO_EXIT(FatalError("002"));

  std::string kept = before;
  const std::size_t tail = size < 128 ? 0 : size - 128;
  const std::size_t mark = kept.find('\032', tail);
  if (mark != std::string::npos) kept.resize(mark);
  // 1 January 2000 00:00, the fake clock after Reset.
  const std::string line = "* ERROR 002 occurred on 01/01/2000 at 12:00 am\r\n";
  if (ReadWhole("error.log") != kept + line) __builtin_trap();
  if (ReadWhole("news.dat") != kept + line + "\r\n") __builtin_trap();
  return 0;
}
