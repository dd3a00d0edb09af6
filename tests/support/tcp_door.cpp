// SPDX-License-Identifier: MIT
#include "tests/support/tcp_door.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/loopback_listener.h"
#include "tests/support/printable.h"

namespace {

// DOOR.SYS as a BBS writes it for COM1 at 38400: the lines the door reads
// (1 the port, 5 the rate, 10 the name) and the ones it passes over.
constexpr std::string_view kDoorSys =
    "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJane Doe\r\n"
    "Anytown, USA\r\n555-555-1212\r\n";

}  // namespace

// Keys are used up in turn, one for each showing of the marker: the main menu first gets D (papers
// 11-15), where C picks the third, and on its return gets X to leave.
std::vector<PromptRule> ReadPaperThirteenRules() {
  return {
      {std::string(kAnsiQuestionMarker), {"Y"}},
      {std::string(kColorPromptMarker), {"A"}},
      {std::string(kMainMenuMarker), {"D", "X"}},
      {std::string(kGroupPromptMarker), {"C"}},
      {std::string(kQuitPromptMarker), {" "}},
      {std::string(kAnyKeyPromptMarker), {" "}},
  };
}

const std::string& BuiltTextStore() {
  // The static is filled on the first call and shared afterwards; a file that cannot be opened
  // gives an empty string.
  static const std::string store = [] {
    const auto path =
        std::filesystem::path(VOSK_BINARY).parent_path() / "vosk11d.ovr";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  return store;
}

TcpDoor::TcpDoor() {
  door_ = InstallDoor(VOSK_BINARY, node_);
  node_.Write("DOOR.SYS", kDoorSys);
}

TcpDoor::~TcpDoor() {
  for (const int fd : {caller_, console_})
    if (fd >= 0) ::close(fd);
}

// The listener lives only for this call, so one connection is taken and a later call to the port
// finds nobody. The accepted descriptor outlives it in caller_.
bool TcpDoor::Start(const std::vector<std::string>& environment) {
  LoopbackListener listener;
  ChildOptions options;
  options.directory = node_.path();
  WithoutPortMap(&options);
  options.environment.push_back("LANG");
  options.environment.push_back("LC_ALL=C");
  options.environment.push_back("FOSSIL_COM1=" + listener.Line());
  for (const std::string& change : environment)
    options.environment.push_back(change);
  options.descriptors = {{1, local_.write}, {2, local_.write}};
  child_.emplace(Child::Spawn({door_, "DOOR"}, options));
  // With the parent's write end gone, the pipe reports its end once the door's side has closed
  // too.
  local_.CloseWrite();
  ::fcntl(local_.read, F_SETFL, O_NONBLOCK);
  console_ = child_->OpenChildTerminal();

  caller_ = listener.Accept(5000);
  return caller_ >= 0;
}

// One round of reading from both the caller's line and the local screen. A timeout still returns
// true while the line is open; false means the line is closed. at_most limits the caller's bytes
// alone.
bool TcpDoor::Pump(int timeout_ms, std::size_t at_most) {
  // poll skips a descriptor of -1 and leaves its revents at 0, so a closed side needs no special
  // case.
  pollfd fds[2] = {{caller_, POLLIN, 0}, {local_.read, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0) return caller_ >= 0;
  char buffer[8192];
  if (local_.read >= 0 && fds[1].revents != 0) {
    const ssize_t got = ::read(local_.read, buffer, sizeof buffer);
    if (got > 0) local_output_.append(buffer, static_cast<std::size_t>(got));
    // Zero is the end of the pipe; -1, as when nothing is waiting, leaves it open.
    if (got == 0) local_.CloseRead();
  }
  if (caller_ < 0 || fds[0].revents == 0) return caller_ >= 0;
  // At least one byte is asked for, since a read of size 0 returns 0 and would pass for a closed
  // line.
  const ssize_t got =
      ::read(caller_, buffer,
             std::min(sizeof buffer, std::max<std::size_t>(at_most, 1)));
  if (got <= 0) {
    // The door has closed the line: nothing more will come.
    ::close(caller_);
    caller_ = -1;
    return false;
  }
  received_.append(buffer, static_cast<std::size_t>(got));
  AnswerPrompts();
  return true;
}

// Searches the whole of received_ from each rule's own position, not just the newest bytes, so a
// marker split over two reads is still found.
void TcpDoor::AnswerPrompts() {
  rule_scanned_.resize(rules_.size(), 0);
  rule_used_.resize(rules_.size(), 0);
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const PromptRule& rule = rules_[i];
    for (;;) {
      const std::size_t at = received_.find(rule.marker, rule_scanned_[i]);
      if (at == std::string::npos) break;
      // Moving past the match means one showing is answered once.
      rule_scanned_[i] = at + rule.marker.size();
      if (rule.keys.empty()) continue;
      // The last key repeats when the list runs out: with D and X, showings 1, 2 and 3 get D, X
      // and X.
      Type(rule.keys[std::min(rule_used_[i]++, rule.keys.size() - 1)]);
    }
  }
}

// Looks at what has already come before checking the time, so a marker in hand is found even with
// a timeout of 0. mark_ moves just past a match and stays put on failure, so successive calls find
// markers in order.
bool TcpDoor::ReadUntil(std::string_view marker, int timeout_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const std::size_t at = received_.find(marker, mark_);
    if (at != std::string::npos) {
      mark_ = at + marker.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - Clock::now())
                          .count();
    // A Pump that returns false added nothing to received_, so no last search is needed.
    if (left <= 0 || !Pump(static_cast<int>(left))) return false;
  }
}

