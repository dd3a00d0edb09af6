// SPDX-License-Identifier: MIT
#pragma once
// The 85 papers as the group menus list them: where each first appeared,
// who wrote it and its title. The texts go to the caller exactly as they
// stand here, odd spellings and double blanks included.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

/// A line under an entry's first line that continues its author part.
struct SecondAuthorLine {
  const char* color;  // nullptr: the line keeps the author's bright blue
  int blanks;
  const char* text;
};

/// Which second author line an entry has, if any.
enum SecondAuthor : unsigned char {
  // Each value is the index of its row in kSecondAuthorLines, so the two lists must stay in the
  // same order. Zero means no line, and its row holds a null text that callers skip by testing for
  // this value first.
  kNoSecondAuthor,
  kHamiltonAndMadison,
  kOrMadison,
  kOrMadisonFive,
};

// The default values let a catalogue row give just the text: {"Navy"} becomes a line indented by
// 8, and the array slots a row leaves out become lines with a null text. Rows that need another
// indent give it second, as paper 7 does with 10.
struct TitleLine {
  const char* text = nullptr;  // nullptr: no such line
  int indent = 8;
};

// One paper in the form in which the table is written by hand. It holds pointers, so it serves as
// the input for the checks and the packing below, while the group menus read PackedEntry. Source
// and author may each be null: paper 58 has no source, and papers 8 and 85 carry the author inside
// the source text, which leaves the author field null.
struct PaperEntry {
  int number;
  const char* source;  // bright red; nullptr: none
  const char* author;  // bright blue; nullptr: none
  // Used directly as an index into kSecondAuthorLines.
  SecondAuthor second_author;
  // Filled from the front without gaps, which TitlesWellFormed checks. Paper 49 uses all three
  // slots.
  TitleLine titles[3];  // bright white
};

// clang-format off
inline constexpr SecondAuthorLine kSecondAuthorLines[] = {
    /* kNoSecondAuthor     */ {nullptr,      0, nullptr},
    /* kHamiltonAndMadison */ {"\033[1;34m", 4, "HAMILTON and MADISON"},
    /* kOrMadison          */ {nullptr,      4, "or MADISON"},
    /* kOrMadisonFive      */ {nullptr,      5, "or MADISON"},
};

