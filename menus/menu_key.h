// SPDX-License-Identifier: MIT
#pragma once
// How the menus judge a key.

/// The key in upper case; only a to z change, so a scan code or a byte of
/// the upper half never turns into a letter.
constexpr char MenuKeyUpper(char key) {
  return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
}

static_assert(MenuKeyUpper('a') == 'A' && MenuKeyUpper('z') == 'Z');
static_assert(MenuKeyUpper('A') == 'A' && MenuKeyUpper('{') == '{');
static_assert(MenuKeyUpper('\340') == '\340');
