// SPDX-License-Identifier: MIT
// The colour screen: eight colours, each shown in itself, and a key loop.

#include "menus/text_color.h"

#include <iterator>
#include <string>
#include <string_view>

#include "callerinfo/door_info.h"
#include "doorio/door_console.h"
#include "menus/menu_key.h"
#include "menus/screen_cells.h"

std::string TextColor;

namespace {

struct ColorRow {
  char key;
  std::uint8_t row;
  const char* color;  // the SGR sequence, also what TextColor becomes
  const char* name;
};

// clang-format off
constexpr ColorRow kColors[] = {
    {'A',  7, "\033[1;31m", "Red"},
    {'B',  8, "\033[1;32m", "Green"},
    {'C',  9, "\033[1;33m", "Yellow"},
    {'D', 10, "\033[1;34m", "Blue"},
    {'E', 11, "\033[1;35m", "Magenta"},
    {'F', 12, "\033[1;36m", "Cyan"},
    {'G', 13, "\033[1;37m", "White"},
    {'H', 14, "\033[1;30m", "Gray"},
};
// clang-format on

constexpr std::uint8_t kEntryColumn = 34;

constexpr bool KeysAndRowsInOrder() {
  for (std::size_t i = 0; i < std::size(kColors); ++i)
    if (kColors[i].key != 'A' + int(i) || kColors[i].row != 7 + i) return false;
  return true;
}
static_assert(std::size(kColors) == 8 && KeysAndRowsInOrder());

constexpr bool SevenByteSequences() {
  for (const ColorRow& c : kColors)
    if (std::string_view(c.color).size() != 7) return false;
  return true;
}
static_assert(SevenByteSequences());

// Unlike the main menu's prompt, this one sets its own white first.
constexpr std::string_view kChoicePrompt =
    "\033[1;37mYour Choice \033[1;34m\020";
static_assert(kChoicePrompt.size() == 27);

// One empty column stands between the prompt's triangle and the key cursor.
constexpr std::uint8_t kPromptColumn = 27;
constexpr std::uint8_t kPromptRow = 18;
constexpr std::uint8_t kCursorColumn =
    kPromptColumn + ScreenCells(kChoicePrompt) + 1;
static_assert(kChoicePrompt.back() == '\020');
static_assert(kPromptColumn + ScreenCells("Your Choice \020") + 1 ==
              kCursorColumn);

const ColorRow* FindColor(char key) {
  for (const ColorRow& c : kColors)
    if (c.key == key) return &c;
  return nullptr;
}

}  // namespace

void SelectTextColor() {
  const std::uint16_t baud = DoorInfo.Baud;
  const std::uint8_t port = DoorInfo.Port;

  DoorClearScreen(baud, port);
  // No colour of its own: it shows in whatever the previous screen left set.
  DoorGotoXY(baud, port, 19, 4);
  DoorWrite(baud, port, "Please select your text display color!");
  for (const ColorRow& c : kColors) {
    DoorGotoXY(baud, port, kEntryColumn, c.row);
    DoorWrite(baud, port, std::string("\033[1;37m") + c.key + "\033[1;34m> ");
    DoorWrite(baud, port, std::string(c.color) + c.name);
  }
  DoorGotoXY(baud, port, kPromptColumn, kPromptRow);
  DoorWrite(baud, port, kChoicePrompt);

  const ColorRow* chosen = nullptr;
  while (chosen == nullptr) {
    DoorGotoXY(baud, port, kCursorColumn, kPromptRow);
    chosen = FindColor(MenuKeyUpper(DoorReadKey(baud, port)));
  }
  TextColor = chosen->color;
}
