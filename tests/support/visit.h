// SPDX-License-Identifier: MIT
#pragma once
// The end-to-end harness: the built door started as a BBS starts it, and a
// visit to it in which the test is the caller. Every start of the door in
// the tests goes through StartDoor, so a BBS's way of starting a door (its
// signals, its environment, its descriptors) is written down once.
//
// A Visit is one caller on one kind of line: a node directory holding the
// door, its text store and a DOOR.SYS for COM1; the keyword DOOR (on a
// door32 line DR32, with a BBS's DOOR32.SYS beside it); FOSSIL_COM1 mapped
// to the line, whose far end the test holds. The test reads what the
// door sends and answers the prompts by a list of rules or by hand. The
// sysop has a terminal of the door's own, and the door's standard output and
// error (the local screen from the banner on) go to a pipe that the test
// drains as it goes; on a stdio line the caller's terminal is all the door
// has.

#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/loopback_listener.h"

struct Door32Fixture;

/// Starts the door at program (an installed copy) as a BBS starts it: a
/// session of its own, every signal at its default, none of this machine's
/// port map (FOSSIL_COM<n>) in its environment; then options as given.
Child StartDoor(const std::string& program,
                const std::vector<std::string>& arguments,
                ChildOptions options = {});

/// Removes every FOSSIL_COM<n> from a child's environment, and points
/// VOSK11D_CONF at an empty settings file, so that no port map of the
/// machine running the tests reaches a door it starts.
void WithoutPortMap(ChildOptions* options);

/// A node directory with the built door and its text store installed, as a
/// sysop sets one up.
class DoorNode : public TempDir {
 public:
  DoorNode();
  /// The installed program.
  const std::string& door() const { return door_; }
  /// StartDoor on the installed program, in this directory unless options
  /// name another.
  Child Start(const std::vector<std::string>& arguments,
              ChildOptions options = {}) const;

 private:
  std::string door_;
};

/// The bytes of the text store beside the built door.
const std::string& BuiltTextStore();

/// The kinds of line a BBS hands the door its caller over, as FOSSIL_COM1
/// maps them: a TCP connection the door opens, a pseudo-terminal it opens
/// by name, standard input and output on the caller's terminal, an
/// inherited socket (plain and carrying raw telnet), a Unix-domain socket
/// the door connects to; and door32, which takes the line DOOR32.SYS names
/// (the keyword DR32): Synchronet's socket, or Mystic's handle 0, standard
/// input and output on the caller's terminal.
enum class Line {
  kTcp,
  kPty,
  kStdio,
  kFd,
  kFdTelnet,
  kUnix,
  kDoor32Socket,
  kDoor32Stdio
};
inline constexpr Line kEveryLine[] = {
    Line::kTcp,      Line::kPty,  Line::kStdio,        Line::kFd,
    Line::kFdTelnet, Line::kUnix, Line::kDoor32Socket, Line::kDoor32Stdio};
/// A name for test names: tcp, pty, stdio, fd, fd_telnet, unix,
/// door32_socket, door32_stdio.
const char* LineName(Line line);
/// True for a line on standard input and output: the door's terminal is
/// the caller's, and there is no local copy.
bool OnStdio(Line line);

/// DOOR.SYS as a small BBS writes it for COM1 at 38400: the lines the door
/// reads (1 the port, 5 the rate, 10 the name) and a few it passes over.
inline constexpr std::string_view kShortDoorSys =
    "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJane Doe\r\n"
    "Anytown, USA\r\n555-555-1212\r\n";
/// DOOR.SYS as Synchronet writes it for a native door: 52 lines, LF only.
std::string SynchronetDoorSys();
/// door!.inf as the door writes it from either.
inline constexpr std::string_view kVisitDoorInfo = "Jane Doe\r\n1\r\n38400\r\n";

/// The answer to a prompt: every time marker comes again on the caller's
/// line, the next of keys is typed (the last one again once they run out).
struct PromptRule {
  std::string marker;
  std::vector<std::string> keys;
};

/// The lines of a sysop log file's text, each without its time and process
/// number.
std::vector<std::string> SysopLogLines(const std::string& text);

/// What fd (a caller's end of a line) gives until marker has come, the
/// line has ended or timeout_ms has passed.
std::string ReadUntilMarker(int fd, std::string_view marker,
                            int timeout_ms = 10000);

