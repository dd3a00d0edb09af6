// The text store on any file: start-up, then every module shown. The first
// byte chooses how the expanded-memory manager behaves; the rest is the
// store file.

#include <cstdint>
#include <string>

#include "platform/fake/fake.h"
#include "platform/fake/fake_ems.h"
#include "tests/fuzz/support.h"
#include "texts/text_module.h"
#include "texts/text_store.h"
#include "texts/text_store_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  EnterScratchDirectory();
  fake::Reset();
  TextStoreReset();
  switch (data[0] % 4) {
    case 0:
      break;
    case 1:
      fake::SetEmsInstalled(false);
      break;
    case 2:
      fake::SetEmsFreePages(1);
      break;
    case 3:
      fake::EmsCopyInFailsAfter(data[0] / 4 % 4);
      break;
  }
  const std::string store(reinterpret_cast<const char*>(data) + 1, size - 1);
  WriteFile("vosk11d.ovr", store);

  bool opened = false;
  RUN_TO_EXIT({
    TextStoreInit();
    opened = true;
  });
  TextStoreIndex index;
  if (opened != TextStoreDecode(store, store.size(), &index)) __builtin_trap();
  if (!opened) return 0;
  for (int module = 0; module < kTextStoreModules; ++module) {
    fake::TypeKeys("  ");
    RUN_TO_EXIT(PaperTextModule(module, 0, 0, "\033[1;32m"));
  }
  return 0;
}
