// SPDX-License-Identifier: MIT
#pragma once
// The text colour selection: the caller picks the colour in which the paper
// texts are shown. The menus themselves never use it.

#include <string>

/// The chosen colour's SGR sequence; empty until the first selection, one of
/// the eight bright colours after it. Written only by SelectTextColor.
extern std::string TextColor;

/// Shows the colour screen, waits for one of the letters A to H (upper or
/// lower case) and sets TextColor to that colour. A lost carrier or an idle
/// caller ends the program inside the door console.
void SelectTextColor();