// Paper n must stand at index n - 1, because lookups subtract one from the number instead of
// searching. A changed text has to pass the width, height and order checks below, or the build
// stops. Equal texts need no care here, since the packing stores them once, but they must match
// byte for byte to be shared.
inline constexpr PaperEntry kPaperCatalogue[] = {
    //No. Source                                                   Author                     Second author line   Title lines (indent 8 unless given)
    { 1, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"General Introduction"}}},
    { 2, "For the Independent Journal",                            "by JAY",                  kNoSecondAuthor,     {{"Concerning Dangers from Foreign Force and Influence"}}},
    { 3, "For the Independent Journal",                            "by JAY",                  kNoSecondAuthor,     {{"Concerning Dangers From Foreign Force and Influence"}, {"(cont'd from No. 2)"}}},
    { 4, "For the Independent Journal",                            "by JAY",                  kNoSecondAuthor,     {{"Concerning Dangers From Foreign Force and Influence"}, {"(cont'd from No. 3)"}}},
    { 5, "For the Independent Journal",                            "by JAY",                  kNoSecondAuthor,     {{"Concerning Dangers From Foreign Force and Influence"}, {"(cont'd from No. 4)"}}},
    { 6, "For the Independent Journal",                            "by  HAMILTON",            kNoSecondAuthor,     {{"Concerning Dangers from Dissensions Between the States"}}},
    { 7, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"Concerning Dangers from Dissensions Between the States", 10}, {"(cont'd from No. 6)", 10}}},
    { 8, "From the New York Packet November 20, 1787 by HAMILTON", nullptr,                   kNoSecondAuthor,     {{"The Consequences of Hostilities Between the States"}}},
    { 9, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"The Union as a Safeguard Against Domestic Faction and Insurrection"}}},
    {10, "From the New York Packet November 23, 1787",             "by MADISON",              kNoSecondAuthor,     {{"The Union as a Safeguard Against Domestic Faction and", 10}, {"Insurrection (cont'd from No. 9)", 10}}},
    {11, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"The Utility of the Union in Respect to Commercial Relations and a"}, {"Navy"}}},
    {12, "From the New York Packet November 27, 1787",             "by HAMILTON",             kNoSecondAuthor,     {{"The Utility of the Union In Respect to Revenue"}}},
    {13, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"Advantage of the Union in Respect to Economy in Government"}}},
    {14, "From the New York Packet November 30, 1787",             "by MADISON",              kNoSecondAuthor,     {{"Objections to the Proposed Constitution From Extent of Territory"}, {"Answered"}}},
    {15, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"The Insufficiency of the Present Confederation to Preserve the"}, {"Union"}}},
    {16, "From the New York Packet December 4, 1787",              "by HAMILTON",             kNoSecondAuthor,     {{"The Insufficiency of the Present Confederation to Preserve the"}, {"Union (cont'd from No. 15)"}}},
    {17, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"The Insufficiency of the Present Confederation to Preserve the"}, {"Union (cont'd from No. 16)"}}},
    {18, "For the Independent Journal",                            "by HAMILTON and MADISON", kNoSecondAuthor,     {{"The Insufficiency of the Present Confederation to Preserve the"}, {"Union (cont'd from No. 17)"}}},
    {19, "For the Independent Journal",                            "by HAMILTON and MADISON", kNoSecondAuthor,     {{"The Insufficiency of the Present Confederation to Preserve the"}, {"Union (cont'd from No. 18)"}}},
    {20, "From the New York Packet December 11, 1787",             "by",                      kHamiltonAndMadison, {{"The Insufficiency fo the Present Confederation to Preserve the"}, {"Union (cont'd from No. 19)"}}},
    {21, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"Other Defects of the Present Confederation"}}},
    {22, "From the New York Packet December 14, 1787",             "by HAMILTON",             kNoSecondAuthor,     {{"Other Defects of the Present Confederation (cont'd from No. 21)"}}},
    {23, "From the New York Packet December 18, 1787",             "by HAMILTON",             kNoSecondAuthor,     {{"The Necessity of a Government as Energetic as the One Proposed to"}, {"the Preservation of the Union"}}},
    {24, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"The Powers Necessary to the Common Defense Further Considered"}}},
    {25, "From the New York Packet December 21, 1787",             "by HAMILTON",             kNoSecondAuthor,     {{"The Powers Necessary to the Common Defense Further Considered"}, {"(cont'd from No. 24)", 10}}},
    {26, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"The Idea of Restraining the Legislative Authority in Regard to the"}, {"Common Defense Considered"}}},
    {27, "From the New York Packet December 25, 1787",             "by HAMILTON",             kNoSecondAuthor,     {{"The Idea of Restraining the Legislative Authority in Regard to"}, {"the Common Defense Considered (cont'd from No. 26)"}}},
    {28, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"The Idea of Restraining the Legislative Authority in Regard to"}, {"the Common Defense Considered (cont'd from No. 27)"}}},
    {29, "From the Daily Advertiser January 10, 1788",             "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the Militia"}}},
    {30, "From the New York Packet December 28, 1787",             "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the General Power of Taxation"}}},
    {31, "From the New York Packet January 1, 1788",               "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the General Power of Taxation (cont'd from No. 30)"}}},
    {32, "From the Daily Advertiser January 3, 1788",              "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the General Power of Taxation (cont'd from No. 31)"}}},
    {33, "From the Daily Advertiser January 3, 1788",              "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the General Power of Taxation (cont'd from No. 32)"}}},
    {34, "From the New York Packet January 4, 1788",               "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the General Power of Taxation (cont'd from No. 33)"}}},
    {35, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the General Power of Taxation (cont'd from No. 34)"}}},
    {36, "From the New York Packet January 8, 1788",               "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the General Power of Taxation (cont'd from No. 35)"}}},
    {37, "From the Daily Advertiser January 11, 1788",             "by MADISON",              kNoSecondAuthor,     {{"Concerning the Difficulties of the Convention in Devising a Proper"}, {"Form of Government"}}},
    {38, "From the New York Packet January 15, 1788",              "by MADISON",              kNoSecondAuthor,     {{"The Same Subject Continued, and the Incoherence of the Objections"}, {"to the New Plan Exposed"}}},
    {39, "For the Independent Journal",                            "by MADISON",              kNoSecondAuthor,     {{"The Conformity of the Plan to Republican Principles"}}},
    {40, "From the New York Packet January 18, 1788",              "by MADISON",              kNoSecondAuthor,     {{"The Powers of the Convention to Form a Mixed Government Examined"}, {"and Sustained"}}},
    {41, "For the Independent Journal",                            "by MADISON",              kNoSecondAuthor,     {{"General View of the Powers Conferred by The Constitution"}}},
    {42, "From the New York Packet January 22, 1788",              "by MADISON",              kNoSecondAuthor,     {{"The Powers Conferred by the Constitution Further Considered"}}},
    {43, "For the Independent Journal",                            "by MADISON",              kNoSecondAuthor,     {{"The Powers Conferred by the Constitution Further Considered"}, {"(cont'd from No. 42)"}}},
    {44, "From the New York Packet January 25, 1788",              "by MADISON",              kNoSecondAuthor,     {{"Restrictions on the Authority of the Several States"}}},
    {45, "For the Independent Fournal",                            "by MADISON",              kNoSecondAuthor,     {{"The Alleged Danger From the Powers of the Union to the State"}, {"Governments Considered"}}},
    {46, "From the New York Packet January 29, 1788",              "by MADISON",              kNoSecondAuthor,     {{"The Influence of the State and Federal Governments Compared"}}},
    {47, "From the New York Packet February 1, 1788",              "by MADISON",              kNoSecondAuthor,     {{"The Particular Structure of the New Government and the"}, {"Distribution of Power Among Its Different Parts"}}},
    {48, "From the New York Packet February 1, 1788",              "by MADISON",              kNoSecondAuthor,     {{"These Departments Should Not Be So Far Separated as to Have No"}, {"Constitutional Control Over Each Other"}}},
    {49, "From the New York Packet February 5, 1788",              "by HAMILTON",             kOrMadison,          {{"Method of Guarding Against the Encroachments of Any One"}, {"Department of Government by Appealing to the People Through a"}, {"Convention"}}},
    {50, "From the New York Packet February 5, 1788",              "by HAMILTON",             kOrMadison,          {{"Periodical Appeals to the People Considered"}}},
    {51, "From the New York Packet February 8, 1788",              "by HAMILTON",             kOrMadison,          {{"The Structure of the Government Must Furnish the Proper Checks"}, {"and Balances Between the Different Departments"}}},
    {52, "From the New York Packet February 8, 1788",              "by HAMILTON",             kOrMadisonFive,      {{"The House of Representatives"}}},
    {53, "From the New York Packet February 12, 1788",             "by HAMILTON",             kOrMadison,          {{"The House of Representatives (cont'd from No. 52)"}}},
    {54, "From the New York Packet February 12, 1788",             "by HAMILTON",             kOrMadison,          {{"The Apportionment of Members Among the States"}}},
    {55, "From the New York Packet February 15, 1788",             "by HAMILTON",             kOrMadison,          {{"The Total Number of the House of Representatives"}}},
    {56, "From the New York Packet February 19, 1788",             "by HAMILTON",             kOrMadison,          {{"The Total Number of the House of Representatives (cont'd from No. 55)"}}},
    {57, "From the New York Packet February 19, 1788",             "by HAMILTON",             kOrMadison,          {{"The Alleged Tendency of the New Plan to Elevate the Few at the"}, {"Expense of the Many Considered in Connection with Representation"}}},
    {58, nullptr,                                                  "by MADISON",              kNoSecondAuthor,     {{"Objection That The Number of Members Will Not Be Augmented as the"}, {"Progress of Population Demands Considered"}}},
    {59, "From the New York Packet February 22, 1788",             "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the Power of Congress to Regulate the Election of"}, {"Members"}}},
    {60, "From the New York Packet February 26, 1788",             "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the Power of Congress to Regulate the Election of"}, {"Members (cont'd from No. 59)"}}},
    {61, "From the New York Packet February 26, 1788",             "by HAMILTON",             kNoSecondAuthor,     {{"Concerning the Power of Congress to Regulate the Election of"}, {"Members (cont'd from No. 60)"}}},
    {62, "For the Independent Journal",                            "by HAMILTON or MADISON",  kNoSecondAuthor,     {{"The Senate"}}},
    {63, "For the Independent Journal",                            "by HAMILTON or MADISON",  kNoSecondAuthor,     {{"The Senate (cont'd from No. 62)"}}},
    {64, "From the New York Packet March 7, 1788",                 "by JAY",                  kNoSecondAuthor,     {{"The Powers of the Senate"}}},
    {65, "From the New York Packet March 7, 1788",                 "by HAMILTON",             kNoSecondAuthor,     {{"The Powers of the Senate (cont'd from No. 64)"}}},
    {66, "From the New York Packet March 11, 1788",                "by HAMILTON",             kNoSecondAuthor,     {{"Objections to the Power of the Senate To Set as a Court for"}, {"Impeachments Further Considered"}}},
    {67, "From the New York Packet March 11, 1788",                "by HAMILTON",             kNoSecondAuthor,     {{"The Executive Department"}}},
    {68, "From the New York Packet March 14, 1788",                "by HAMILTON",             kNoSecondAuthor,     {{"The Mode of Electing the President"}}},
    {69, "From the New York Packet March 14, 1788",                "by HAMILTON",             kNoSecondAuthor,     {{"The Real Character of the Executive"}}},
    {70, "From the New York Packet March 18, 1788",                "by HAMILTON",             kNoSecondAuthor,     {{"The Executive Department Further Considered"}}},
    {71, "From the New York Packet March 18, 1788",                "by HAMILTON",             kNoSecondAuthor,     {{"The Duration in Office of the Executive"}}},
    {72, "From the New York Packet March 21, 1788",                "by HAMILTON",             kNoSecondAuthor,     {{"The Same Subject Continued, and Re-Eligibility of the Executive"}, {"Considered"}}},
    {73, "From the New York Packet March 21, 1788",                "by HAMILTON",             kNoSecondAuthor,     {{"The Provision For The Support of the Executive, and the Veto Power"}}},
    {74, "From the New York Packet March 25, 1788",                "by HAMILTON",             kNoSecondAuthor,     {{"The Command of the Military and Naval Forces, and the Pardoning"}, {"Power of the Executive"}}},
    {75, "For the Independent Journal",                            "by HAMILTON",             kNoSecondAuthor,     {{"The Treaty-Making Power of the Executive"}}},
    {76, "From the New York Packet April 1, 1788",                 "by HAMILTON",             kNoSecondAuthor,     {{"The Appointing Power of the Executive"}}},
    {77, "From the New York Packet April 4, 1788",                 "by HAMILTON",             kNoSecondAuthor,     {{"The Appointing Power Continued and Other Powers of the Executive"}, {"Considered"}}},
    {78, "From McLEAN'S Edition, New York",                        "by HAMILTON",             kNoSecondAuthor,     {{"The Judiciary Department"}}},
    {79, "From McLEAN'S Edition, New York",                        "by HAMILTON",             kNoSecondAuthor,     {{"The Judiciary Department (cont'd from No. 78)"}}},
    {80, "From McLEAN'S Edition, New York",                        "by HAMILTON",             kNoSecondAuthor,     {{"The Powers of the Judiciary"}}},
    {81, "From McLEAN'S Edition, New York",                        "by HAMILTON",             kNoSecondAuthor,     {{"The Judiciary Continued, and the Distribution of the Judicial"}, {"Authority"}}},
    {82, "From McLEAN'S Edition, New York",                        "by HAMILTON",             kNoSecondAuthor,     {{"The Judiciary (cont'd from No. 82)"}}},
    {83, "From McLEAN'S Edition, New York",                        "by HAMILTON",             kNoSecondAuthor,     {{"The Judiciary Continued in Relation to Trial by Jury"}}},
    {84, "From McLEAN'S Edition, New York",                        "by HAMILTON",             kNoSecondAuthor,     {{"Certain General and Miscellaneous Objections to the Constitution"}, {"Considered and Answered"}}},
    {85, "From McLEAN'S Edition, New York by HAMILTON",            nullptr,                   kNoSecondAuthor,     {{"Concluding Remarks"}}},
};
// clang-format on

