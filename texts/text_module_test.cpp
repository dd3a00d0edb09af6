// SPDX-License-Identifier: MIT
#include "texts/text_module.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "doorio/door_console.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"
#include "texts/text_store.h"
#include "texts/text_store_format.h"

namespace {

// Shows modules from small stores made for each test, then every module of the built store, and
// compares the screens with the expected pages. A test first writes and opens a store, then queues
// the keys for the prompts, and only then calls ShowTextModule, which reads one key per page. The
// last test takes the built pages apart again and compares their words with the source texts.
constexpr std::uint16_t kBaud = 2400;
constexpr std::uint8_t kPort = 1;
const std::string kGreen = "\033[1;32m";
// Clear and cursor home open each page, so counting this string counts the pages.
const std::string kPageStart = "\033[2J\033[1;1H";

// "Line first" to "Line last", each with its CR LF.
std::string Lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i)
    text += "Line " + std::to_string(i) + "\r\n";
  return text;
}

// The lines as a page shows them: the last one without its line end.
std::string PageText(int first, int last) {
  const std::string text = Lines(first, last);
  // Cuts the final CR LF, because the prompt that follows brings its own line end.
  return text.substr(0, text.size() - 2);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++count;
  return count;
}

// Puts a store in place for a test. TextStoreInit drops the store opened before it, so a test may
// call OpenStore again for each case in a loop.
class TextModuleTest : public DoorFileTest {
 protected:
  // A store whose paper 1 holds the text; every other module one line.
  void OpenStore(const std::string& paper1) {
    std::vector<std::string> modules;
    for (int i = 0; i < kTextStoreModules; ++i)
      modules.push_back("Module " + std::to_string(i) + "\r\n");
    modules[1] = paper1;
    // The file must be written before TextStoreInit, which looks for this name in the current
    // directory first and reads the index at once.
    WriteFile("vosk11d.ovr", TextStoreEncode(modules));
    TextStoreInit();
  }
};

TEST_F(TextModuleTest, PagesOf23LinesInTextColorWithThePromptsBetween) {
  OpenStore(Lines(1, 30));
  fake::CallerSends(" x");
  ShowTextModule(1, kBaud, kPort, kGreen);
  const std::string want = kPageStart + kGreen + PageText(1, 23) + kQuitPrompt +
                           kPageStart + kGreen + PageText(24, 30) +
                           kAnyKeyPrompt;
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable(want));
  // Only the end is compared, since TextStoreInit has already written its start-up messages to the
  // local screen.
  EXPECT_TRUE(fake::LocalScreen().ends_with(want));
}

TEST_F(TextModuleTest, QOrqAtTheFirstPromptReturnsAtOnce) {
  for (const char* key : {"Q", "q"}) {
    fake::Reset();
    OpenStore(Lines(1, 60));
    // The z must stay in the queue; reading it back below shows that quitting took one key.
    fake::CallerSends(std::string(key) + "z");
    ShowTextModule(1, kBaud, kPort, kGreen);
    EXPECT_EQ(Printable(fake::CallerReceived()),
              Printable(kPageStart + kGreen + PageText(1, 23) + kQuitPrompt))
        << key;
    EXPECT_EQ(DoorReadKey(kBaud, kPort), 'z') << "more than one key read";
  }
}

TEST_F(TextModuleTest, AnyOtherKeyGoesOnToTheNextPage) {
  for (const char* key : {" ", "\r", "\033", "x", "A", "1"}) {
    fake::Reset();
    OpenStore(Lines(1, 60));
    fake::CallerSends(std::string(key) + "Q");
    ShowTextModule(1, kBaud, kPort, kGreen);
    EXPECT_EQ(Printable(fake::CallerReceived()),
              Printable(kPageStart + kGreen + PageText(1, 23) + kQuitPrompt +
                        kPageStart + kGreen + PageText(24, 46) + kQuitPrompt))
        << Printable(key);
  }
}

TEST_F(TextModuleTest, TheLastPageEndsWithAnyKeyPrompt) {
  struct Case {
    int lines;
    std::size_t quit_prompts;  // one page more than these
  };
  // The number of quit prompts is (lines - 1) / 23, rounded down: 46 lines give 1 and 47 give 2. A
  // text that exactly fills its page must not be followed by an empty one.
  const Case cases[] = {{1, 0},  {22, 0}, {23, 0}, {24, 1},
                        {46, 1}, {47, 2}, {100, 4}};
  for (const Case& c : cases) {
    fake::Reset();
    OpenStore(Lines(1, c.lines));
    // Ten keys are more than the longest case needs: 100 lines make five pages, with one key each.
    fake::CallerSends(std::string(10, ' '));
    ShowTextModule(1, kBaud, kPort, kGreen);
    const std::string& sent = fake::CallerReceived();
    EXPECT_EQ(Count(sent, kPageStart), c.quit_prompts + 1) << c.lines;
    EXPECT_EQ(Count(sent, kQuitPrompt), c.quit_prompts) << c.lines;
    EXPECT_TRUE(sent.ends_with(PageText(c.lines, c.lines) + kAnyKeyPrompt))
        << c.lines;
  }
}

TEST_F(TextModuleTest, BlankLinesAreShownAndTheTextColorIsAnyColor) {
  // The store is encoded from this text directly, without LayOutText, so both blank lines must
  // reach the screen: merging them is a matter of layout, not of showing.
  OpenStore("FEDERALIST No. 1\r\n\r\n\r\nGeneral Introduction\r\n");
  fake::TypeKeys(" ");
  ShowTextModule(1, 0, 0, "\033[1;30m");
  EXPECT_TRUE(fake::LocalScreen().ends_with(
      "\033[2J\033[1;1H\033[1;30mFEDERALIST No. 1\r\n\r\n\r\nGeneral "
      "Introduction" +
      kAnyKeyPrompt))
      << Printable(fake::LocalScreen());
}

