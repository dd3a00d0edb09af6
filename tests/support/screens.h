// SPDX-License-Identifier: MIT
#pragma once
// The door's fixed screens and the markers the tests wait for, byte for byte
// as the caller's line or the local screen gets them, written out from the
// screens' texts. Every test compares with these, so a changed screen is
// edited here once. Markers that a test finds on the local terminal hold no
// byte over 127: a UTF-8 locale shows those translated there.

#include <string>

// --- Start-up and the banner ---

/// The text store found and read, first on the sysop's screen.
inline const std::string kStoreOpened =
    "\r\n\r\nInitializing Overlay -OK!\r\n"
    "Checking for EMS(34768 bytes required!) -OK!";
inline const std::string kStoreNotFound =
    "\r\n\r\nInitializing Overlay -Overlay Not Found! Halting Program.";
inline const std::string kStoreRefused =
    "\r\n\r\nInitializing Overlay -Overlay Manager Error! Halting Program.";

/// The usage screen for a missing or unknown keyword, after its clear.
inline const std::string kUsageScreen =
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
inline const std::string kPressAnyKeyMarker = "[Press Any Key To Continue]\r\n";

/// LOCL: the name prompt after its clear.
inline const std::string kLocalNamePrompt =
    "\r\nDoor game in LOCAL mode...\r\nEnter YOUR NAME> ";
inline const std::string kLocalNameMarker = "Enter YOUR NAME> ";

/// The banner, up to the ANSI question.
inline const std::string kBanner =
    "\r\n\r\nQuorvane * Federalist Papers"
    "\r\nVosk v1.1d Interface Program"
    "\r\n\r\n"
    "\r\n\r\n"
    "\033[1;31m RED \033[1;37m WHITE \033[1;34m BLUE\r\n\r\n"
    "\033[1;33mAre the above words displayed in their"
    " respective colors (ANSI?) [Y/n] ";
inline const std::string kAnsiQuestionMarker =
    " respective colors (ANSI?) [Y/n] ";
/// The answer N to the ANSI question.
inline const std::string kAnsiRefusal =
    "\r\n\r\nSorry, Quorvane requires ANSI!\r\n"
    "Taking you back to the BBS...\r\n";

// --- The menus ---

/// The colour screen up to its prompt; the cursor put after the prompt,
/// again after each refused key.
inline const std::string kColorScreen =
    "\033[2J"
    "\033[4;19HPlease select your text display color!"
    "\033[7;34H\033[1;37mA\033[1;34m> \033[1;31mRed"
    "\033[8;34H\033[1;37mB\033[1;34m> \033[1;32mGreen"
    "\033[9;34H\033[1;37mC\033[1;34m> \033[1;33mYellow"
    "\033[10;34H\033[1;37mD\033[1;34m> \033[1;34mBlue"
    "\033[11;34H\033[1;37mE\033[1;34m> \033[1;35mMagenta"
    "\033[12;34H\033[1;37mF\033[1;34m> \033[1;36mCyan"
    "\033[13;34H\033[1;37mG\033[1;34m> \033[1;37mWhite"
    "\033[14;34H\033[1;37mH\033[1;34m> \033[1;30mGray"
    "\033[18;27H\033[1;37mYour Choice \033[1;34m\020";
inline const std::string kColorKeyLoop = "\033[18;41H";
inline const std::string kColorTitleMarker =
    "Please select your text display color!";
/// The colour screen's prompt with the cursor put after it.
inline const std::string kColorPromptMarker =
    "\033[1;37mYour Choice \033[1;34m\020\033[18;41H";

