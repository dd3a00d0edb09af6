// SPDX-License-Identifier: MIT
#include "menus/group_menu.h"

#include <set>
#include <string>
#include <vector>

#include "menus/text_color.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"

namespace {

// Every call in these tests passes this one pair of values, so a difference between two captured
// outputs comes from the group or the text colour, not from the line settings.
constexpr std::uint16_t kBaud = 2400;
constexpr std::uint8_t kPort = 2;

// Paper 1, the first entry of the first group menu.
const std::string kPaperOne =
    "\033[1;33m\r\n   A> FEDERALIST No. 1"
    "\033[1;31m For the Independent Journal"
    "\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        General Introduction\r\n";

// clang-format off
// Ten blanks of indentation (7, 10), no author part (8).
const char* const kGroupC =
    "\033[1;33m\r\n   A> FEDERALIST No. 6\033[1;31m For the Independent Journal\033[1;34m by  HAMILTON\r\n"
    "\033[1;37m        Concerning Dangers from Dissensions Between the States\r\n"
    "\033[1;33m\r\n   B> FEDERALIST No. 7\033[1;31m For the Independent Journal\033[1;34m by HAMILTON\r\n"
    "\033[1;37m          Concerning Dangers from Dissensions Between the States\r\n"
    "\033[1;37m          (cont'd from No. 6)\r\n"
    "\033[1;33m\r\n   C> FEDERALIST No. 8\033[1;31m From the New York Packet November 20, 1787 by HAMILTON\r\n"
    "\033[1;37m        The Consequences of Hostilities Between the States\r\n"
    "\033[1;33m\r\n   D> FEDERALIST No. 9\033[1;31m For the Independent Journal\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        The Union as a Safeguard Against Domestic Faction and Insurrection\r\n"
    "\033[1;33m\r\n   E> FEDERALIST No. 10\033[1;31m From the New York Packet November 23, 1787\033[1;34m by MADISON\r\n"
    "\033[1;37m          The Union as a Safeguard Against Domestic Faction and\r\n"
    "\033[1;37m          Insurrection (cont'd from No. 9)\r\n";

// The second author line in blue of paper 20.
const char* const kGroupE =
    "\033[1;33m\r\n   A> FEDERALIST No. 16\033[1;31m From the New York Packet December 4, 1787\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        The Insufficiency of the Present Confederation to Preserve the\r\n"
    "\033[1;37m        Union (cont'd from No. 15)\r\n"
    "\033[1;33m\r\n   B> FEDERALIST No. 17\033[1;31m For the Independent Journal\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        The Insufficiency of the Present Confederation to Preserve the\r\n"
    "\033[1;37m        Union (cont'd from No. 16)\r\n"
    "\033[1;33m\r\n   C> FEDERALIST No. 18\033[1;31m For the Independent Journal\033[1;34m by HAMILTON and MADISON\r\n"
    "\033[1;37m        The Insufficiency of the Present Confederation to Preserve the\r\n"
    "\033[1;37m        Union (cont'd from No. 17)\r\n"
    "\033[1;33m\r\n   D> FEDERALIST No. 19\033[1;31m For the Independent Journal\033[1;34m by HAMILTON and MADISON\r\n"
    "\033[1;37m        The Insufficiency of the Present Confederation to Preserve the\r\n"
    "\033[1;37m        Union (cont'd from No. 18)\r\n"
    "\033[1;33m\r\n   E> FEDERALIST No. 20\033[1;31m From the New York Packet December 11, 1787\033[1;34m by\r\n"
    "\033[1;34m    HAMILTON and MADISON\r\n"
    "\033[1;37m        The Insufficiency fo the Present Confederation to Preserve the\r\n"
    "\033[1;37m        Union (cont'd from No. 19)\r\n";

// A misprint that goes out as it stands (45).
const char* const kGroupJ =
    "\033[1;33m\r\n   A> FEDERALIST No. 41\033[1;31m For the Independent Journal\033[1;34m by MADISON\r\n"
    "\033[1;37m        General View of the Powers Conferred by The Constitution\r\n"
    "\033[1;33m\r\n   B> FEDERALIST No. 42\033[1;31m From the New York Packet January 22, 1788\033[1;34m by MADISON\r\n"
    "\033[1;37m        The Powers Conferred by the Constitution Further Considered\r\n"
    "\033[1;33m\r\n   C> FEDERALIST No. 43\033[1;31m For the Independent Journal\033[1;34m by MADISON\r\n"
    "\033[1;37m        The Powers Conferred by the Constitution Further Considered\r\n"
    "\033[1;37m        (cont'd from No. 42)\r\n"
    "\033[1;33m\r\n   D> FEDERALIST No. 44\033[1;31m From the New York Packet January 25, 1788\033[1;34m by MADISON\r\n"
    "\033[1;37m        Restrictions on the Authority of the Several States\r\n"
    "\033[1;33m\r\n   E> FEDERALIST No. 45\033[1;31m For the Independent Fournal\033[1;34m by MADISON\r\n"
    "\033[1;37m        The Alleged Danger From the Powers of the Union to the State\r\n"
    "\033[1;37m        Governments Considered\r\n";

// Three title lines (49), "or MADISON" after four blanks (49, 50).
const char* const kGroupK =
    "\033[1;33m\r\n   A> FEDERALIST No. 46\033[1;31m From the New York Packet January 29, 1788\033[1;34m by MADISON\r\n"
    "\033[1;37m        The Influence of the State and Federal Governments Compared\r\n"
    "\033[1;33m\r\n   B> FEDERALIST No. 47\033[1;31m From the New York Packet February 1, 1788\033[1;34m by MADISON\r\n"
    "\033[1;37m        The Particular Structure of the New Government and the\r\n"
    "\033[1;37m        Distribution of Power Among Its Different Parts\r\n"
    "\033[1;33m\r\n   C> FEDERALIST No. 48\033[1;31m From the New York Packet February 1, 1788\033[1;34m by MADISON\r\n"
    "\033[1;37m        These Departments Should Not Be So Far Separated as to Have No\r\n"
    "\033[1;37m        Constitutional Control Over Each Other\r\n"
    "\033[1;33m\r\n   D> FEDERALIST No. 49\033[1;31m From the New York Packet February 5, 1788\033[1;34m by HAMILTON\r\n"
    "    or MADISON\r\n"
    "\033[1;37m        Method of Guarding Against the Encroachments of Any One\r\n"
    "\033[1;37m        Department of Government by Appealing to the People Through a\r\n"
    "\033[1;37m        Convention\r\n"
    "\033[1;33m\r\n   E> FEDERALIST No. 50\033[1;31m From the New York Packet February 5, 1788\033[1;34m by HAMILTON\r\n"
    "    or MADISON\r\n"
    "\033[1;37m        Periodical Appeals to the People Considered\r\n";

// "or MADISON" after five blanks (52).
const char* const kGroupL =
    "\033[1;33m\r\n   A> FEDERALIST No. 51\033[1;31m From the New York Packet February 8, 1788\033[1;34m by HAMILTON\r\n"
    "    or MADISON\r\n"
    "\033[1;37m        The Structure of the Government Must Furnish the Proper Checks\r\n"
    "\033[1;37m        and Balances Between the Different Departments\r\n"
    "\033[1;33m\r\n   B> FEDERALIST No. 52\033[1;31m From the New York Packet February 8, 1788\033[1;34m by HAMILTON\r\n"
    "     or MADISON\r\n"
    "\033[1;37m        The House of Representatives\r\n"
    "\033[1;33m\r\n   C> FEDERALIST No. 53\033[1;31m From the New York Packet February 12, 1788\033[1;34m by HAMILTON\r\n"
    "    or MADISON\r\n"
    "\033[1;37m        The House of Representatives (cont'd from No. 52)\r\n"
    "\033[1;33m\r\n   D> FEDERALIST No. 54\033[1;31m From the New York Packet February 12, 1788\033[1;34m by HAMILTON\r\n"
    "    or MADISON\r\n"
    "\033[1;37m        The Apportionment of Members Among the States\r\n"
    "\033[1;33m\r\n   E> FEDERALIST No. 55\033[1;31m From the New York Packet February 15, 1788\033[1;34m by HAMILTON\r\n"
    "    or MADISON\r\n"
    "\033[1;37m        The Total Number of the House of Representatives\r\n";

// No source part (58).
const char* const kGroupM =
    "\033[1;33m\r\n   A> FEDERALIST No. 56\033[1;31m From the New York Packet February 19, 1788\033[1;34m by HAMILTON\r\n"
    "    or MADISON\r\n"
    "\033[1;37m        The Total Number of the House of Representatives (cont'd from No. 55)\r\n"
    "\033[1;33m\r\n   B> FEDERALIST No. 57\033[1;31m From the New York Packet February 19, 1788\033[1;34m by HAMILTON\r\n"
    "    or MADISON\r\n"
    "\033[1;37m        The Alleged Tendency of the New Plan to Elevate the Few at the\r\n"
    "\033[1;37m        Expense of the Many Considered in Connection with Representation\r\n"
    "\033[1;33m\r\n   C> FEDERALIST No. 58\033[1;34m by MADISON\r\n"
    "\033[1;37m        Objection That The Number of Members Will Not Be Augmented as the\r\n"
    "\033[1;37m        Progress of Population Demands Considered\r\n"
    "\033[1;33m\r\n   D> FEDERALIST No. 59\033[1;31m From the New York Packet February 22, 1788\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        Concerning the Power of Congress to Regulate the Election of\r\n"
    "\033[1;37m        Members\r\n"
    "\033[1;33m\r\n   E> FEDERALIST No. 60\033[1;31m From the New York Packet February 26, 1788\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        Concerning the Power of Congress to Regulate the Election of\r\n"
    "\033[1;37m        Members (cont'd from No. 59)\r\n";

// A cross-reference to itself (82), no author part (85).
const char* const kGroupR =
    "\033[1;33m\r\n   A> FEDERALIST No. 81\033[1;31m From McLEAN'S Edition, New York\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        The Judiciary Continued, and the Distribution of the Judicial\r\n"
    "\033[1;37m        Authority\r\n"
    "\033[1;33m\r\n   B> FEDERALIST No. 82\033[1;31m From McLEAN'S Edition, New York\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        The Judiciary (cont'd from No. 82)\r\n"
    "\033[1;33m\r\n   C> FEDERALIST No. 83\033[1;31m From McLEAN'S Edition, New York\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        The Judiciary Continued in Relation to Trial by Jury\r\n"
    "\033[1;33m\r\n   D> FEDERALIST No. 84\033[1;31m From McLEAN'S Edition, New York\033[1;34m by HAMILTON\r\n"
    "\033[1;37m        Certain General and Miscellaneous Objections to the Constitution\r\n"
    "\033[1;37m        Considered and Answered\r\n"
    "\033[1;33m\r\n   E> FEDERALIST No. 85\033[1;31m From McLEAN'S Edition, New York by HAMILTON\r\n"
    "\033[1;37m        Concluding Remarks\r\n";
// clang-format on

std::string Menu(int group) {
  // Output captured from an earlier call has to go first. The tests call this in loops, and
  // without the reset each result would still begin with the menus written before it.
  fake::Reset();
  GroupMenu(group, kBaud, kPort);
  return fake::CallerReceived();
}

using GroupMenuTest = DoorTest;

TEST_F(GroupMenuTest, EntriesAreWrittenAsTheCatalogueGivesThem) {
  struct Case {
    int group;
    const char* want;
  };
  // These groups hold the irregular entries: parts left out, a second author line, titles of one
  // to three lines and misprints. They are compared byte for byte, so a correction to the
  // catalogue's wording fails here on purpose.
  const Case cases[] = {{2, kGroupC},  {4, kGroupE},  {9, kGroupJ},
                        {10, kGroupK}, {11, kGroupL}, {12, kGroupM},
                        {17, kGroupR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    EXPECT_EQ(Printable(Menu(c.group)), Printable(c.want));
  }
  // Only the first entry of group 1 is compared, by cutting the output to the length of the
  // expected text. The headings of its other four papers are covered by the test that walks
  // through all 85.
  EXPECT_EQ(Printable(Menu(1).substr(0, kPaperOne.size())),
            Printable(kPaperOne));
}

TEST_F(GroupMenuTest, TheCallersTextColourNeverShows) {
  // GroupMenu takes no colour argument and opens with its own yellow, so four different settings,
  // the empty one among them, must all give the same bytes.
  for (const char* color : {"", "\033[1;31m", "\033[1;30m", "\033[1;36m"}) {
    TextColor = color;
    EXPECT_EQ(Printable(Menu(2)), Printable(kGroupC));
  }
}

TEST_F(GroupMenuTest, WritesColoursOnlyNoClearAndNoCursorPosition) {
  for (int group = 1; group <= 17; ++group) {
    SCOPED_TRACE(group);
    const std::string menu = Menu(group);
    // Searching backwards from position 0 can match nowhere but at the very start, so this is a
    // prefix test: 0 when the menu opens with the yellow and its first entry, npos otherwise.
    EXPECT_EQ(menu.rfind("\033[1;33m\r\n   A> FEDERALIST No. ", 0), 0u);
    // The search goes on one byte after each escape, so two sequences standing side by side are
    // both looked at.
    for (std::size_t at = menu.find('\033'); at != std::string::npos;
         at = menu.find('\033', at + 1)) {
      // A colour sequence is exactly seven bytes: escape, [, 1, ;, 3, one digit and m. A clear
      // such as ESC[2J already fails at its third byte. An escape close to the end gives a shorter
      // piece, which is why the size is tested before bytes 5 and 6 are read.
      const std::string sequence = menu.substr(at, 7);
      EXPECT_TRUE(
          sequence.size() == 7 && sequence.compare(0, 5, "\033[1;3") == 0 &&
          sequence[5] >= '0' && sequence[5] <= '7' && sequence[6] == 'm')
          << Printable(sequence);
    }
  }
}

TEST_F(GroupMenuTest, PromptIsOneEmptyLineThen18BlanksAndLeavesBlue) {
  // The prompt opens with CR LF. A group menu has just ended its last title line with one, so on
  // screen this second one leaves a single empty line between the two.
  PaperSelectPrompt(kBaud, kPort);
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable(kGroupPrompt));
}

// The screen lines that a group menu with its prompt fills, without colours.
std::vector<std::string> ScreenLines(const std::string& bytes) {
  // The list starts with one empty line, because text before the first CR LF belongs to a line
  // too. Output with n line ends therefore gives n + 1 lines, the last being whatever follows the
  // final CR LF.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The CR and LF count as one line end: the increment here steps over the CR and the loop's own
    // increment over the LF. At the last byte compare sees a single character, which cannot equal
    // the pair.
    if (bytes.compare(i, 2, "\r\n") == 0) {
      lines.emplace_back();
      ++i;
    } else if (bytes[i] == '\033') {
      // The whole sequence is skipped, since it fills no cell on the screen. This relies on each
      // escape in the input being a colour ending in m, which the test on colour sequences checks
      // for the menus. "ESC[1;33m CR LF A>" without its blanks thus becomes an empty line and then
      // "A>".
      i = bytes.find('m', i);
    } else {
      lines.back() += bytes[i];
    }
  }
  return lines;
}

