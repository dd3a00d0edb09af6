// SPDX-License-Identifier: MIT
#pragma once
// How wide a menu text stands on the screen, so that a position after it can
// be counted from the text itself.

#include <cstddef>
#include <string_view>

/// The screen cells the text fills: one per byte, except the bytes of its
/// colour sequences (ESC "[", parameters, one final letter), which fill none.
constexpr std::size_t ScreenCells(std::string_view text) {
  std::size_t cells = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && (text[i] < '@' || text[i] > '~')) ++i;
    } else {
      ++cells;
    }
  }
  return cells;
}

static_assert(ScreenCells("") == 0 && ScreenCells("Red") == 3);
static_assert(ScreenCells("\033[1;31mA\033[1;34m> ") == 3);
static_assert(ScreenCells("\033[1;3") == 0);
static_assert(ScreenCells("\020\033") == 2);
