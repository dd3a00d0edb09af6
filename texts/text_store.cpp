// SPDX-License-Identifier: MIT
// The text store at run time.

#include "texts/text_store.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/console.h"
#include "platform/crc32.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/path_list.h"
#include "platform/sysop_log.h"
#include "platform/system.h"
#include "texts/text_store_format.h"

namespace {

constexpr std::string_view kStoreName = "vosk11d.ovr";

struct TextStoreState {
  bool open = false;
  platform::File file;      // open until the store sits in expanded memory
  platform::EmsHandle ems;  // valid once it does
  TextStoreIndex index{};
  // Room for the largest module, taken when a module is brought in and
  // given back when it has been shown; not cleared between modules.
  std::size_t module_memory_size = 0;
  std::unique_ptr<char[]> module_memory;
};

TextStoreState store;

std::string InDirectory(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

// Opens the store; finding gets the file taken, or the places tried. The
// current directory is asked for only when it is named: it holds the store,
// or nothing does.
platform::File OpenStoreFile(TextStoreFinding* finding) {
  platform::File file = platform::FileOpenRead(kStoreName);
  if (file.IsOpen()) {
    finding->path = InDirectory(platform::CurrentDirectory(), kStoreName);
    return file;
  }
  std::string looked_in;  // after the current directory

  const std::string self = platform::SelfPath();
  const std::size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    finding->path = self.substr(0, slash + 1) + std::string(kStoreName);
    file = platform::FileOpenRead(finding->path);
    if (file.IsOpen()) return file;
    looked_in += ", " + self.substr(0, slash + 1);
  }

  const std::string path = platform::PathVariable();
  for (const std::string_view directory : platform::PathEntries(path)) {
    // An empty entry would be the current directory, tried first already.
    if (directory.empty()) continue;
    finding->path = InDirectory(directory, kStoreName);
    file = platform::FileOpenRead(finding->path);
    if (file.IsOpen()) return file;
    looked_in += ", " + std::string(directory);
  }
  finding->path.clear();
  finding->looked_in = platform::CurrentDirectory() + looked_in;
  return platform::File{};
}

// Reads the index; false when the file holds no store.
bool ReadIndex(platform::File file, long long size) {
  if (size < static_cast<long long>(kTextStoreIndexEnd)) return false;
  std::string header(kTextStoreIndexEnd, '\0');
  if (platform::FileReadAt(file, 0, header.data(), header.size()) !=
      static_cast<long>(header.size()))
    return false;
  return TextStoreDecode(header, static_cast<std::uint64_t>(size),
                         &store.index);
}

// Loads the whole store into expanded memory (which may map the file rather
// than copy it: platform/ems.h); returns the outcome's message.
std::string_view LoadIntoExpandedMemory(std::uint64_t size) {
  if (!platform::EmsInstalled()) return " -EMS Driver Not Installed!";
  std::uint16_t segment;
  if (!platform::EmsPageFrame(&segment)) return " -Not Enough EMS Memory!";
  const std::size_t pages = static_cast<std::size_t>(
      (size + platform::kEmsPageSize - 1) / platform::kEmsPageSize);
  const platform::EmsHandle handle = platform::EmsAllocate(pages);
  if (!handle.IsValid()) return " -Not Enough EMS Memory!";
  if (!platform::EmsLoadFile(handle, store.file, size)) {
    platform::EmsFree(handle);
    return " -Overlay File I/O Error!";
  }
  store.ems = handle;
  platform::FileClose(store.file);
  store.file = platform::File{};
  return " -OK!";
}

}  // namespace

TextStoreFinding TextStoreOpen() {
  TextStoreReset();
  TextStoreFinding finding;
  store.file = OpenStoreFile(&finding);
  if (!store.file.IsOpen()) return finding;
  finding.size = platform::FileSize(store.file);
  if (!ReadIndex(store.file, finding.size)) {
    finding.outcome = TextStoreFinding::kDamaged;
    return finding;
  }
  store.open = true;
  finding.outcome = TextStoreFinding::kOpen;
  return finding;
}

int TextStoreFirstFailingModule() {
  for (int module = 0; module < kTextStoreModules; ++module) {
    const TextStoreEntry& entry = store.index[static_cast<std::size_t>(module)];
    std::string text(entry.length, '\0');
    if (platform::FileReadAt(store.file, entry.offset, text.data(),
                             text.size()) != static_cast<long>(text.size()) ||
        platform::Crc32(text) != entry.crc)
      return module;
  }
  return -1;
}

void TextStoreInit() {
  platform::LocalWrite("\r\n\r\n");
  platform::LocalWrite("Initializing Overlay");
  const TextStoreFinding finding = TextStoreOpen();
  if (finding.outcome == TextStoreFinding::kNotFound) {
    platform::SysopLogCause("text store " + std::string(kStoreName) +
                            " not found (looked in: " + finding.looked_in +
                            ")");
    platform::LocalWrite(" -Overlay Not Found! Halting Program.");
    platform::ProgramExit(platform::kExitError);
  }
  if (finding.outcome == TextStoreFinding::kDamaged) {
    platform::SysopLogCause("text store " + std::string(kStoreName) +
                                " found, but it is damaged or cut short: "
                                "reinstall",
                            platform::kExitStoreDamaged);
    platform::LocalWrite(" -Overlay Manager Error! Halting Program.");
    platform::ProgramExit(platform::kExitStoreDamaged);
  }
  const long long size = finding.size;
  platform::LocalWrite(" -OK!\r\n");

  // The module memory holds the largest module, in whole 16-byte units.
  std::size_t largest = 0;
  for (const TextStoreEntry& entry : store.index)
    largest = std::max<std::size_t>(largest, entry.length);
  const std::size_t memory_size = (largest + 15) / 16 * 16;
  store.module_memory_size = memory_size;

  platform::LocalWrite("Checking for EMS(");
  platform::LocalWrite(std::to_string(memory_size));
  platform::LocalWrite(" bytes required!)");
  platform::LocalWrite(
      LoadIntoExpandedMemory(static_cast<std::uint64_t>(size)));
}

std::string_view TextStoreLoadModule(int module) {
  if (!store.open || module < 0 || module >= kTextStoreModules)
    platform::RuntimeError(platform::kTextStoreReadError);
  const TextStoreEntry& entry = store.index[static_cast<std::size_t>(module)];
  if (!store.module_memory)
    store.module_memory.reset(new char[store.module_memory_size]);
  char* memory = store.module_memory.get();
  const bool read =
      store.ems.IsValid()
          ? platform::EmsCopyOut(store.ems, entry.offset, memory, entry.length)
          : platform::FileReadAt(store.file, entry.offset, memory,
                                 entry.length) ==
                static_cast<long>(entry.length);
  const std::string_view text(memory, entry.length);
  if (!read || platform::Crc32(text) != entry.crc)
    platform::RuntimeError(platform::kTextStoreReadError);
  return text;
}

void TextStoreReleaseModule() {
  store.module_memory.reset();
  platform::ReleaseFreedMemory();
}

void TextStoreReset() {
  if (store.file.IsOpen()) platform::FileClose(store.file);
  if (store.ems.IsValid()) platform::EmsFree(store.ems);
  store = TextStoreState{};
}