inline constexpr int kPapersPerGroup = 5;
// 17 groups of 5 make the 85 papers, and a static_assert below ties the three numbers together.
// With the main-menu key counted from A, group 1 is on B and group 17 on R.
inline constexpr int kGroups = 17;

/// The group (1 to 17) that lists a paper; its main-menu key is the letter
/// that many places after A.
constexpr int PaperGroup(int number) {
  // The subtraction makes the count start at zero, so that paper 5 still falls in group 1 (4 / 5 +
  // 1) and paper 6 opens group 2 (5 / 5 + 1); paper 85 gives 84 / 5 + 1 = 17. The number is not
  // range-checked: 86 would give 18, and 0 would give 1 because the division truncates toward
  // zero.
  return (number - 1) / kPapersPerGroup + 1;
}

/// The paper's letter within its group menu, A to E.
constexpr char PaperLetter(int number) {
  // Paper 58 gives 57 % 5 = 2 and so C, in group 12. The number must be at least 1: for 0 the
  // remainder is -1 and the result is the character before A.
  return static_cast<char>('A' + (number - 1) % kPapersPerGroup);
}

namespace catalogue_checks {

// Null counts as length 0, since a string_view must not be built from a null pointer. The width
// check and the packing both rely on this for absent texts.
constexpr std::size_t Length(const char* text) {
  return text == nullptr ? 0 : std::string_view(text).size();
}

// Enough for numbers from 1 to 99; a three-digit paper number would be measured one cell short.
constexpr std::size_t Digits(int number) { return number < 10 ? 1 : 2; }

// Proves the rule that paper n is at index n - 1, on which GroupMenuLines and the order of the
// packed entries depend. A swapped, repeated or skipped number makes it false.
constexpr bool NumberedInOrder() {
  for (std::size_t i = 0; i < std::size(kPaperCatalogue); ++i)
    if (kPaperCatalogue[i].number != int(i) + 1) return false;
  return true;
}

// The width of the widest line that the entry puts on the screen.
constexpr std::size_t WidestLine(const PaperEntry& e) {
  // The prefix is 21 characters, with A standing for whichever letter the paper has. A source and
  // an author each add one separating blank, and an absent one adds nothing. Paper 12 comes to 21
  // + 2 + 1 + 42 + 1 + 11 = 78.
  std::size_t widest = std::string_view("   A> FEDERALIST No. ").size() +
                       Digits(e.number) +
                       (e.source ? 1 + Length(e.source) : 0) +
                       (e.author ? 1 + Length(e.author) : 0);
  // The second author line stands on its own row of the screen, so it competes with the first line
  // for the maximum and is not added to it. For paper 20 it is 4 + 20 = 24 against 69 for the
  // first line.
  if (e.second_author != kNoSecondAuthor) {
    const SecondAuthorLine& line = kSecondAuthorLines[e.second_author];
    // Only the blanks and the text count; the colour sequence takes no room on the screen. The
    // blanks are converted to an unsigned type here, so they must not be negative.
    const std::size_t w = line.blanks + Length(line.text);
    if (w > widest) widest = w;
  }
  // Each title is measured with its own indent, because entries may mix them: paper 25 has 8 on
  // its first title line and 10 on its second.
  for (const TitleLine& t : e.titles)
    if (t.text != nullptr && t.indent + Length(t.text) > widest)
      widest = t.indent + Length(t.text);
  return widest;
}

// The empty line, the first line, the second author line, the titles.
constexpr int ScreenLines(const PaperEntry& e) {
  // Starts from the empty line and the first line, which an entry has in any case. Paper 49
  // reaches 2 + 1 + 3 = 6, with a second author line and three titles.
  int lines = 2 + (e.second_author != kNoSecondAuthor ? 1 : 0);
  for (const TitleLine& t : e.titles)
    if (t.text != nullptr) ++lines;
  return lines;
}

// Title lines come first in the array, at least one of them.
constexpr bool TitlesWellFormed() {
  // A gap would not upset the counts here, as they test each slot for null, but it would break a
  // reader that stops at the first missing title.
  for (const PaperEntry& e : kPaperCatalogue) {
    if (e.titles[0].text == nullptr) return false;
    // The first slot is known to be filled at this point, so a third title without a second is the
    // one gap left to rule out.
    if (e.titles[1].text == nullptr && e.titles[2].text != nullptr)
      return false;
  }
  return true;
}

// A line exactly as wide as the limit passes; one cell more fails.
constexpr bool NoLineWiderThan(std::size_t columns) {
  for (const PaperEntry& e : kPaperCatalogue)
    if (WidestLine(e) > columns) return false;
  return true;
}

// A group menu with its prompt (an empty line and the prompt line).
constexpr int GroupMenuLines(int group) {
  // Starts at the two prompt lines, then adds the heights of the group's five entries. Group 10
  // gives 2 + 3 + 4 + 4 + 6 + 4 = 23 for papers 46 to 50.
  int lines = 2;
  // The group's last paper is 5 * group and its first is four before it, so group 1 covers 1 to 5
  // and group 17 covers 81 to 85. The 4 is kPapersPerGroup - 1 and has to change along with that
  // constant. The group must lie between 1 and kGroups, or the index leaves the table.
  for (int n = kPapersPerGroup * group - 4; n <= kPapersPerGroup * group; ++n)
    lines += ScreenLines(kPaperCatalogue[n - 1]);
  return lines;
}

// Tries the groups from 1 to kGroups and fails at the first that needs more than the given number
// of lines; exactly that number is accepted.
constexpr bool GroupsFitTheScreen(int lines) {
  for (int g = 1; g <= kGroups; ++g)
    if (GroupMenuLines(g) > lines) return false;
  return true;
}

// Compares the number of rows with the last enumerator, so it says nothing about their order. An
// enumerator added after kOrMadisonFive needs its own row, and this line must then name the new
// last one.
static_assert(std::size(kSecondAuthorLines) == kOrMadisonFive + 1);
// A paper added or removed alone fails here, since the group menus assume full groups of five.
static_assert(std::size(kPaperCatalogue) == kPapersPerGroup * kGroups);
static_assert(NumberedInOrder());
static_assert(TitlesWellFormed());
// The limit is reached exactly, by paper 12 among others, so a first line with a two-digit number,
// a 42-character source and "by HAMILTON" has no room for one more character.
static_assert(NoLineWiderThan(78), "an 80-column screen would wrap");
// Several groups, such as 4 and 10, already need exactly 23 lines. One more title line in any of
// them stops the build.
static_assert(GroupsFitTheScreen(23), "a group menu would scroll");

}  // namespace catalogue_checks

