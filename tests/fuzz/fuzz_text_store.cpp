// SPDX-License-Identifier: MIT
// The text store's reader on any file: TextStoreInit, every module loaded,
// and a module shown page by page. The first byte chooses the surroundings:
//   bits 0-1  the expanded-memory manager: 0 as usual, 1 none installed,
//             2 with one free page, 3 a copy into it fails after
//             bits 4-5 of them
//   bit 2  the signature, version and module count are made right, so the
//          index itself is what varies
//   bit 3  every index entry that lies inside the file gets the right
//          checksum, so modules get shown
// the rest is the store file.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/crc32.h"
#include "platform/fake/ems_fake.h"
#include "platform/fake/fake.h"
#include "tests/fuzz/support.h"
#include "texts/text_module.h"
#include "texts/text_store.h"

namespace {

constexpr std::size_t kIndexAt = 12;
constexpr std::size_t kEntrySize = 12;
constexpr int kModules = 86;
constexpr std::size_t kIndexEnd = kIndexAt + kModules * kEntrySize;

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(value >> (8 * i));
}

struct Entry {
  std::uint32_t offset;
  std::uint32_t length;
  bool inside;  // after the index and wholly inside the file
};

Entry EntryOf(const std::string& store, int module) {
  const std::size_t at =
      kIndexAt + static_cast<std::size_t>(module) * kEntrySize;
  Entry entry{Get32(store, at), Get32(store, at + 4), false};
  entry.inside = entry.offset >= kIndexEnd &&
                 std::uint64_t{entry.offset} + entry.length <= store.size();
  return entry;
}

// A store whose whole index lies inside the file: what TextStoreInit takes.
bool IndexInside(const std::string& store) {
  if (store.size() < kIndexEnd) return false;
  for (int module = 0; module < kModules; ++module)
    if (!EntryOf(store, module).inside) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  EnterScratchDirectory();
  fake::Reset();
  TextStoreReset();
  const unsigned options = data[0];
  std::string store(reinterpret_cast<const char*>(data) + 1, size - 1);

  if ((options & 4) && store.size() >= kIndexAt) {
    store.replace(0, 12, std::string_view("VOSKTEXT\1\0\126\0", 12));
  }
  if ((options & 8) && store.size() >= kIndexEnd) {
    for (int module = 0; module < kModules; ++module) {
      const Entry entry = EntryOf(store, module);
      if (!entry.inside) continue;
      Put32(store, kIndexAt + module * kEntrySize + 8,
            platform::Crc32(
                std::string_view(store).substr(entry.offset, entry.length)));
    }
  }
  WriteFile("vosk11d.ovr", store);
  switch (options % 4) {
    case 1:
      fake::SetEmsInstalled(false);
      break;
    case 2:
      fake::SetEmsFreePages(1);
      break;
    case 3:
      fake::EmsCopyInFailsAfter(static_cast<int>(options >> 4 & 3));
      break;
  }

  const bool valid =
      store.substr(0, 12) == std::string_view("VOSKTEXT\1\0\126\0", 12) &&
      IndexInside(store);
  try {
    TextStoreInit();
  } catch (const fake::Exit& exit) {
    // A file that is there is either a store or refused as none.
    if (valid || exit.code != 2) __builtin_trap();
    return 0;
  }
  if (!valid) __builtin_trap();

  for (int module = 0; module < kModules; ++module) {
    const Entry entry = EntryOf(store, module);
    try {
      const std::string_view text = TextStoreLoadModule(module);
      // Exactly the module's bytes of the file, never more.
      if (text != std::string_view(store).substr(entry.offset, entry.length))
        __builtin_trap();
    } catch (const fake::Exit& exit) {
      if (exit.code != 209) __builtin_trap();
    }
  }

  // One module on the screen, a few pages of it, in local mode.
  const int shown = static_cast<int>(store.size() % kModules);
  fake::TypeKeys("        q");
  try {
    ShowTextModule(shown, 0, 0, "\033[1;37m");
  } catch (const fake::Exit& exit) {
    if (exit.code != 209) __builtin_trap();
  } catch (const fake::OutOfKeys&) {
    __builtin_trap();  // the q ends it at the latest
  }
  TextStoreReset();
  if (fake::EmsPagesInUse() != 0) __builtin_trap();
  return 0;
}
