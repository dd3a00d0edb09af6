// SPDX-License-Identifier: MIT
#include "menus/main_menu.h"

#include <string>
#include <vector>

#include "doorio/door_console.h"
#include "menus/text_color.h"
#include "tests/support/door_fixture.h"
#include "tests/support/screens.h"
#include "texts/text_store.h"
#include "texts/text_store_format.h"

namespace {

using MainMenuTest = RemoteCallerTest;

TEST_F(MainMenuTest, DrawsTheTwentyEntriesThenPlacesTheCursorAfterThePrompt) {
  // One accepted key means one pass through the key loop, so the expected output has the cursor
  // placed exactly once after the drawing.
  fake::CallerSends("A");
  EXPECT_EQ(MainMenu(), 'A');
  EXPECT_EQ(Printable(fake::CallerReceived()),
            Printable(kMainMenu + kMainMenuKeyLoop));
}

TEST_F(MainMenuTest, KeysInEitherCaseAreStoredInUpperCase) {
  const std::string accepted = "ABCDEFGHIJKLMNOPQRSX";
  const std::string lower = "abcdefghijklmnopqrsx";
  for (const std::string* keys : {&accepted, &lower}) {
    // The same index is used in both strings, so the key sent from the lower-case one is checked
    // against its upper-case partner.
    for (std::size_t i = 0; i < keys->size(); ++i) {
      fake::Reset();
      fake::CallerSends(keys->substr(i, 1));
      EXPECT_EQ(MainMenu(), accepted[i]) << (*keys)[i];
    }
  }
}

TEST_F(MainMenuTest, RefusedKeysOnlyPutTheCursorBack) {
  // The length is given because the string holds a NUL, at which a plain literal would end; 16
  // counts every byte including that one.
  const std::string refused("TUVWYZtz09\r\033 \0\341\200", 16);
  fake::CallerSends(refused + "s");
  EXPECT_EQ(MainMenu(), 'S');
  std::string want = kMainMenu;
  // The loop runs once more than there are refused keys: 16 for those and one for the s that is
  // accepted, 17 cursor placements in all. Nothing is redrawn in between.
  for (std::size_t i = 0; i <= refused.size(); ++i) want += kMainMenuKeyLoop;
  EXPECT_EQ(Printable(fake::CallerReceived()), Printable(want));
}

TEST_F(MainMenuTest, AnExtendedKeyIsTwoReadsAndItsScanCodeMayBeALetter) {
  struct Case {
    char scan_code;  // 72 Up, 75 Left, 80 Down, 71 Home, 59 F1
    char want;
  };
  // An extended key arrives as NUL and then a scan code. The menu reads the two as separate keys:
  // NUL matches no entry, then 72 for Up is the letter H and chooses that entry. Hence two cursor
  // placements.
  for (const Case c :
       {Case{'H', 'H'}, Case{'K', 'K'}, Case{'P', 'P'}, Case{'G', 'G'}}) {
    fake::Reset();
    fake::CallerSends(std::string(1, '\0') + c.scan_code);
    EXPECT_EQ(MainMenu(), c.want);
    EXPECT_EQ(Printable(fake::CallerReceived()),
              Printable(kMainMenu + kMainMenuKeyLoop + kMainMenuKeyLoop));
  }
  fake::Reset();
  // The scan code of F1 is 59, a semicolon, which is refused like the NUL before it; the x that
  // follows is the first key to match.
  fake::CallerSends(std::string(1, '\0') + ";" + "x");  // F1, then x
  EXPECT_EQ(MainMenu(), 'X');
}

TEST_F(MainMenuTest, TheTextColourChangesNothing) {
  for (const char* color : {"", "\033[1;31m", "\033[1;34m", "\033[1;30m"}) {
    fake::Reset();
    TextColor = color;
    fake::CallerSends("b");
    MainMenu();
    EXPECT_EQ(Printable(fake::CallerReceived()),
              Printable(kMainMenu + kMainMenuKeyLoop));
  }
}

TEST_F(MainMenuTest, LocalModeShowsTheSameMenu) {
  // A fresh record drops the caller's port and speed that the fixture set, so only the local mode
  // flag is left to decide where the menu goes.
  DoorInfo = DoorInfoRecord{};
  DoorInfo.LocalMode = true;
  // The 9 is refused and the r accepted, which accounts for the two cursor placements below.
  fake::TypeKeys("9r");
  EXPECT_EQ(MainMenu(), 'R');
  EXPECT_TRUE(fake::FossilCalls().empty());
  EXPECT_EQ(Printable(fake::LocalScreen()),
            Printable(kMainMenu + kMainMenuKeyLoop + kMainMenuKeyLoop));
}

TEST_F(MainMenuTest, AnIdleCallerEndsTheMenuThroughTheHangUp) {
  // No key is sent, so the wait for one ends the program with code 1 and MainMenu never returns a
  // choice.
  EXPECT_EQ(EXIT_CODE_OF(MainMenu()), 1);
}

TEST_F(MainMenuTest, DispatchOfSClearsThenShowsTheColourScreen) {
  fake::CallerSends("g");
  MenuDispatch('S');
  // There are two clears: MenuDispatch sends one before it looks at the choice, and the colour
  // screen sends its own.
  const std::string want = "\033[2J\033[2J\033[4;19HPlease select";
  EXPECT_EQ(Printable(fake::CallerReceived().substr(0, want.size())),
            Printable(want));
  EXPECT_EQ(Printable(TextColor), Printable("\033[1;37m"));
}

TEST_F(MainMenuTest, DispatchOfXShowsTheFarewellAndEndsWithZero) {
  EXPECT_EQ(EXIT_CODE_OF(MenuDispatch('X')), 0);
  EXPECT_EQ(Printable(fake::CallerReceived()),
            Printable("\033[2J" + kFarewell));
}

TEST_F(MainMenuTest, AGroupKeyShowsItsMenuAndPromptAndAnyOtherKeyReturns) {
  struct Case {
    char choice;
    const char* first_entry;
  };
  const Case cases[] = {
      {'B', "\033[1;33m\r\n   A> FEDERALIST No. 1\033"},
      {'C', "\033[1;33m\r\n   A> FEDERALIST No. 6\033"},
      {'J', "\033[1;33m\r\n   A> FEDERALIST No. 41\033"},
      {'R', "\033[1;33m\r\n   A> FEDERALIST No. 81\033"},
  };
  for (const Case& c : cases) {
    for (const char key : {'F', 'z', '1', '\r', '\033', '\0', ' '}) {
      fake::Reset();
      // The A behind the first key would choose a paper if the prompt read a second key. It must
      // stay unread.
      fake::CallerSends(std::string(1, key) + "A");
      // Here -1 stands for a call that came back without ending the program, unlike the 0 that
      // choice X gives.
      EXPECT_EQ(EXIT_CODE_OF(MenuDispatch(c.choice)), -1);
      const std::string& got = fake::CallerReceived();
      // The 4 is the length of the clear sequence ESC[2J that comes before the first entry.
      EXPECT_EQ(Printable(got.substr(0, 4 + std::string(c.first_entry).size())),
                Printable("\033[2J" + std::string(c.first_entry)));
      // Exactly one key read, straight after the prompt, and nothing after it.
      ASSERT_GE(got.size(), kGroupPrompt.size());
      EXPECT_EQ(Printable(got.substr(got.size() - kGroupPrompt.size())),
                Printable(kGroupPrompt));
      // The search starts at 1 to pass over the dispatch's own clear at position 0. A paper would
      // bring a second clear, so finding none shows that no module was opened.
      EXPECT_EQ(got.find("\033[2J", 1), std::string::npos);
    }
  }
}

// Dispatch that shows a text module, from a store whose modules each say
// which one they are.
class MenuDispatchModuleTest : public DoorFileTest {
 protected:
  void SetUp() override {
    DoorFileTest::SetUp();
    std::vector<std::string> modules;
    // Module 0 is the foreword and module n is paper n. Each text names its own number, so the
    // output shows which module was chosen.
    for (int i = 0; i < kTextStoreModules; ++i)
      modules.push_back("Module " + std::to_string(i) + "\r\n");
    WriteFile("vosk11d.ovr", TextStoreEncode(modules));
    Fresh();
  }

