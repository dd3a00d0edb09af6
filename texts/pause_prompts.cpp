// SPDX-License-Identifier: MIT
// The pause prompts, centred on an 80-column line.

#include "texts/pause_prompts.h"

#include "doorio/door_console.h"

bool QuitPrompt(std::uint16_t baud, std::uint8_t port) {
  DoorWrite(baud, port, "\r\n");
  for (int i = 0; i < 20; ++i) DoorWrite(baud, port, " ");
  DoorWrite(baud, port, "[Q to Quit or Any Other Key To Continue]");
  const char key = DoorReadKey(baud, port);
  return key == 'Q' || key == 'q';
}

void AnyKeyPrompt(std::uint16_t baud, std::uint8_t port) {
  DoorWrite(baud, port, "\r\n");
  for (int i = 0; i < 28; ++i) DoorWrite(baud, port, " ");
  DoorWrite(baud, port, "<Any Key To Continue>");
  DoorReadKey(baud, port);
}
