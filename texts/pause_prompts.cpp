// SPDX-License-Identifier: MIT
// The pause prompts, centred on an 80-column line.

#include "texts/pause_prompts.h"

#include <cstddef>
#include <string_view>

#include "doorio/door_console.h"

namespace {

// Enough blanks for either prompt's indent: the indent goes in one write,
// not one a blank, as it comes on every page.
constexpr std::string_view kBlanks = "                            ";
static_assert(kBlanks.size() == 28);

void Indent(std::uint16_t baud, std::uint8_t port, std::size_t blanks) {
  DoorWrite(baud, port, kBlanks.substr(0, blanks));
}

}  // namespace

bool QuitPrompt(std::uint16_t baud, std::uint8_t port) {
  DoorWrite(baud, port, "\r\n");
  Indent(baud, port, 20);
  DoorWrite(baud, port, "[Q to Quit or Any Other Key To Continue]");
  const char key = DoorReadKey(baud, port);
  return key == 'Q' || key == 'q';
}

void AnyKeyPrompt(std::uint16_t baud, std::uint8_t port) {
  DoorWrite(baud, port, "\r\n");
  Indent(baud, port, 28);
  DoorWrite(baud, port, "<Any Key To Continue>");
  DoorReadKey(baud, port);
}