// The catalogue as the program holds it: its texts one after another in one
// array, each entry's as a place in that array. A table of pointers is
// relocated at every start, which writes the pages it fills (some 7 KiB) in
// every visit's memory; this one stays in the program file, shared.
namespace catalogue_packing {

/// Where a text stands in the array; size 0: no text.
struct Place {
  // An offset in bytes from the start of the text array. Sixteen bits suffice because the packer's
  // working array ends at 16384, and they keep a Place at four bytes, with no address that would
  // need relocating.
  std::uint16_t at = 0;
  std::uint16_t size = 0;
};

// A PaperEntry with its pointers replaced by places and its numbers narrowed to a byte. The second
// author stays an index, as those few lines are kept in kSecondAuthorLines and not packed. The
// initial values let constexpr code create an entry before filling it.
struct PackedEntry {
  std::uint8_t number = 0;
  Place source, author;
  SecondAuthor second_author = kNoSecondAuthor;
  Place titles[3];
  // Runs parallel to titles: indents[t] belongs to titles[t]. It is filled for missing titles too,
  // with the default 8, so a reader must go by the size of the title and not by the indent.
  std::uint8_t indents[3] = {};
};

// Null and "" both have length 0, and Put returns the same empty Place for both. Ruling out "" in
// the table keeps the meaning of size 0 unambiguous. Each pointer is tested for null before its
// first character is read.
constexpr bool NoTextEmpty() {
  for (const PaperEntry& e : kPaperCatalogue) {
    if (e.source != nullptr && *e.source == '\0') return false;
    if (e.author != nullptr && *e.author == '\0') return false;
    for (const TitleLine& t : e.titles)
      if (t.text != nullptr && *t.text == '\0') return false;
  }
  return true;
}
static_assert(NoTextEmpty(), "an empty text would read as none");

using catalogue_checks::Length;

// Sizes both the packer's list of places and the packed entries, so a longer catalogue needs no
// change in either.
constexpr std::size_t kEntries = std::size(kPaperCatalogue);

// Each text once: the same source or author stands in many entries.
struct Packer {
  // Working room with a generous fixed size, needed because the exact size is known only after a
  // packing run. Outgrowing it stops the build, since a write past the end is not allowed in a
  // constant expression. It does not reach the finished catalogue, which takes just the used part.
  std::array<char, 16384> text{};
  std::size_t used = 0;
  // Five per entry is the upper bound: a source, an author and three titles, each adding at most
  // one place. Shared and absent texts leave slots unused, so only the first `places` of them are
  // valid.
  std::array<Place, 5 * kEntries> placed{};
  std::size_t places = 0;

