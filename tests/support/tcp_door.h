// SPDX-License-Identifier: MIT
#pragma once
// One caller's visit to the built door over the FOSSIL driver's TCP line, as
// a BBS node starts it: a node directory holding the door, its text store
// and a DOOR.SYS for COM1; the keyword DOOR; FOSSIL_COM1 mapped to a
// loopback listener that the test holds. The test is the caller: it accepts
// the door's call, reads what the door sends and answers the prompts by a
// list of rules. The sysop has a terminal of the door's own; the door's
// standard output and error (the local screen from the banner on) go to a
// pipe that the test drains as it goes.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"

/// The answer to a prompt: every time marker comes again on the caller's
/// line, the next of keys is typed (the last one again once they run out).
struct PromptRule {
  std::string marker;
  std::vector<std::string> keys;
};

// Markers of the screens a caller goes through.
inline constexpr std::string_view kAnsiQuestionMarker =
    " respective colors (ANSI?) [Y/n] ";
inline constexpr std::string_view kColorPromptMarker =
    "\033[1;37mYour Choice \033[1;34m\020\033[18;41H";
inline constexpr std::string_view kMainMenuMarker =
    "\033[19;34HYour Choice \033[1;34m";
inline constexpr std::string_view kGroupPromptMarker =
    " Any Other Key To Main Menu\033[1;34m]";
inline constexpr std::string_view kQuitPromptMarker =
    "[Q to Quit or Any Other Key To Continue]";
inline constexpr std::string_view kAnyKeyPromptMarker = "<Any Key To Continue>";
inline constexpr std::string_view kFarewellMarker =
    "\033[12;20HQuorvane * Federalist Papers";

/// What the local screen ends with after a hang-up, and after the orderly
/// release of the port.
inline constexpr std::string_view kHangUpBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil driver de-initialized.\r\n";
inline constexpr std::string_view kDeinitBlock =
    "\r\n\r\n\364 Corvel v2.1\r\n\365 Fossil Driver de-initialized.\r\n";

/// The rules of a visit that reads paper 13 (group D, letter C) to its end
/// and leaves with X.
std::vector<PromptRule> ReadPaperThirteenRules();

/// door!.inf as the door writes it from TcpDoor's DOOR.SYS.
inline constexpr std::string_view kTcpDoorInfo = "Jane Doe\r\n1\r\n38400\r\n";

class TcpDoor {
 public:
  using Clock = std::chrono::steady_clock;

  /// Installs the door into a new node directory.
  TcpDoor();
  ~TcpDoor();
  TcpDoor(const TcpDoor&) = delete;
  TcpDoor& operator=(const TcpDoor&) = delete;

  /// Starts the door and accepts its call; false when it never called.
  /// environment: further changes, as ChildOptions has them.
  bool Start(const std::vector<std::string>& environment = {});

  /// Follows these rules from now on, on every read.
  void Answer(std::vector<PromptRule> rules) { rules_ = std::move(rules); }

  /// Reads what the caller's line (at most at_most bytes of it) and the
  /// local pipe hold, waiting up to timeout_ms for something; answers the
  /// prompts that have come. False when the caller's line has ended (or was
  /// hung up).
  bool Pump(int timeout_ms, std::size_t at_most = 8192);
  /// Pumps until marker has come on the caller's line after where the last
  /// such wait found its marker; false when it does not within the time.
  bool ReadUntil(std::string_view marker, int timeout_ms = 5000);
  /// Pumps until at least size bytes have come; false when they do not.
  bool ReadAtLeast(std::size_t size, int timeout_ms = 5000);

  void Type(std::string_view keys);
  /// The caller drops the line: reset ends the connection with a reset, as
  /// a line that drops does, rather than in order. Notes the time.
  void HangUp(bool reset = true);

  /// The exit code, or -1 when the door is still running after timeout_ms.
  /// Notes the time it ended.
  int Wait(int timeout_ms = 5000);
  bool Running();

  /// What the caller received so far.
  const std::string& Received() const { return received_; }
  /// Everything the door wrote on its standard output and error; complete
  /// once it has ended.
  const std::string& LocalOutput();
  /// What the door wrote on the sysop's terminal (before the banner).
  const std::string& SysopScreen() const { return child_->Output(); }
  /// Empty when the sysop's terminal has line editing, echo and signals as
  /// before the door ran, otherwise what is wrong with it.
  std::string SysopTerminalProblem() const;
  /// Empty when the node directory holds exactly the door, its store,
  /// DOOR.SYS and door!.inf, all as they should be; otherwise what is wrong.
  std::string NodeFilesProblem() const;

  /// From HangUp to the door's end; a negative duration when either has not
  /// happened.
  std::chrono::milliseconds EndedAfterHangUp() const;

  const TempDir& node() const { return node_; }
  int pid() const { return child_ ? child_->pid() : -1; }
  /// The descriptors a poll over many doors waits on.
  int caller_fd() const { return caller_; }
  int local_fd() const { return local_.read; }

 private:
  void AnswerPrompts();

  TempDir node_;
  std::string door_;
  Pipe local_;
  std::optional<Child> child_;
  int caller_ = -1;
  int console_ = -1;
  std::string received_;
  std::size_t mark_ = 0;
  std::string local_output_;
  std::vector<PromptRule> rules_;
  std::vector<std::size_t> rule_scanned_;
  std::vector<std::size_t> rule_used_;
  std::optional<Clock::time_point> hung_up_;
  std::optional<Clock::time_point> ended_;
};

/// Runs the doors side by side until every one has ended or timeout_ms has
/// passed: waits for any of them to have something, then calls step for
/// each door that has not ended yet, which pumps it and may act.
void RunSideBySide(const std::vector<TcpDoor*>& doors, int timeout_ms,
                   const std::function<void(std::size_t)>& step);

/// The bytes of the text store beside the built door.
const std::string& BuiltTextStore();