/// The rules of a visit that reads paper 13 (group D, letter C) to its end
/// and leaves with X.
std::vector<PromptRule> ReadPaperThirteenRules();

class Visit {
 public:
  using Clock = std::chrono::steady_clock;

  /// Installs the door into a new node directory, with kShortDoorSys.
  explicit Visit(Line line = Line::kTcp);
  ~Visit();
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  /// The BBS's drop file in place of kShortDoorSys; before Start.
  void WriteDoorSys(std::string_view bytes);
  /// What this BBS does beyond the line when it starts the door (its
  /// console as standard input, a process group of its own): applied to
  /// the door's options last; before Start.
  void StartWith(std::function<void(ChildOptions*)> change) {
    start_with_ = std::move(change);
  }

  /// Starts the door and, on a line the door calls out on, accepts its
  /// call; false when it never called. environment: further changes, as
  /// ChildOptions has them; before_exec: as ChildOptions has it.
  bool Start(const std::vector<std::string>& environment = {},
             std::function<bool()> before_exec = {});
  /// Starts the door on a TCP or Unix line where nobody answers.
  void StartWithNobodyListening();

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
  /// Pumps until the caller's line ends or stays quiet for quiet_ms.
  void ReadRest(int quiet_ms = 100);

  /// The caller's keys; nothing when the line is gone.
  void Type(std::string_view keys);
  /// The caller drops the line: reset ends a TCP connection with a reset,
  /// as a line that drops does, rather than in order. Notes the time.
  void HangUp(bool reset = true);

  /// The exit code, or -1 when the door is still running after timeout_ms
  /// (it is then killed). Notes the time it ended.
  int Wait(int timeout_ms = 5000);
  bool Running();

  /// What the caller received so far.
  const std::string& Received() const { return received_; }
  /// Everything the door wrote on its standard output and error; complete
  /// once it has ended. Empty on a stdio line.
  const std::string& LocalOutput();
  /// What the door wrote on the sysop's terminal (before the banner).
  const std::string& SysopScreen() const { return child_->Output(); }
  /// Empty when the terminals the door used are as before it ran: the
  /// sysop's with line editing, echo and signals on, the caller's pty
  /// (while it is still there) with the settings it had; otherwise what is
  /// wrong.
  std::string TerminalsProblem() const;
  /// Empty when the node directory holds exactly the door, its store,
  /// DOOR.SYS and door!.inf, all as they should be; otherwise what is wrong.
  std::string NodeFilesProblem() const;

  /// From HangUp to the door's end; a negative duration when either has not
  /// happened.
  std::chrono::milliseconds EndedAfterHangUp() const;

  Line line() const { return line_; }
  const DoorNode& node() const { return node_; }
  int pid() const { return child_ ? child_->pid() : -1; }
  /// The descriptors a poll over many doors waits on.
  int caller_fd() const { return caller_; }
  int local_fd() const { return local_.read; }
  /// The door's own terminal as the test sees it (-1 on a stdio line).
  int sysop_terminal() const { return console_; }

 private:
  // The line's far end for the test and what FOSSIL_COM1 maps for the door.
  std::string OpenLine(ChildOptions* options);
  // DOOR32.SYS as the BBS of a door32 line writes it; nullptr for the
  // others.
  const Door32Fixture* Door32() const;
  void AnswerPrompts();

  Line line_;
  bool listening_ = true;
  DoorNode node_;
  std::string door_sys_;
  Pipe local_;
  std::optional<Child> child_;
  std::optional<LoopbackListener> tcp_;
  std::optional<UnixListener> unix_;
  int caller_ = -1;
  int caller_pty_ = -1;  // the door's end of a pty or stdio line
  termios caller_pty_before_{};
  int door_end_ = -1;  // an inherited socket's door end, until the start
  int console_ = -1;
  std::string received_;
  std::size_t mark_ = 0;
  std::string local_output_;
  std::function<void(ChildOptions*)> start_with_;
  std::vector<PromptRule> rules_;
  std::vector<std::size_t> rule_scanned_;
  std::vector<std::size_t> rule_used_;
  std::optional<Clock::time_point> hung_up_;
  std::optional<Clock::time_point> ended_;
};

/// Runs the visits side by side until every door has ended or timeout_ms
/// has passed: waits for any of them to have something, then calls step for
/// each door that has not ended yet, which pumps it and may act.
void RunSideBySide(const std::vector<Visit*>& visits, int timeout_ms,
                   const std::function<void(std::size_t)>& step);
