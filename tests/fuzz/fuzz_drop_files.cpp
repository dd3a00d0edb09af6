// SPDX-License-Identifier: MIT
// The drop-file converters and the door info file reader, on any file. The
// first byte chooses the converter; the rest is the drop file.

#include <cstdint>
#include <string>

#include "callerinfo/converters.h"
#include "callerinfo/door_info.h"
#include "platform/fake/fake.h"
#include "tests/fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  EnterScratchDirectory();
  fake::Reset();
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  struct Converter {
    const char* file;
    void (*convert)();
  };
  static constexpr Converter kConverters[] = {
      {"callinfo.bbs", ConvertCallInfo},
      {"sfdoors.dat", ConvertSfDoors},
      {"door.sys", ConvertDoorSys},
      {"pcboard.sys", ConvertPcBoardSys},
      {"door!.inf", nullptr},  // the door info file itself
      {"door32.sys", ConvertDoor32Sys},
  };
  const Converter& chosen = kConverters[data[0] % std::size(kConverters)];
  WriteFile(chosen.file, file);
  DoorInfo = DoorInfoRecord{};
  if (chosen.convert != nullptr) RUN_TO_EXIT(chosen.convert());
  RUN_TO_EXIT(ReadDoorInfoFile());
  if (DoorInfo.UserName.size() > 255) __builtin_trap();
  if (DoorInfo.LocalMode != (DoorInfo.Port == 0 || DoorInfo.Baud == 0))
    __builtin_trap();
  return 0;
}