  // Returns where the text stands, appending it only if it is new. Paper 1 puts its source at {0,
  // 27}, its author at {27, 11} and its title at {38, 20}. Paper 2 then gets {0, 27} again for the
  // same source, and its new author "by JAY" goes to {58, 6}.
  constexpr Place Put(const char* value) {
    const std::size_t size = Length(value);
    // An absent text takes neither bytes nor a slot in the list; its place is {0, 0}, where the
    // offset means nothing.
    if (size == 0) return {};
    const std::string_view wanted(value, size);
    // Only whole texts are shared. The size is compared first, so the "by" of paper 20 does not
    // match the start of "by HAMILTON". The bytes must then agree exactly: the titles of papers 2
    // and 3 differ in "from" and "From" and are stored separately.
    for (std::size_t i = 0; i < places; ++i)
      if (placed[i].size == size &&
          std::string_view(text.data() + placed[i].at, size) == wanted)
        return placed[i];
    // Taken before the copy below moves `used`, so that it points at the first byte of the new
    // text. The casts are needed because braces do not allow narrowing from size_t.
    const Place place{static_cast<std::uint16_t>(used),
                      static_cast<std::uint16_t>(size)};
    // No terminating zero is stored, so a text's end is known from its Place alone.
    for (const char c : wanted) text[used++] = c;
    placed[places++] = place;
    return place;
  }

