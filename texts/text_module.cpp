// SPDX-License-Identifier: MIT
// Showing a text module: its lines, a screen at a time.

#include "texts/text_module.h"

#include <algorithm>
#include <vector>

#include "doorio/door_console.h"
#include "texts/pause_prompts.h"
#include "texts/text_store.h"

namespace {

// Lines of text on a page; the pause prompt takes the 24th screen line.
constexpr std::size_t kPageLines = 23;

// The module's lines, without their CR LF ends.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace

void ShowTextModule(int module, std::uint16_t baud, std::uint8_t port,
                    std::string_view text_color) {
  const std::vector<std::string_view> lines =
      SplitLines(TextStoreLoadModule(module));
  std::size_t next = 0;
  while (true) {
    DoorClearScreen(baud, port);
    DoorGotoXY(baud, port, 1, 1);
    // Again on every page: the prompts leave the colour to the text.
    DoorWrite(baud, port, text_color);
    const std::size_t end = std::min(next + kPageLines, lines.size());
    for (std::size_t i = next; i < end; ++i) {
      // The page's last line gets no line end; the prompt gives it one.
      if (i > next) DoorWrite(baud, port, "\r\n");
      DoorWrite(baud, port, lines[i]);
    }
    next = end;
    if (next == lines.size()) {
      AnyKeyPrompt(baud, port);
      return;
    }
    if (QuitPrompt(baud, port)) return;
  }
}
