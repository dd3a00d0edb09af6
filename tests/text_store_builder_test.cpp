// SPDX-License-Identifier: MIT
// The text store builder refuses texts that would make a bad store, and
// never leaves half a store behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

class TextStoreBuilderTest : public ::testing::Test {
 protected:
  // A foreword and 85 papers, each paper longer than the foreword.
  void SetUp() override {
    directory_.Write("foreword.txt", "A short foreword.\n");
    for (int paper = 1; paper <= 85; ++paper)
      directory_.Write(PaperName(paper),
                       "FEDERALIST No. " + std::to_string(paper) +
                           "\n\nA paper that is longer than the foreword.\n");
  }

  static std::string PaperName(int paper) {
    return "paper-" + std::to_string(paper) + ".txt";
  }

  // Runs the builder on the directory's files; its exit code.
  int Build() {
    std::vector<std::string> arguments = {directory_.File("vosk11d.ovr"),
                                          directory_.File("foreword.txt")};
    for (int paper = 1; paper <= 85; ++paper)
      arguments.push_back(directory_.File(PaperName(paper)));
    Child builder =
        Child::Spawn(ProgramCommand(VOSK_BUILD_TEXT_STORE, arguments));
    return builder.Wait(10000);
  }

  TempDir directory_;
};

TEST_F(TextStoreBuilderTest, BuildsFromPlainTexts) {
  EXPECT_EQ(Build(), 0);
  EXPECT_TRUE(directory_.Exists("vosk11d.ovr"));
  EXPECT_FALSE(directory_.Exists("vosk11d.ovr.partial"));
}

TEST_F(TextStoreBuilderTest, RefusesWhatWouldMakeABadStore) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;  // empty: the file is removed
  };
  const Case cases[] = {
      {"an ANSI sequence in a paper", "paper-7.txt", "Text \033[2J here\n"},
      {"a control character in the foreword", "foreword.txt", "Fore\aword\n"},
      {"a foreword no smaller than a paper", "foreword.txt",
       std::string(5000, 'x') + "\n"},
      {"a missing paper", "paper-85.txt", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    directory_.Write("vosk11d.ovr", "the store of an earlier build");
    if (c.bytes.empty())
      ASSERT_EQ(std::remove(directory_.File(c.file).c_str()), 0);
    else
      directory_.Write(c.file, c.bytes);
    EXPECT_NE(Build(), 0) << c.name;
    EXPECT_EQ(directory_.Read("vosk11d.ovr"), "the store of an earlier build")
        << c.name;
  }
}

}  // namespace