TEST_F(GroupMenuTest, EveryGroupFitsAn80By25Screen) {
  std::set<int> full_groups;
  for (int group = 1; group <= 17; ++group) {
    SCOPED_TRACE(group);
    // Menu is not used here, because its result would lack the prompt. Both writes have to land in
    // one capture so that their lines are counted together.
    fake::Reset();
    GroupMenu(group, kBaud, kPort);
    PaperSelectPrompt(kBaud, kPort);
    const std::vector<std::string> lines = ScreenLines(fake::CallerReceived());
    // Group 4 shows how the limit is reached. Its five entries each have an opening line end, a
    // heading and two titles, which makes 20; the second author line of paper 20 makes 21 and the
    // start of the prompt 22. With the prompt's own line that is 23 lines.
    EXPECT_LE(lines.size(), 23u);
    // The groups that reach the limit are gathered and compared as a set at the end. A title line
    // added or removed in one of them is then noticed even if the limit itself still holds.
    if (lines.size() == 23) full_groups.insert(group);
    // The line end right after the first yellow makes the top line empty; the colour before it
    // leaves no character.
    EXPECT_EQ(lines.front(), "");
    for (const std::string& line : lines) {
      // The heading of paper 53 is exactly 78 wide: 23 for the letter and number, 43 for the
      // source with its blank and 12 for the author. One more character in it would fail here.
      EXPECT_LE(line.size(), 78u) << line;
      EXPECT_NE(line.back(), ' ') << line;
    }
  }
  // Papers 16-20, 46-50, 51-55 and 56-60.
  EXPECT_EQ(full_groups, (std::set<int>{4, 10, 11, 12}));
}