  // A program just started on the store, with nothing sent yet.
  void Fresh() {
    fake::Reset();
    TextStoreReset();
    TextStoreInit();
    DoorInfo.Port = kRemotePort;
    DoorInfo.Baud = kRemoteBaud;
    TextColor = "\033[1;32m";
  }

  // A one-page module as ShowTextModule shows it, in the text colour.
  static std::string ModuleScreen(int module) {
    return "\033[2J\033[1;1H\033[1;32mModule " + std::to_string(module) +
           kAnyKeyPrompt;
  }
};

TEST_F(MenuDispatchModuleTest, AClearsThenShowsTheForewordAndReturnsAtOnce) {
  // The blank answers the any-key prompt at the end of the one page. The A must still be waiting
  // afterwards, which the read at the end of this test confirms.
  fake::CallerSends(" A");
  EXPECT_EQ(EXIT_CODE_OF(MenuDispatch('A')), -1);
  EXPECT_EQ(Printable(fake::CallerReceived()),
            Printable("\033[2J" + ModuleScreen(0)));
  EXPECT_EQ(DoorReadKey(kRemoteBaud, kRemotePort), 'A')
      << "a key too many was read";
}

TEST_F(MenuDispatchModuleTest, ALetterAtThePromptShowsThatPaperOfTheGroup) {
  struct Case {
    char choice;
    char key;
    int paper;
    const char* first_entry;
  };
  const Case cases[] = {
      {'B', 'A', 1, "   A> FEDERALIST No. 1\033"},
      {'C', 'b', 7, "   A> FEDERALIST No. 6\033"},
      {'C', 'B', 7, "   A> FEDERALIST No. 6\033"},
      {'L', 'd', 54, "   A> FEDERALIST No. 51\033"},
      {'R', 'E', 85, "   A> FEDERALIST No. 81\033"},
      {'R', 'e', 85, "   A> FEDERALIST No. 81\033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.choice) + c.key);
    Fresh();
    // The first key chooses the paper and the blank leaves its any-key prompt. For L and d the
    // group is 11, starting at paper 51, and D is the fourth letter, so 54 is shown.
    fake::CallerSends(std::string(1, c.key) + " ");
    EXPECT_EQ(EXIT_CODE_OF(MenuDispatch(c.choice)), -1);
    const std::string& got = fake::CallerReceived();
    const std::string start =
        "\033[2J\033[1;33m\r\n" + std::string(c.first_entry);
    EXPECT_EQ(Printable(got.substr(0, start.size())), Printable(start));
    // The group menu, its prompt, then the paper straight after the key.
    const std::string tail = kGroupPrompt + ModuleScreen(c.paper);
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(Printable(got.substr(got.size() - tail.size())), Printable(tail));
  }
}

}  // namespace