  // Packs one entry in a fixed order: source, author, then titles. TextSize and Pack both come
  // through here, which is why their two runs lay out the same bytes. The calls with a text pick
  // the overload above.
  constexpr void Put(const PaperEntry& e, PackedEntry* p) {
    p->number = static_cast<std::uint8_t>(e.number);
    p->source = Put(e.source);
    p->author = Put(e.author);
    p->second_author = e.second_author;
    // The three slots are copied whether or not they are filled; a null title comes back from Put
    // as size 0.
    for (std::size_t t = 0; t < 3; ++t) {
      p->titles[t] = Put(e.titles[t].text);
      p->indents[t] = static_cast<std::uint8_t>(e.titles[t].indent);
    }
  }
};

// A trial packing that keeps nothing but the number of bytes used. It has to run first, since an
// array's size must be known before its type can be named in PackedCatalogue.
constexpr std::size_t TextSize() {
  Packer packer;
  // Scratch space that each round overwrites; only the packer's count matters here.
  PackedEntry entry;
  for (const PaperEntry& e : kPaperCatalogue) packer.Put(e, &entry);
  return packer.used;
}

// The finished form: one exactly sized block of characters and the entries that point into it by
// offset. It contains no pointers, and it is meaningful only as a pair, since the offsets fit this
// text array alone.
struct PackedCatalogue {
  std::array<char, TextSize()> text{};
  std::array<PackedEntry, kEntries> entries{};
};

// Repeats the packing of TextSize, this time keeping the entries. Both must visit the papers in
// the same order with the same packer, or the size computed there would not fit the text produced
// here.
constexpr PackedCatalogue Pack() {
  Packer packer;
  PackedCatalogue packed;
  // Entry i comes from row i, so paper n is again at index n - 1 in the packed form.
  for (std::size_t i = 0; i < kEntries; ++i)
    packer.Put(kPaperCatalogue[i], &packed.entries[i]);
  // Copied byte by byte because the two arrays differ in length and so in type. The loop ends at
  // the packed size, which equals the packer's `used` after this run, and drops the unused rest of
  // the working array.
  for (std::size_t at = 0; at < packed.text.size(); ++at)
    packed.text[at] = packer.text[at];
  return packed;
}

}  // namespace catalogue_packing

using catalogue_packing::PackedEntry;

/// The catalogue as group menus read it, in the order of the papers.
inline constexpr catalogue_packing::PackedCatalogue kPackedCatalogue =
    catalogue_packing::Pack();

/// A text of a packed entry; empty for none.
constexpr std::string_view CatalogueText(catalogue_packing::Place place) {
  // A view into the constant itself, so it stays valid for the whole run and copies nothing. It is
  // not zero-terminated: the next text follows directly, and its data() must not be handed on
  // without the size. For an absent text the view is empty although its pointer is not null.
  return {kPackedCatalogue.text.data() + place.at, place.size};
}

// Index 84 is paper 85, whose title is the last text the packer adds. Comparing it with the source
// table shows that the offsets still hold at the very end of the text array, after the earlier
// texts have been shared and packed.
static_assert(CatalogueText(kPackedCatalogue.entries[84].titles[0]) ==
              kPaperCatalogue[84].titles[0].text);
