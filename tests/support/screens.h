// SPDX-License-Identifier: MIT
#pragma once
// The door's fixed screens and the markers the tests wait for, byte for byte
// as the caller's line or the local screen gets them, written out from the
// screens' texts. Every test compares with these, so a changed screen is
// edited here once. Markers that a test finds on the local terminal hold no
// byte over 127: a UTF-8 locale shows those translated there.

#include <string_view>

// --- Start-up and the banner ---

/// The text store found and read, first on the sysop's screen.
inline constexpr std::string_view kStoreOpened =
    "\r\n\r\nInitializing Overlay -OK!\r\n"
    "Checking for EMS(34768 bytes required!) -OK!";
inline constexpr std::string_view kStoreNotFound =
    "\r\n\r\nInitializing Overlay -Overlay Not Found! Halting Program.";
inline constexpr std::string_view kStoreRefused =
    "\r\n\r\nInitializing Overlay -Overlay Manager Error! Halting Program.";

/// The usage screen for a missing or unknown keyword, after its clear.
inline constexpr std::string_view kUsageScreen =
    "Quorvane * Federalist Papers\r\n"
    "Vosk v1.1d Interface Program\r\n"
    "\r\n"
    "Valid command line entries are:\r\n"
    "\r\n"
    "vosk11d WILD     - for Wildcat! callinfo.bbs\r\n"
    "vosk11d SPIT     - for Spitfire sfdoors.dat\r\n"
    "vosk11d PCB4     - for PCBoard 14.x pcboard.sys\r\n"
    "vosk11d DOOR     - for door.sys\r\n"
    "vosk11d LOCL     - for local/non-modem use\r\n"
    "\r\n"
    "This program requires a fossil(such as BNU) for\r\n"
    "modem use and the maximum baud rate supported is 57,600\r\n"
    "\r\n"
    "Memory: the door needs less than 128k to run. When\r\n"
    "EMS (expanded memory) is available, the paper texts\r\n"
    "are kept there and the door itself uses about 64k\r\n"
    "of conventional memory.\r\n"
    "\r\n"
    "           [Press Any Key To Continue]\r\n";
inline constexpr std::string_view kPressAnyKeyMarker =
    "[Press Any Key To Continue]\r\n";

/// LOCL: the name prompt after its clear.
inline constexpr std::string_view kLocalNamePrompt =
    "\r\nDoor game in LOCAL mode...\r\nEnter YOUR NAME> ";
inline constexpr std::string_view kLocalNameMarker = "Enter YOUR NAME> ";

/// The banner, up to the ANSI question.
inline constexpr std::string_view kBanner =
    "\r\n\r\nQuorvane * Federalist Papers"
    "\r\nVosk v1.1d Interface Program"
    "\r\n\r\n"
    "\r\n\r\n"
    "\033[1;31m RED \033[1;37m WHITE \033[1;34m BLUE\r\n\r\n"
    "\033[1;33mAre the above words displayed in their"
    " respective colors (ANSI?) [Y/n] ";
inline constexpr std::string_view kAnsiQuestionMarker =
    " respective colors (ANSI?) [Y/n] ";
/// The answer N to the ANSI question.
inline constexpr std::string_view kAnsiRefusal =
    "\r\n\r\nSorry, Quorvane requires ANSI!\r\n"
    "Taking you back to the BBS...\r\n";

// --- The menus ---

inline constexpr std::string_view kColorTitleMarker =
    "Please select your text display color!";
/// The colour screen's prompt with the cursor put after it.
inline constexpr std::string_view kColorPromptMarker =
    "\033[1;37mYour Choice \033[1;34m\020\033[18;41H";
inline constexpr std::string_view kColorKeyLoop = "\033[18;41H";

inline constexpr std::string_view kMainMenuTitleMarker =
    "\033[4;31HFederalist Papers";
/// The main menu's prompt with the cursor put after it; and the part of it
/// that shows the same on the local terminal.
inline constexpr std::string_view kMainMenuPrompt =
    "\033[19;34HYour Choice \033[1;34m\020\033[19;47H";
inline constexpr std::string_view kMainMenuMarker =
    "\033[19;34HYour Choice \033[1;34m";

inline constexpr std::string_view kGroupPromptMarker =
    " Any Other Key To Main Menu\033[1;34m]";

/// A paper's prompts: at the foot of each page, and after its last.
inline constexpr std::string_view kQuitPromptMarker =
    "[Q to Quit or Any Other Key To Continue]";
inline constexpr std::string_view kAnyKeyPromptMarker =
    "<Any Key To Continue>";

/// X on the main menu: the screen after the menu's own clear.
inline constexpr std::string_view kFarewell =
    "\033[2J"
    "\033[10;17HThank you for spending your time with"
    "\033[12;20HQuorvane * Federalist Papers";
inline constexpr std::string_view kFarewellMarker =
    "\033[12;20HQuorvane * Federalist Papers";

// --- The driver's status blocks on the local screen ---

/// The head of every status block; its line follows.
inline constexpr std::string_view kStatusBlockHead =
    "\r\n\r\n\364 Corvel v2.1\r\n";
inline constexpr std::string_view kDriverInitializedBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil driver initialized.\r\n";
/// The port released in order. Its capital D differs from the hang-up's
/// lower-case one on purpose: the sysop tells the two ends apart by it.
inline constexpr std::string_view kPortReleasedBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil Driver de-initialized.\r\n";
/// What the local screen ends with after a hang-up (a lost carrier, a
/// SIGHUP or SIGTERM).
inline constexpr std::string_view kHangUpBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil driver de-initialized.\r\n";
/// After the farewell's release of the port.
inline constexpr std::string_view kComPortReleasedLine =
    "\r\n\020ComPort De-initialized\r\n";
