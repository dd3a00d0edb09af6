// SPDX-License-Identifier: MIT
// Writing the group menus from the paper catalogue.

#include "menus/group_menu.h"

#include <string>

#include "doorio/door_console.h"
#include "menus/paper_catalogue.h"

namespace {

void WriteEntry(std::uint16_t baud, std::uint8_t port, const PackedEntry& e) {
  // The CR LF after the yellow leaves the empty line that opens each entry.
  std::string first = "\033[1;33m\r\n   ";
  first += PaperLetter(e.number);
  first += "> FEDERALIST No. " + std::to_string(e.number);
  // An absent part leaves out its colour as well. Paper 8 has no author part: its source text
  // already ends in the name, so everything after the number is red.
  if (e.source.size != 0) (first += "\033[1;31m ") += CatalogueText(e.source);
  if (e.author.size != 0) (first += "\033[1;34m ") += CatalogueText(e.author);
  first += "\r\n";
  DoorWrite(baud, port, first);

  if (e.second_author != kNoSecondAuthor) {
    const SecondAuthorLine& second = kSecondAuthorLines[e.second_author];
    // A null colour adds no escape, so the line goes on in the colour last set; for paper 49 that
    // is the blue of its author part.
    std::string line = second.color != nullptr ? second.color : "";
    line += std::string(second.blanks, ' ') + second.text + "\r\n";
    DoorWrite(baud, port, line);
  }
  for (std::size_t t = 0; t < std::size(e.titles); ++t) {
    // Titles fill the array from the front, so the first empty one ends the list.
    if (e.titles[t].size == 0) break;
    std::string line = "\033[1;37m" + std::string(e.indents[t], ' ');
    (line += CatalogueText(e.titles[t])) += "\r\n";
    DoorWrite(baud, port, line);
  }
}

bool IsGroup(int group) { return group >= 1 && group <= kGroups; }

}  // namespace

void GroupMenu(int group, std::uint16_t baud, std::uint8_t port) {
  if (!IsGroup(group)) return;
  for (const PackedEntry& e : kPackedCatalogue.entries)
    if (PaperGroup(e.number) == group) WriteEntry(baud, port, e);
}

void PaperSelectPrompt(std::uint16_t baud, std::uint8_t port) {
  DoorWrite(baud, port, "\r\n                  ");
  DoorWrite(baud, port,
            "\033[1;34m[\033[1;32mSelect A-E \033[1;36mOr\033[1;31m"
            " Any Other Key To Main Menu\033[1;34m]");
}

// The letters A to E repeat in every group, so group and letter must both match: group 2 with B
// gives 7. Lower case matches nothing, so the caller has to fold the key first.
int GroupPaperForKey(int group, char key) {
  if (!IsGroup(group)) return 0;
  for (const PackedEntry& e : kPackedCatalogue.entries)
    if (PaperGroup(e.number) == group && PaperLetter(e.number) == key)
      return e.number;
  return 0;
}
