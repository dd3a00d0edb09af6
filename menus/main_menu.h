// SPDX-License-Identifier: MIT
#pragma once
// The main menu: the foreword, the 17 group menus, the colour selection and
// the way back to the BBS, and what each choice starts.

#include <cstdint>

/// The last accepted main-menu key, A to S or X; 0 before the first.
/// Written only by MainMenu.
extern char MenuChoice;

/// Where the main menu stands; every position on it is counted from here.
struct MenuLayoutOrigin {
  std::uint8_t left;
  std::uint8_t right;
  std::uint8_t top;
};

/// Clears the screen, draws the menu and waits until the key is one of the
/// twenty letters (either case); leaves it in upper case in MenuChoice.
void MainMenu();

/// Clears the screen and carries out MenuChoice: the foreword, a group menu
/// with its paper prompt and perhaps a paper, the colour selection, or the
/// way back to the BBS, which does not return.
void MenuDispatch();
