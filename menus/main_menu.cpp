// SPDX-License-Identifier: MIT
// The main menu, drawn from its table; the same table drives the dispatch.

#include "menus/main_menu.h"

#include <iterator>
#include <string>
#include <string_view>

#include "callerinfo/door_info.h"
#include "control/banner.h"
#include "doorio/door_console.h"
#include "menus/group_menu.h"
#include "menus/menu_key.h"
#include "menus/screen_cells.h"
#include "menus/text_color.h"
#include "texts/text_module.h"

namespace {

enum class Side { kLeft, kRight, kExitLine };
enum class Action { kForeword, kGroupMenu, kTextColor, kExitToBbs };

struct MenuRow {
  char key;
  Side side;
  std::uint8_t slot;  // the entry's place in its column, from the top
  const char* text;
  Action action;
};

// clang-format off
constexpr MenuRow kMenu[] = {
    {'A', Side::kLeft,     0, "Forward",           Action::kForeword},
    {'B', Side::kLeft,     1, "Papers 01-05 menu", Action::kGroupMenu},
    {'C', Side::kLeft,     2, "Papers 06-10 menu", Action::kGroupMenu},
    {'D', Side::kLeft,     3, "Papers 11-15 menu", Action::kGroupMenu},
    {'E', Side::kLeft,     4, "Papers 16-20 menu", Action::kGroupMenu},
    {'F', Side::kLeft,     5, "Papers 21-25 menu", Action::kGroupMenu},
    {'G', Side::kLeft,     6, "Papers 26-30 menu", Action::kGroupMenu},
    {'H', Side::kLeft,     7, "Papers 31-35 menu", Action::kGroupMenu},
    {'I', Side::kLeft,     8, "Papers 36-40 menu", Action::kGroupMenu},
    {'J', Side::kRight,    0, "Papers 41-45 menu", Action::kGroupMenu},
    {'K', Side::kRight,    1, "Papers 46-50 menu", Action::kGroupMenu},
    {'L', Side::kRight,    2, "Papers 51-55 menu", Action::kGroupMenu},
    {'M', Side::kRight,    3, "Papers 56-60 menu", Action::kGroupMenu},
    {'N', Side::kRight,    4, "Papers 61-65 menu", Action::kGroupMenu},
    {'O', Side::kRight,    5, "Papers 66-70 menu", Action::kGroupMenu},
    {'P', Side::kRight,    6, "Papers 71-75 menu", Action::kGroupMenu},
    {'Q', Side::kRight,    7, "Papers 76-80 menu", Action::kGroupMenu},
    {'R', Side::kRight,    8, "Papers 81-85 menu", Action::kGroupMenu},
    {'S', Side::kRight,    9, "Select Text Color", Action::kTextColor},
    {'X', Side::kExitLine, 0, "Exit to BBS",       Action::kExitToBbs},
};
// clang-format on

// The exit line stands on a fixed row, level with S, whatever the origin.
constexpr std::uint8_t kExitRow = 16;

// "Your Choice " shows in the white that the exit line leaves set.
constexpr std::string_view kChoicePrompt = "Your Choice \033[1;34m\020";
static_assert(kChoicePrompt.size() == 20);

// The prompt's place, counted from the origin; the key cursor waits in the
// cell right after the prompt's triangle.
constexpr std::uint8_t kPromptColumn = 19;
constexpr std::uint8_t kPromptRow = 18;
constexpr std::uint8_t kCursorColumn =
    kPromptColumn + ScreenCells(kChoicePrompt);
static_assert(kChoicePrompt.back() == '\020');
static_assert(kPromptColumn + ScreenCells("Your Choice \020") == kCursorColumn);

// The group of a key is its distance from A: B is papers 1 to 5.
constexpr int GroupOfKey(char key) { return key - 'A'; }

constexpr bool SlotsInOrder() {
  int next[3] = {0, 0, 0};
  for (const MenuRow& row : kMenu)
    if (row.slot != next[int(row.side)]++) return false;
  return true;
}

constexpr bool GroupKeysCoverTheCatalogue() {
  int group = 0;
  for (const MenuRow& row : kMenu)
    if (row.action == Action::kGroupMenu && GroupOfKey(row.key) != ++group)
      return false;
  return group == 17;
}

static_assert(std::size(kMenu) == 20);
static_assert(SlotsInOrder());
static_assert(GroupKeysCoverTheCatalogue());

const MenuRow* FindRow(char key) {
  for (const MenuRow& row : kMenu)
    if (row.key == key) return &row;
  return nullptr;
}

// On screen both columns read letter, ">", blank, text; on the wire the left
// column's blank comes after the white and the right column's before it.
std::string Prefix(const MenuRow& row) {
  const std::string letter = std::string("\033[1;31m") + row.key + "\033[1;34m";
  return row.side == Side::kLeft ? letter + ">\033[1;37m "
                                 : letter + "> \033[1;37m";
}

void PaperPrompt(int group) {
  const std::uint16_t baud = DoorInfo.Baud;
  const std::uint8_t port = DoorInfo.Port;
  PaperSelectPrompt(baud, port);
  const int paper =
      GroupPaperForKey(group, MenuKeyUpper(DoorReadKey(baud, port)));
  if (paper != 0) ShowTextModule(paper, baud, port, TextColor);
}

}  // namespace

char MainMenu() {
  const MenuLayoutOrigin origin{15, 45, 1};
  const std::uint16_t baud = DoorInfo.Baud;
  const std::uint8_t port = DoorInfo.Port;

  DoorClearScreen(baud, port);
  // No colour of its own: it keeps what the previous screen left set.
  DoorGotoXY(baud, port, origin.left + 16, origin.top + 3);
  DoorWrite(baud, port, "Federalist Papers");
  for (const MenuRow& row : kMenu) {
    if (row.side == Side::kExitLine) {
      DoorGotoXY(baud, port, origin.left, kExitRow);
      DoorWrite(baud, port,
                std::string("\033[1;31m") + row.key + "\033[1;34m> \033[1;37m" +
                    row.text);
      continue;
    }
    const std::uint8_t column =
        row.side == Side::kLeft ? origin.left : origin.right;
    DoorGotoXY(baud, port, column, origin.top + 6 + row.slot);
    DoorWrite(baud, port, Prefix(row));
    DoorWrite(baud, port, row.text);
  }
  DoorGotoXY(baud, port, origin.left + kPromptColumn, origin.top + kPromptRow);
  DoorWrite(baud, port, kChoicePrompt);

  const MenuRow* chosen = nullptr;
  while (chosen == nullptr) {
    DoorGotoXY(baud, port, origin.left + kCursorColumn,
               origin.top + kPromptRow);
    chosen = FindRow(MenuKeyUpper(DoorReadKey(baud, port)));
  }
  return chosen->key;
}

void MenuDispatch(char choice) {
  DoorClearScreen(DoorInfo.Baud, DoorInfo.Port);
  const MenuRow* row = FindRow(choice);
  if (row == nullptr) return;
  switch (row->action) {
    case Action::kForeword:
      ShowTextModule(kForewordModule, DoorInfo.Baud, DoorInfo.Port, TextColor);
      break;
    case Action::kGroupMenu:
      GroupMenu(GroupOfKey(row->key), DoorInfo.Baud, DoorInfo.Port);
      PaperPrompt(GroupOfKey(row->key));
      break;
    case Action::kTextColor:
      SelectTextColor();
      break;
    case Action::kExitToBbs:
      ExitToBbs();
  }
}
