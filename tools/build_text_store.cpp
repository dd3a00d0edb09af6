// SPDX-License-Identifier: MIT
// Builds the text store from the foreword and the 85 paper files, given in
// module order: build_text_store OUTPUT FOREWORD PAPER1 ... PAPER85.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "texts/text_layout.h"
#include "texts/text_store_format.h"

namespace {

bool ReadText(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 + kTextStoreModules) {
    std::fprintf(
        stderr, "usage: build_text_store OUTPUT FOREWORD PAPER1 ... PAPER85\n");
    return 2;
  }
  std::vector<std::string> modules;
  for (int i = 0; i < kTextStoreModules; ++i) {
    const char* path = argv[2 + i];
    std::string text;
    if (!ReadText(path, &text)) {
      std::perror(path);
      return 1;
    }
    if (!TextIsPlain(text)) {
      std::fprintf(stderr, "%s: holds control characters\n", path);
      return 1;
    }
    modules.push_back(LayOutText(text));
  }
  for (int i = 0; i < kTextStoreModules; ++i) {
    if (modules[i].size() > kTextStoreModuleLimit) {
      std::fprintf(stderr, "%s: longer than a module may be\n", argv[2 + i]);
      return 1;
    }
  }
  // The foreword is the smallest module, as the menus announce it.
  for (int i = 1; i < kTextStoreModules; ++i) {
    if (modules[i].size() <= modules[0].size()) {
      std::fprintf(stderr, "%s: the foreword must be smaller than %s\n",
                   argv[2], argv[2 + i]);
      return 1;
    }
  }

  // Written beside the target and renamed, so that a failed build never
  // leaves half a store where the program looks for one.
  const std::string output = argv[1];
  const std::string partial = output + ".partial";
  {
    const std::string store = TextStoreEncode(modules);
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(store.data(), static_cast<std::streamsize>(store.size()));
    if (!out.flush()) {
      std::perror(partial.c_str());
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, output, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", output.c_str(), error.message().c_str());
    return 1;
  }
  return 0;
}
