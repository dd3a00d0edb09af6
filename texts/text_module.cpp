// SPDX-License-Identifier: MIT
// Showing a text module: its lines, a screen at a time.

#include "texts/text_module.h"

#include "doorio/door_console.h"
#include "texts/pause_prompts.h"
#include "texts/text_store.h"

namespace {

// Lines of text on a page; the pause prompt takes the 24th screen line.
constexpr std::size_t kPageLines = 23;

// Takes the text's next page off its front: up to kPageLines lines with the
// CR LF between them, as they stand in the text, but not the last one's.
std::string_view TakePage(std::string_view* text) {
  std::size_t end = 0;   // of the page so far
  std::size_t rest = 0;  // where the text after it begins
  for (std::size_t i = 0; i < kPageLines && rest < text->size(); ++i) {
    const std::size_t line_end = text->find("\r\n", rest);
    end = line_end == std::string_view::npos ? text->size() : line_end;
    rest = line_end == std::string_view::npos ? text->size() : line_end + 2;
  }
  const std::string_view page = text->substr(0, end);
  text->remove_prefix(rest);
  return page;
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
    // In one piece; the page's last line gets no line end, the prompt gives
    // it one.
    DoorWrite(baud, port, TakePage(&rest));
    if (rest.empty()) {
      AnyKeyPrompt(baud, port);
      break;
    }
    if (QuitPrompt(baud, port)) break;
  }
  TextStoreReleaseModule();
}
