// SPDX-License-Identifier: MIT
#include "tests/support/program_state.h"

#include "callerinfo/converters.h"
#include "callerinfo/door_info.h"
#include "doorio/door_console.h"
#include "menus/text_color.h"
#include "platform/fake/fake.h"
#include "texts/text_store.h"

// Puts the scripted platform and the program-wide records back to starting values, so the next run
// does not inherit the last one's.
void ResetProgramState() {
  fake::Reset();
  DoorInfo = DoorInfoRecord{};
  DoorInfoWriteInto(nullptr);
  TextColor.clear();
  TextStoreReset();
  DoorEndVisitAfter(0, "");
}
