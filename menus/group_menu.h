// SPDX-License-Identifier: MIT
#pragma once
// The group menus: five papers of the catalogue each, and the prompt that
// asks for one of them.

#include <cstdint>

/// Writes the entries of the group's five papers (group 1 to 17: papers
/// 5 * group - 4 to 5 * group) from where the cursor stands, in the menu's
/// own colours.
void GroupMenu(int group, std::uint16_t baud, std::uint8_t port);

/// Writes the prompt under a group menu, leaving bright blue set.
void PaperSelectPrompt(std::uint16_t baud, std::uint8_t port);

/// The number of the paper that an upper-case key chooses on the group's
/// menu, or 0 when the key is none of its letters.
int GroupPaperForKey(int group, char key);