TEST_F(GroupMenuTest, AllEightyFivePapersAreListedOnceInOrder) {
  std::string all;
  // Joining the menus in group order lets one forward search check the numbering across group
  // borders as well, for example from paper 5 to paper 6.
  for (int group = 1; group <= 17; ++group) all += Menu(group);
  std::size_t at = 0;
  for (int n = 1; n <= 85; ++n) {
    // The letter starts again at A after every fifth paper: 1 gives A, 7 gives B because 6 % 5 is
    // 1, and 85 gives E because 84 % 5 is 4.
    const std::string letter(1, char('A' + (n - 1) % 5));
    const std::string first =
        "\r\n   " + letter + "> FEDERALIST No. " + std::to_string(n) + "\033";
    // The search starts behind the previous heading, so a paper standing too early is not found.
    // The escape that ends the pattern keeps No. 1 from matching No. 10; it is there because a
    // colour follows the number in every entry, whichever part comes first.
    const std::size_t found = all.find(first, at);
    // This has to stop the test, since the next line would otherwise compute a position from npos
    // and the later searches would mean nothing.
    ASSERT_NE(found, std::string::npos) << n;
    at = found + first.size();
  }
  // Nothing that looks like a heading may follow paper 85.
  EXPECT_EQ(all.find("> FEDERALIST No. ", at), std::string::npos);
}

TEST_F(GroupMenuTest, AKeyChoosesAPaperOfTheGroupOnly) {
  struct Case {
    int group;
    char key;
    int paper;  // 0: not a paper
  };
  // The first paper of a group is 5 * group - 4, so group 12 starts at 56 and D is 59. The zeros
  // cover a letter past E, lower case, control characters, a digit, and groups just outside 1 to
  // 17.
  const Case cases[] = {
      {1, 'A', 1}, {17, 'E', 85}, {2, 'B', 7},  {5, 'C', 23}, {12, 'D', 59},
      {2, 'F', 0}, {2, 'Z', 0},   {2, 'a', 0},  {2, '\0', 0}, {2, '\r', 0},
      {2, '1', 0}, {0, 'A', 0},   {18, 'A', 0}, {-1, 'E', 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GroupPaperForKey(c.group, c.key), c.paper)
        << c.group << " " << c.key;
}

}  // namespace