/// The main menu up to its prompt; the cursor put after the prompt, again
/// after each refused key.
inline const std::string kMainMenu =
    "\033[2J"
    "\033[4;31HFederalist Papers"
    "\033[7;15H\033[1;31mA\033[1;34m>\033[1;37m Forward"
    "\033[8;15H\033[1;31mB\033[1;34m>\033[1;37m Papers 01-05 menu"
    "\033[9;15H\033[1;31mC\033[1;34m>\033[1;37m Papers 06-10 menu"
    "\033[10;15H\033[1;31mD\033[1;34m>\033[1;37m Papers 11-15 menu"
    "\033[11;15H\033[1;31mE\033[1;34m>\033[1;37m Papers 16-20 menu"
    "\033[12;15H\033[1;31mF\033[1;34m>\033[1;37m Papers 21-25 menu"
    "\033[13;15H\033[1;31mG\033[1;34m>\033[1;37m Papers 26-30 menu"
    "\033[14;15H\033[1;31mH\033[1;34m>\033[1;37m Papers 31-35 menu"
    "\033[15;15H\033[1;31mI\033[1;34m>\033[1;37m Papers 36-40 menu"
    "\033[7;45H\033[1;31mJ\033[1;34m> \033[1;37mPapers 41-45 menu"
    "\033[8;45H\033[1;31mK\033[1;34m> \033[1;37mPapers 46-50 menu"
    "\033[9;45H\033[1;31mL\033[1;34m> \033[1;37mPapers 51-55 menu"
    "\033[10;45H\033[1;31mM\033[1;34m> \033[1;37mPapers 56-60 menu"
    "\033[11;45H\033[1;31mN\033[1;34m> \033[1;37mPapers 61-65 menu"
    "\033[12;45H\033[1;31mO\033[1;34m> \033[1;37mPapers 66-70 menu"
    "\033[13;45H\033[1;31mP\033[1;34m> \033[1;37mPapers 71-75 menu"
    "\033[14;45H\033[1;31mQ\033[1;34m> \033[1;37mPapers 76-80 menu"
    "\033[15;45H\033[1;31mR\033[1;34m> \033[1;37mPapers 81-85 menu"
    "\033[16;45H\033[1;31mS\033[1;34m> \033[1;37mSelect Text Color"
    "\033[16;15H\033[1;31mX\033[1;34m> \033[1;37mExit to BBS"
    "\033[19;34HYour Choice \033[1;34m\020";
inline const std::string kMainMenuKeyLoop = "\033[19;47H";
inline const std::string kMainMenuTitleMarker = "\033[4;31HFederalist Papers";
/// The main menu's prompt with the cursor put after it; and the part of it
/// that shows the same on the local terminal.
inline const std::string kMainMenuPrompt =
    "\033[19;34HYour Choice \033[1;34m\020\033[19;47H";
inline const std::string kMainMenuMarker = "\033[19;34HYour Choice \033[1;34m";

/// A group menu's prompt, after its five papers.
inline const std::string kGroupPrompt =
    "\r\n                  "
    "\033[1;34m[\033[1;32mSelect A-E \033[1;36mOr"
    "\033[1;31m Any Other Key To Main Menu\033[1;34m]";
inline const std::string kGroupPromptMarker =
    " Any Other Key To Main Menu\033[1;34m]";

/// A paper's prompts: at the foot of each page, and after its last.
inline const std::string kQuitPrompt =
    "\r\n                    [Q to Quit or Any Other Key To Continue]";
inline const std::string kAnyKeyPrompt =
    "\r\n                            <Any Key To Continue>";
inline const std::string kQuitPromptMarker =
    "[Q to Quit or Any Other Key To Continue]";
inline const std::string kAnyKeyPromptMarker = "<Any Key To Continue>";

/// X on the main menu: the screen after the menu's own clear.
inline const std::string kFarewell =
    "\033[2J"
    "\033[10;17HThank you for spending your time with"
    "\033[12;20HQuorvane * Federalist Papers";
inline const std::string kFarewellMarker =
    "\033[12;20HQuorvane * Federalist Papers";

// --- The driver's status blocks on the local screen ---

/// The head of every status block; its line follows.
inline const std::string kStatusBlockHead = "\r\n\r\n\364 Corvel v2.1\r\n";
inline const std::string kDriverInitializedBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil driver initialized.\r\n";
/// The port released in order. Its capital D differs from the hang-up's
/// lower-case one on purpose: the sysop tells the two ends apart by it.
inline const std::string kPortReleasedBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil Driver de-initialized.\r\n";
/// What the local screen ends with after a hang-up (a lost carrier, a
/// SIGHUP or SIGTERM).
inline const std::string kHangUpBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil driver de-initialized.\r\n";
/// After the farewell's release of the port.
inline const std::string kComPortReleasedLine =
    "\r\n\020ComPort De-initialized\r\n";