// Counts everything received since the start, not since the last marker.
bool TcpDoor::ReadAtLeast(std::size_t size, int timeout_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (received_.size() < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - Clock::now())
                          .count();
    if (left <= 0 || !Pump(static_cast<int>(left))) return false;
  }
  return true;
}

void TcpDoor::Type(std::string_view keys) {
  if (caller_ < 0) return;
  // The door may be gone already; a write to a closed peer is no failure.
  while (!keys.empty()) {
    // MSG_NOSIGNAL turns the SIGPIPE of a closed peer into an error return; the loop sends the
    // rest after a partial send.
    const ssize_t put = ::send(caller_, keys.data(), keys.size(), MSG_NOSIGNAL);
    if (put <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(put));
  }
}

void TcpDoor::HangUp(bool reset) {
  if (caller_ < 0) return;
  if (reset) {
    // Lingering for zero seconds makes close drop unsent data and reset the connection instead of
    // ending it in order.
    const linger abort{1, 0};
    ::setsockopt(caller_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  ::close(caller_);
  caller_ = -1;
  // Set only for the test's own hang-up, not when the door closes the line.
  hung_up_ = Clock::now();
}

bool TcpDoor::Running() {
  if (!child_) return false;
  const bool running = child_->Running();
  // This is when the end was first noticed, so its precision depends on how often Running is
  // called.
  if (!running && !ended_) ended_ = Clock::now();
  return running;
}

// Needs an earlier Start, as child_ is used unchecked below.
int TcpDoor::Wait(int timeout_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Running()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - Clock::now())
                          .count();
    if (left <= 0) break;
    // Short slices notice the door's end within about 5 ms, and reading on keeps it from blocking
    // on a full pipe.
    Pump(static_cast<int>(std::min<long long>(left, 5)));
  }
  const int code = child_->Wait(0);  // kills a door still running
  if (!ended_) ended_ = Clock::now();
  return code;
}

const std::string& TcpDoor::LocalOutput() {
  while (local_.read >= 0) {
    pollfd p{local_.read, POLLIN, 0};
    // A running door gives just what is waiting; an ended one gets up to 500 ms for the rest and
    // the pipe's end.
    if (::poll(&p, 1, Running() ? 0 : 500) <= 0) break;
    char buffer[8192];
    const ssize_t got = ::read(local_.read, buffer, sizeof buffer);
    if (got <= 0) {
      local_.CloseRead();
      break;
    }
    local_output_.append(buffer, static_cast<std::size_t>(got));
  }
  return local_output_;
}

std::string TcpDoor::SysopTerminalProblem() const {
  termios now;
  if (console_ < 0 || ::tcgetattr(console_, &now) != 0)
    return "the sysop's terminal cannot be looked at";
  // Line editing, echo, signal keys and CR-to-LF must all be on; one missing counts as raw.
  if ((now.c_lflag & (ICANON | ECHO | ISIG)) != (ICANON | ECHO | ISIG) ||
      (now.c_iflag & ICRNL) == 0)
    return "the sysop's terminal was left in raw mode";
  return {};
}

std::string TcpDoor::NodeFilesProblem() const {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(node_.path().c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(dir);
  }
  const std::set<std::string> expected = {"vosk11d", "vosk11d.ovr", "DOOR.SYS",
                                          "door!.inf"};
  // Comparing whole sets catches a stray file as well as a missing one.
  if (names != expected) {
    std::string listing;
    for (const std::string& name : names) listing += " " + name;
    return "the node directory holds" + listing;
  }
  if (node_.Read("DOOR.SYS") != kDoorSys) return "DOOR.SYS changed";
  if (node_.Read("door!.inf") != kTcpDoorInfo)
    return "door!.inf holds " + Printable(node_.Read("door!.inf"));
  if (node_.Read("vosk11d.ovr") != BuiltTextStore())
    return "the text store changed";
  return {};
}

std::chrono::milliseconds TcpDoor::EndedAfterHangUp() const {
  // -1 stands for a hang-up or an end not yet seen.
  if (!hung_up_ || !ended_) return std::chrono::milliseconds(-1);
  return std::chrono::duration_cast<std::chrono::milliseconds>(*ended_ -
                                                               *hung_up_);
}

void RunSideBySide(const std::vector<TcpDoor*>& doors, int timeout_ms,
                   const std::function<void(std::size_t)>& step) {
  const auto until =
      TcpDoor::Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Rebuilt each round, because descriptors close along the way.
    std::vector<pollfd> fds;
    bool running = false;
    for (TcpDoor* door : doors) {
      if (door->caller_fd() >= 0) fds.push_back({door->caller_fd(), POLLIN, 0});
      if (door->local_fd() >= 0) fds.push_back({door->local_fd(), POLLIN, 0});
      // Once one door is found running, the later ones are not asked here; the loop below asks
      // them.
      running = running || door->Running();
    }
    // Returns alike when all have ended and when time is up; doors still running are left so.
    if (!running || TcpDoor::Clock::now() > until) return;
    ::poll(fds.data(), fds.size(), 5);
    // The poll above reads nothing, so step has to do the reading, or waiting data makes the loop
    // spin.
    for (std::size_t i = 0; i < doors.size(); ++i)
      if (doors[i]->Running()) step(i);
  }
}
