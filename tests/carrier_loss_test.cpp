// SPDX-License-Identifier: MIT
// The caller's line dropping at any point of a visit over the FOSSIL
// driver's TCP line: the banner, the colour screen, the menus, a group
// menu, a paper and its prompts, the farewell.

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

using std::chrono::milliseconds;

// The door tests the carrier before every byte it sends and once a second
// while it waits for a key (every hundredth poll of 10 ms): a drop is seen
// within a second, and a little more for the scheduler.
constexpr milliseconds kHangUpSeen{1300};

constexpr int kDrops = 24;

// The bytes a caller receives from the start of the visit up to the main
// menu that follows the paper: the whole visit but the farewell.
std::size_t VisitLength() {
  Visit door;
  std::vector<PromptRule> rules = ReadPaperThirteenRules();
  for (PromptRule& rule : rules)
    if (rule.marker == kMainMenuMarker) rule.keys = {"D", ""};
  door.Answer(rules);
  if (!door.Start()) return 0;
  if (!door.ReadUntil(kMainMenuMarker) ||
      !door.ReadUntil(kAnyKeyPromptMarker) || !door.ReadUntil(kMainMenuMarker))
    return 0;
  const std::size_t length = door.Received().size();
  door.HangUp();
  door.Wait();
  return length;
}

TEST(CarrierLossTest, ADropAfterAnyNumberOfBytesEndsTheVisitThroughHangUpExit) {
  const std::size_t length = VisitLength();
  ASSERT_GT(length, 5000u);

  struct Run {
    std::size_t drop_at;
    std::unique_ptr<Visit> door;
  };
  std::vector<Run> runs;
  for (int k = 0; k < kDrops; ++k) {
    Run run{length * k / kDrops, std::make_unique<Visit>()};
    run.door->Answer(ReadPaperThirteenRules());
    ASSERT_TRUE(run.door->Start()) << "drop at " << run.drop_at;
    runs.push_back(std::move(run));
  }

  // All visits side by side; each caller drops once it has its bytes.
  std::vector<Visit*> doors;
  for (Run& run : runs) doors.push_back(run.door.get());
  RunSideBySide(doors, 20000, [&runs](std::size_t i) {
    Visit& door = *runs[i].door;
    if (door.caller_fd() < 0) return;
    if (door.Received().size() < runs[i].drop_at)
      door.Pump(0, runs[i].drop_at - door.Received().size());
    // Every other one with a reset, the others in order.
    if (door.Received().size() >= runs[i].drop_at) door.HangUp(i % 2 == 0);
  });

  for (Run& run : runs) {
    Visit& door = *run.door;
    SCOPED_TRACE("dropped after " + std::to_string(run.drop_at) + " of " +
                 std::to_string(length) + " bytes");
    EXPECT_EQ(door.Wait(0), 1);
    EXPECT_GE(door.EndedAfterHangUp().count(), 0);
    EXPECT_LE(door.EndedAfterHangUp().count(), kHangUpSeen.count());
    EXPECT_EQ(PrintableTail(door.LocalOutput(), kHangUpBlock.size()),
              Printable(kHangUpBlock));
    EXPECT_EQ(door.TerminalsProblem(), "");
    EXPECT_EQ(door.NodeFilesProblem(), "");
  }
}

TEST(CarrierLossTest, ADropDuringTheFarewellEndsWithTheFarewellOrAHangUp) {
  Visit door;
  door.Answer(ReadPaperThirteenRules());
  ASSERT_TRUE(door.Start());
  ASSERT_TRUE(door.ReadUntil(kFarewellMarker)) << Printable(door.Received());
  door.HangUp();
  // The farewell is on the line already; the door waits its 3 seconds and
  // then either releases the port in order or finds the line gone.
  const int code = door.Wait(6000);
  EXPECT_LE(door.EndedAfterHangUp().count(), 3000 + kHangUpSeen.count());
  const std::string local = door.LocalOutput();
  if (code == 0) {
    EXPECT_NE(local.find(kPortReleasedBlock), std::string::npos)
        << Printable(local);
  } else {
    EXPECT_EQ(code, 1);
    EXPECT_EQ(PrintableTail(local, kHangUpBlock.size()),
              Printable(kHangUpBlock));
  }
  EXPECT_EQ(door.TerminalsProblem(), "");
  EXPECT_EQ(door.NodeFilesProblem(), "");
}

TEST(CarrierLossTest, TheEndLineIsWrittenBeforeABbsKillsTheDoor) {
  // A BBS that closes the caller's socket and kills the door a tenth of a
  // second later: the door has not yet reached its next once-a-second
  // carrier test at a prompt, nor its release, but the log has the end.
  struct Moment {
    const char* where;
    const char* key;  // typed there, so that a screen starts coming
  };
  const Moment moments[] = {{"main menu's prompt", nullptr}, {"foreword", "A"}};
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.where);
    TempDir logs;
    Visit door;
    std::vector<PromptRule> rules = ReadPaperThirteenRules();
    for (PromptRule& rule : rules)
      if (rule.marker == kMainMenuMarker) rule.keys.clear();
    door.Answer(rules);
    ASSERT_TRUE(door.Start({"VOSK11D_LOG=" + logs.File("sysop.log")}));
    ASSERT_TRUE(door.ReadUntil(kMainMenuMarker)) << Printable(door.Received());
    door.ReadRest();
    if (moment.key != nullptr) door.Type(moment.key);
    door.HangUp();
    std::this_thread::sleep_for(milliseconds(100));
    ::kill(door.pid(), SIGKILL);
    const int code = door.Wait(5000);
    // Mid-screen the door may have ended by itself within the tenth; at a
    // prompt it is still waiting for its carrier test.
    if (moment.key == nullptr) {
      EXPECT_EQ(code, 128 + SIGKILL);
    }
    const std::string log = logs.Read("sysop.log");
    EXPECT_NE(log.find("]: end: exit code 1: the caller hung up: COM1 lost "
                       "its carrier\n"),
              std::string::npos)
        << log;
  }
}

}  // namespace
