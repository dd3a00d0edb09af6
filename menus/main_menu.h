// SPDX-License-Identifier: MIT
#pragma once
// The main menu: the foreword, the 17 group menus, the colour selection and
// the way back to the BBS, and what each choice starts.

#include <cstdint>

/// Where the main menu stands; every position on it is counted from here.
struct MenuLayoutOrigin {
  std::uint8_t left;
  std::uint8_t right;
  std::uint8_t top;
};

/// Clears the screen, draws the menu and waits until the key is one of the
/// twenty letters (either case); returns it in upper case, A to S or X.
char MainMenu();

/// Clears the screen and carries out the choice MainMenu returned: the
/// foreword, a group menu with its paper prompt and perhaps a paper, the
/// colour selection, or the way back to the BBS, which does not return.
void MenuDispatch(char choice);
