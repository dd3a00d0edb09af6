// SPDX-License-Identifier: MIT
// Showing a text module: its lines, a screen at a time.

#include "texts/text_module.h"

#include "doorio/door_console.h"
#include "texts/pause_prompts.h"
#include "texts/text_store.h"

namespace {

// Lines of text on a page; the pause prompt takes the 24th screen line.
constexpr std::size_t kPageLines = 23;

// Takes the text's next line off its front, without its CR LF end.
std::string_view TakeLine(std::string_view* text) {
  const std::size_t end = text->find("\r\n");
  if (end == std::string_view::npos) {
    const std::string_view line = *text;
    *text = {};
    return line;
  }
  const std::string_view line = text->substr(0, end);
  text->remove_prefix(end + 2);
  return line;
}

}  // namespace

void ShowTextModule(int module, std::uint16_t baud, std::uint8_t port,
                    std::string_view text_color) {
  // Read a page at a time, with no list of its lines kept: every visit's
  // memory would hold the longest paper's.
  std::string_view rest = TextStoreLoadModule(module);
  while (true) {
    DoorClearScreen(baud, port);
    DoorGotoXY(baud, port, 1, 1);
    // Again on every page: the prompts leave the colour to the text.
    DoorWrite(baud, port, text_color);
    for (std::size_t i = 0; i < kPageLines && !rest.empty(); ++i) {
      // The page's last line gets no line end; the prompt gives it one.
      if (i > 0) DoorWrite(baud, port, "\r\n");
      DoorWrite(baud, port, TakeLine(&rest));
    }
    if (rest.empty()) {
      AnyKeyPrompt(baud, port);
      break;
    }
    if (QuitPrompt(baud, port)) break;
  }
  TextStoreReleaseModule();
}