TEST_F(TextModuleTest, DamagedModuleIsError209BeforeAnythingIsSent) {
  std::vector<std::string> modules;
  for (int i = 0; i < kTextStoreModules; ++i)
    modules.push_back("Module " + std::to_string(i) + "\r\n");
  std::string store = TextStoreEncode(modules);
  // Changes one letter of module 9's text and leaves the index and the file size as they were. The
  // store therefore still opens, and the checksum fails only when module 9 is loaded.
  store[store.find("Module 9\r\n")] = 'm';
  WriteFile("vosk11d.ovr", store);
  TextStoreInit();
  fake::CallerSends("  ");
  // Module 8 is intact and shows normally, so one bad module does not spoil the others.
  ShowTextModule(8, kBaud, kPort, kGreen);
  const std::size_t sent = fake::CallerReceived().size();
  EXPECT_EQ(EXIT_CODE_OF(ShowTextModule(9, kBaud, kPort, kGreen)), 209);
  // The module is loaded and checked before the screen is cleared, so the caller's output has not
  // grown.
  EXPECT_EQ(fake::CallerReceived().size(), sent);
  EXPECT_TRUE(fake::LocalScreen().ends_with("Runtime error 209\r\n"));
}

// --- The built store against the texts it was built from ---

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits at any white space, so the line breaks, tabs and indentation that the layout changes make
// no difference to the comparison.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST_F(TextModuleTest, EveryWordOfEveryTextReachesTheScreenInOrder) {
  const std::string store = VOSK_TEXT_STORE;
  // The store is not in the current directory, so it is found beside the program: only the
  // directory part of this path matters.
  fake::SetSelfPath(store.substr(0, store.rfind('/') + 1) + "vosk11d");
  TextStoreInit();
  // The largest module, paper 83, in whole 16-byte units.
  EXPECT_TRUE(fake::LocalScreen().ends_with(
      "Checking for EMS(34768 bytes required!) -OK!"))
      << Printable(fake::LocalScreen());

  const std::string color = "\033[1;36m";
  const std::string page_start = kPageStart + color;
  // Set in the first round, as the foreword is module 0, and then compared with each paper's size.
  std::size_t foreword_size = 0;
  for (int module = 0; module < kTextStoreModules; ++module) {
    char name[32];
    if (module == kForewordModule)
      std::snprintf(name, sizeof name, "foreword.txt");
    else
      std::snprintf(name, sizeof name, "federalist-%02d.txt", module);
    const std::string source =
        ReadWhole(std::string(VOSK_DATA_DIR) + "/" + name);
    ASSERT_FALSE(source.empty()) << name;
    if (module == kForewordModule)
      foreword_size = source.size();
    else
      EXPECT_LT(foreword_size, source.size()) << name;

    // One key is used per page, so this is enough for 40 pages.
    fake::TypeKeys(std::string(40, ' '));
    // The local screen keeps growing, so the module's own output is what follows this offset.
    const std::size_t start = fake::LocalScreen().size();
    ShowTextModule(module, 0, 0, color);
    const std::string shown = fake::LocalScreen().substr(start);

    ASSERT_TRUE(shown.starts_with(page_start)) << name;
    std::string words_shown;
    std::size_t page_count = 0;
    // Kept from page to page, so that a blank row ending one page and another starting the next
    // also count as a run.
    bool previous_blank = false;
    for (std::size_t at = 0; at < shown.size();) {
      ASSERT_EQ(shown.compare(at, page_start.size(), page_start), 0) << name;
      at += page_start.size();
      // A page runs up to the next page start; when there is none it is the last page, which must
      // end with the any-key prompt instead of the quit prompt.
      std::size_t end = shown.find(page_start, at);
      const bool last = end == std::string::npos;
      if (last) end = shown.size();
      std::string page = shown.substr(at, end - at);
      const std::string& prompt = last ? kAnyKeyPrompt : kQuitPrompt;
      ASSERT_TRUE(page.ends_with(prompt)) << name << " page " << page_count;
      // The prompt begins with its own CR LF, so what is left ends with the page's last line,
      // without a line end.
      page.resize(page.size() - prompt.size());

      std::size_t rows = 0;
      // Left by the break below: the last row has no CR LF after it but must still be counted and
      // checked.
      for (std::size_t line_start = 0;;) {
        const std::size_t line_end = page.find("\r\n", line_start);
        const std::string line = page.substr(
            line_start, line_end == std::string::npos ? std::string::npos
                                                      : line_end - line_start);
        ++rows;
        EXPECT_LE(line.size(), 79u) << name << ": " << line;
        EXPECT_EQ(line.find_first_of("\033\r\n"), std::string::npos) << name;
        // A run of blank rows in the source is one blank row on the screen.
        EXPECT_FALSE(line.empty() && previous_blank)
            << name << " page " << page_count << " row " << rows;
        previous_blank = line.empty();
        if (line_end == std::string::npos) break;
        line_start = line_end + 2;
      }
      // The prompt takes the row after the text.
      EXPECT_LE(rows + 1, 24u) << name << " page " << page_count;
      // Without the line feed, the last word of this page would join the first word of the next.
      words_shown += page + "\n";
      ++page_count;
      at = end;
    }
    EXPECT_EQ(Words(words_shown), Words(source)) << name;
  }
}

}  // namespace
