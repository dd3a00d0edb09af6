// SPDX-License-Identifier: MIT
#pragma once
// How a text file becomes a module's lines for an 80-column screen. The text
// store builder lays out every text with it; nothing at run time needs it.

#include <cstddef>
#include <string>
#include <string_view>

#include "texts/text_store_format.h"

/// True when the text holds only printable characters, blanks, tabs and line
/// ends: a module is shown as it stands, so a text must not carry control
/// sequences of its own.
inline bool TextIsPlain(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && c != '\t' && c != '\r' && c != '\n') || byte == 127)
      return false;
  }
  return true;
}

/// The module for a text: each line (ended by LF, CR LF or a lone CR) as a
/// line ended by CR LF, tabs expanded to every eighth column, trailing
/// blanks dropped; a run of blank lines becomes one blank line, so that a
/// heading block spread over many rows reads as a page does. A line wider
/// than kTextLineWidth is broken at its last blank that lets the first part
/// fit, the blanks at the break dropped; a word wider than a whole line is
/// cut.
inline std::string LayOutText(std::string_view text) {
  std::string module;
  bool last_blank = false;
  auto add_line = [&module, &last_blank](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty() && last_blank) return;
    last_blank = line.empty();
    while (true) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.size() <= kTextLineWidth) break;
      std::size_t cut = kTextLineWidth;
      while (cut > 0 && line[cut] != ' ') --cut;
      std::size_t end = cut;
      while (end > 0 && line[end - 1] == ' ') --end;
      if (end == 0) {
        // No blank with text before it: the indentation goes first, and a
        // word that is wider than a line even then is cut at the width.
        const std::size_t first = line.find_first_not_of(' ');
        if (first > 0) {
          line.erase(0, first);
          continue;
        }
        cut = end = kTextLineWidth;
      }
      module.append(line, 0, end);
      module += "\r\n";
      std::size_t rest = cut;
      while (rest < line.size() && line[rest] == ' ') ++rest;
      line.erase(0, rest);
    }
    module += line;
    module += "\r\n";
  };

  std::string line;
  bool line_open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      add_line(line);
      line.clear();
      line_open = false;
    } else if (c == '\t') {
      line.append(8 - line.size() % 8, ' ');
      line_open = true;
    } else {
      line.push_back(c);
      line_open = true;
    }
  }
  if (line_open) add_line(line);
  return module;
}
