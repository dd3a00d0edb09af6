// SPDX-License-Identifier: MIT
#include "tests/support/visit.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/door32_sys.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"

namespace {

using std::chrono::milliseconds;

// Milliseconds left until a deadline, cut down to whole ones: 0.7 ms left already gives 0, which
// the callers take as time over. A deadline in the past also gives 0 and not a negative number,
// because poll would take a negative timeout as waiting without end.
int LeftMs(Visit::Clock::time_point until) {
  const auto left =
      std::chrono::duration_cast<milliseconds>(until - Visit::Clock::now())
          .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A terminal as a BBS leaves it for the door: cooked, echo and signals on,
// LF sent as CR LF.
void MakeCooked(int fd) {
  // The present settings are read first because only the four flag words are set here; the control
  // characters and line speeds stay as the terminal had them.
  termios t;
  ::tcgetattr(fd, &t);
  t.c_iflag = ICRNL | IXON | ISTRIP;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE | ECHOK;
  // The character size is a field of several bits, so it is cleared before CS8 goes in; the other
  // control flags are kept.
  t.c_cflag = (t.c_cflag & ~CSIZE) | CS8 | CREAD;
  ::tcsetattr(fd, TCSANOW, &t);
}

// Compares field by field, since a memcmp of the whole struct could also trip over padding bytes.
// Line speeds are not compared.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Appends what fd holds to bytes; false at its end.
bool ReadInto(int fd, std::string* bytes, std::size_t at_most = 8192) {
  char buffer[8192];
  // One read at most, limited by both the buffer and at_most. A limit of 0 is raised to 1, because
  // a read of 0 bytes returns 0 and would look like the end of the line.
  const ssize_t got = ::read(
      fd, buffer, std::min(sizeof buffer, std::max<std::size_t>(at_most, 1)));
  if (got > 0) bytes->append(buffer, static_cast<std::size_t>(got));
  // EAGAIN on a non-blocking descriptor means nothing is there yet, so the line still counts as
  // open. Other errors count as its end, such as the EIO a Linux pty gives once its other side is
  // closed.
  return got > 0 || (got < 0 && errno == EAGAIN);
}

}  // namespace

// --- Starting the door ---

void WithoutPortMap(ChildOptions* options) {
  for (int com = 0; com <= 256; ++com)
    options->environment.push_back("FOSSIL_COM" + std::to_string(com));
  // This machine's settings file may map ports too: an empty one in its
  // place.
  options->environment.push_back("VOSK11D_CONF=/dev/null");
}

Child StartDoor(const std::string& program,
                const std::vector<std::string>& arguments,
                ChildOptions options) {
  // The port map's removal first, so that the options' own map stands.
  ChildOptions bbs = options;
  // The copy keeps all other options, but its environment is built anew in a fixed order: the
  // removals, the log setting, then the caller's own changes.
  bbs.environment.clear();
  WithoutPortMap(&bbs);
  // The sysop log of a test's door stays out of this machine's system log;
  // a test that reads the log names its own file.
  bbs.environment.push_back("VOSK11D_LOG=/dev/null");
  // Being last, these can replace what was set above: a FOSSIL_COM1 from Visit::Start outlives the
  // removal of that name, and a test's VOSK11D_LOG replaces /dev/null.
  bbs.environment.insert(bbs.environment.end(), options.environment.begin(),
                         options.environment.end());
  return Child::Spawn(ProgramCommand(program, arguments), bbs);
}

// The TempDir base is built before door_, so the directory already exists when the door is
// installed into it.
DoorNode::DoorNode() : door_(InstallDoor(VOSK_BINARY, *this)) {}

Child DoorNode::Start(const std::vector<std::string>& arguments,
                      ChildOptions options) const {
  if (options.directory.empty()) options.directory = path();
  return StartDoor(door_, arguments, std::move(options));
}

const std::string& BuiltTextStore() {
  // Read once, on the first call; later calls share the same string, so the returned reference
  // stays good between tests.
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

// --- The lines ---

const char* LineName(Line line) {
  // There is no default case, so a compiler can warn when a new kind of line has no name here. The
  // question mark is for a value outside the enumerators.
  switch (line) {
    case Line::kTcp:
      return "tcp";
    case Line::kPty:
      return "pty";
    case Line::kStdio:
      return "stdio";
    case Line::kFd:
      return "fd";
    case Line::kFdTelnet:
      return "fd_telnet";
    case Line::kUnix:
      return "unix";
    case Line::kDoor32Socket:
      return "door32_socket";
    case Line::kDoor32Stdio:
      return "door32_stdio";
  }
  return "?";
}

bool OnStdio(Line line) {
  return line == Line::kStdio || line == Line::kDoor32Stdio;
}

std::string SynchronetDoorSys() {
  static constexpr const char* kLines[] = {"COM1:",
                                           "38400",
                                           "8",
                                           "2",
                                           "38400",
                                           "Y",
                                           "Y",
                                           "Y",
                                           "Y",
                                           "Jane Doe",
                                           "Anytown, USA",
                                           "555-555-1212",
                                           "555-555-1212",
                                           "SECRET",
                                           "50",
                                           "12",
                                           "09/14/26",
                                           "3600",
                                           "60",
                                           "GR",
                                           "24",
                                           "N",
                                           "                          ",
                                           "0",
                                           "01/01/70",
                                           "7",
                                           "Z",
                                           "0",
                                           "0",
                                           "0",
                                           "0",
                                           "03/15/80",
                                           "/sbbs/node2/",
                                           "/sbbs/data/",
                                           "The Sysop",
                                           "Jane",
                                           "00:00",
                                           "Y",
                                           "N",
                                           "Y",
                                           "15",
                                           "0",
                                           "09/14/26",
                                           "14:05",
                                           "13:30",
                                           "100",
                                           "0",
                                           "0",
                                           "0",
                                           "",
                                           "0",
                                           "3"};
  // The door finds its fields by line number (1, 5 and 10), so a line added or lost above would
  // shift those after it; the count guards against that.
  static_assert(std::size(kLines) == 52);
  std::string door_sys;
  for (const char* line : kLines) door_sys += std::string(line) + "\n";
  return door_sys;
}

std::vector<std::string> SysopLogLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline is still taken. After a final newline start equals the text's
    // size, so no empty line is added at the end.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t after = line.find("]: ");
    // Cuts through the first "]: " only: "x[12]: a]: b" becomes "a]: b". A line without that mark
    // is kept whole.
    lines.push_back(after == std::string::npos ? line : line.substr(after + 3));
    start = end + 1;
  }
  return lines;
}

// Returns whatever has come in every case, so a caller that needs the marker has to look for it in
// the result. The search covers all bytes so far, which finds a marker split over two reads.
std::string ReadUntilMarker(int fd, std::string_view marker, int timeout_ms) {
  std::string received;
  const auto until = Visit::Clock::now() + milliseconds(timeout_ms);
  while (received.find(marker) == std::string::npos) {
    const int left = LeftMs(until);
    if (left == 0) break;
    pollfd in{fd, POLLIN, 0};
    // Sleeps at most 100 ms at a time; a timeout or an interrupted poll just goes back to the
    // deadline check.
    if (::poll(&in, 1, std::min(left, 100)) <= 0) continue;
    if (!ReadInto(fd, &received)) break;
  }
  return received;
}

// Only the main menu has two answers: D the first time it comes, X the second time and after. The
// other prompts get the same key each time.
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

// --- Visit ---

Visit::Visit(Line line) : line_(line) { WriteDoorSys(kShortDoorSys); }

// Descriptors closed earlier were set to -1 at that point, so none is closed twice; by now its
// number could belong to another open file.
Visit::~Visit() {
  for (const int fd : {caller_, caller_pty_, door_end_, console_})
    if (fd >= 0) ::close(fd);
}

void Visit::WriteDoorSys(std::string_view bytes) {
  // Kept so that NodeFilesProblem can tell whether the door changed the file.
  door_sys_ = bytes;
  node_.Write("DOOR.SYS", door_sys_);
}

const Door32Fixture* Visit::Door32() const {
  const char* bbs = line_ == Line::kDoor32Socket  ? "Synchronet socket"
                    : line_ == Line::kDoor32Stdio ? "Mystic"
                                                  : nullptr;
  // The null check comes first, because a string_view must not be compared with a null pointer on
  // the lines that have no fixture.
  for (const Door32Fixture& fixture : kDoor32Fixtures)
    if (bbs != nullptr && std::string_view(fixture.bbs) == bbs) return &fixture;
  return nullptr;
}

// Sets up the test's end before the door exists and returns the value for FOSSIL_COM1. Pty and
// socket pair lines have caller_ at once; TCP and Unix lines get only a listener here, and Start
// accepts the call later.
std::string Visit::OpenLine(ChildOptions* options) {
  switch (line_) {
    case Line::kTcp:
      tcp_.emplace();
      return tcp_->Line();
    case Line::kUnix:
      unix_.emplace();
      return unix_->Line();
    case Line::kPty:
    case Line::kStdio:
    case Line::kDoor32Stdio: {
      // caller_ is the master side and caller_pty_ the side the door uses. The test keeps the
      // latter open for the whole visit, so its settings can be read after the door has gone; for
      // the same reason the door's exit alone does not end the caller's line.
      char name[256];
      if (::openpty(&caller_, &caller_pty_, name, nullptr, nullptr) != 0)
        return "";
      ::fcntl(caller_, F_SETFD, FD_CLOEXEC);
      ::fcntl(caller_pty_, F_SETFD, FD_CLOEXEC);
      // Before the settings are saved on the next line, so that TerminalsProblem compares with the
      // cooked state the door was given.
      MakeCooked(caller_pty_);
      ::tcgetattr(caller_pty_, &caller_pty_before_);
      if (line_ == Line::kPty) return name;
      // The caller's pty is all the door has: its standard input, output
      // and error and its controlling terminal, as a BBS's forkpty leaves it.
      options->terminal = false;
      options->descriptors = {
          {0, caller_pty_}, {1, caller_pty_}, {2, caller_pty_}};
      // Runs in the child once its descriptors are in place, making descriptor 0 its controlling
      // terminal. This works only for a session leader without a terminal, hence terminal = false
      // above.
      options->before_exec = [] { return ::ioctl(0, TIOCSCTTY, 0) == 0; };
      return line_ == Line::kStdio ? "stdio" : "door32";
    }
    case Line::kFd:
    case Line::kFdTelnet:
    case Line::kDoor32Socket: {
      // Both ends close on exec, so the door gets its end only under the number listed in
      // descriptors and never holds the caller's end.
      int pair[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return "";
      caller_ = pair[0];
      door_end_ = pair[1];
      if (line_ == Line::kDoor32Socket) {
        // The descriptor its DOOR32.SYS names.
        options->descriptors.push_back({5, door_end_});
        return "door32";
      }
      // The number here has to match the one in the returned "fd:3".
      options->descriptors.push_back({3, door_end_});
      return line_ == Line::kFd ? "fd:3" : "fd:3,telnet";
    }
  }
  return "";
}

bool Visit::Start(const std::vector<std::string>& environment,
                  std::function<bool()> before_exec) {
  ChildOptions options;
  // An entry without "=" takes the variable out, so the door runs in the C locale whatever the
  // machine's own is.
  options.environment = {"LANG", "LC_ALL=C"};
  options.environment.push_back("FOSSIL_COM1=" + OpenLine(&options));
  if (before_exec) {
    // After what the line's own start needs.
    options.before_exec = [line_step = std::move(options.before_exec),
                           before_exec = std::move(before_exec)] {
      // A line without a step of its own counts as ready; if that step fails, the test's hook is
      // not run.
      return (!line_step || line_step()) && before_exec();
    };
  }
  // Only after OpenLine, so FOSSIL_COM1 already names a real address that has just stopped
  // listening.
  if (!listening_) {
    // The port is closed again before the door calls: nobody answers.
    tcp_.reset();
    unix_.reset();
  }
  for (const std::string& change : environment)
    options.environment.push_back(change);
  if (!OnStdio(line_)) {
    // The sysop's terminal, with the door's standard output and error on
    // a pipe that records the local screen after the banner.
    options.descriptors.push_back({1, local_.write});
    options.descriptors.push_back({2, local_.write});
  }
  if (start_with_) start_with_(&options);
  if (const Door32Fixture* door32 = Door32())
    node_.Write(door32->name, door32->bytes);
  child_.emplace(node_.Start({Door32() != nullptr ? "DR32" : "DOOR"}, options));
  // With the test's copy of the write end closed, the pipe can reach its end once the door's
  // copies are gone. The read end is made non-blocking so that draining it cannot stall the test.
  local_.CloseWrite();
  ::fcntl(local_.read, F_SETFL, O_NONBLOCK);
  // While the test held this copy, the caller's end would not see the line close when the door
  // exits.
  if (door_end_ >= 0) ::close(door_end_);
  door_end_ = -1;
  if (!OnStdio(line_)) console_ = child_->OpenChildTerminal();
  if (tcp_) caller_ = tcp_->Accept(5000);
  if (unix_) caller_ = unix_->Accept(5000);
  // On pty, stdio and inherited socket lines caller_ was set by OpenLine, so true there does not
  // mean that the door has shown any sign of life.
  return caller_ >= 0;
}

void Visit::StartWithNobodyListening() {
  listening_ = false;
  // The result is dropped because it is false by design: with the listeners gone, nothing is
  // accepted and caller_ stays -1.
  Start();
}

bool Visit::Pump(int timeout_ms, std::size_t at_most) {
  // poll skips negative descriptors and reports nothing for them, so a line or pipe already closed
  // can stay in the array.
  pollfd fds[2] = {{caller_, POLLIN, 0}, {local_.read, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0) return caller_ >= 0;
  // The pipe is read before the caller's line, so local output is kept even in the pass that finds
  // the line ended.
  if (local_.read >= 0 && fds[1].revents != 0 &&
      !ReadInto(local_.read, &local_output_))
    local_.CloseRead();
  if (caller_ < 0 || fds[0].revents == 0) return caller_ >= 0;
  if (!ReadInto(caller_, &received_, at_most)) {
    // The door has closed the line: nothing more will come.
    ::close(caller_);
    caller_ = -1;
    return false;
  }
  // Prompts are looked at only after new bytes have come; rules given to Answer later wait for the
  // next read.
  AnswerPrompts();
  return true;
}

void Visit::AnswerPrompts() {
  // The counters go by position in the list and Answer does not reset them: a replaced rule goes
  // on from where the old one at its index stood, while an added one searches from the first byte
  // received.
  rule_scanned_.resize(rules_.size(), 0);
  rule_used_.resize(rules_.size(), 0);
  // When one read brings several prompts, they are answered in the order of the rules, not in the
  // order they came.
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    const PromptRule& rule = rules_[i];
    for (;;) {
      const std::size_t at = received_.find(rule.marker, rule_scanned_[i]);
      if (at == std::string::npos) break;
      // Moved past the marker before typing, so each appearance is answered once.
      rule_scanned_[i] = at + rule.marker.size();
      if (rule.keys.empty()) continue;
      // With keys D and X the use count runs 0, 1, 2 and the index 0, 1, 1, which types D, X, X.
      Type(rule.keys[std::min(rule_used_[i]++, rule.keys.size() - 1)]);
    }
  }
}

bool Visit::ReadUntil(std::string_view marker, int timeout_ms) {
  const auto until = Clock::now() + milliseconds(timeout_ms);
  for (;;) {
    // Looks at what is already there before pumping, so a marker received earlier is found even
    // when the line has ended.
    const std::size_t at = received_.find(marker, mark_);
    if (at != std::string::npos) {
      mark_ = at + marker.size();
      return true;
    }
    const int left = LeftMs(until);
    // A Pump that returns false has added nothing to received_, so no last search is needed.
    if (left == 0 || !Pump(left)) return false;
  }
}

bool Visit::ReadAtLeast(std::size_t size, int timeout_ms) {
  const auto until = Clock::now() + milliseconds(timeout_ms);
  // Counts all bytes since the start of the visit, not since the last call.
  while (received_.size() < size) {
    const int left = LeftMs(until);
    if (left == 0 || !Pump(left)) return false;
  }
  return true;
}

void Visit::ReadRest(int quiet_ms) {
  for (;;) {
    // Growth of either stream keeps the loop going, so a quiet caller's line alone does not stop
    // it while local output still comes.
    const std::size_t before = received_.size() + local_output_.size();
    if (!Pump(quiet_ms) || received_.size() + local_output_.size() == before)
      return;
  }
}

void Visit::Type(std::string_view keys) {
  // The door may be gone already; a write to a closed peer is no failure.
  while (caller_ >= 0 && !keys.empty()) {
    // A pty is no socket and needs write; on a socket, MSG_NOSIGNAL turns a closed peer into an
    // error instead of a SIGPIPE that would end the test.
    const ssize_t put =
        caller_pty_ >= 0
            ? ::write(caller_, keys.data(), keys.size())
            : ::send(caller_, keys.data(), keys.size(), MSG_NOSIGNAL);
    if (put <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(put));
  }
}

void Visit::HangUp(bool reset) {
  // A second call, or one after the door closed the line, changes nothing and notes no time.
  if (caller_ < 0) return;
  if (reset && line_ == Line::kTcp) {
    // Lingering switched on with zero seconds makes close drop unsent data and send a reset.
    const linger abort{1, 0};
    ::setsockopt(caller_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  ::close(caller_);
  caller_ = -1;
  hung_up_ = Clock::now();
}

bool Visit::Running() {
  if (!child_) return false;
  const bool running = child_->Running();
  // This is the moment the end was first noticed, so its precision depends on how often Running is
  // called.
  if (!running && !ended_) ended_ = Clock::now();
  return running;
}

int Visit::Wait(int timeout_ms) {
  const auto until = Clock::now() + milliseconds(timeout_ms);
  while (Running()) {
    const int left = LeftMs(until);
    if (left == 0) break;
    // Keeps draining while it waits, since a door blocked on a full pipe or line would not exit.
    // The 5 ms limit lets the exit be noticed soon.
    Pump(std::min(left, 5));
  }
  const int code = child_->Wait(0);  // kills a door still running
  // A door killed on the line above gets an end time as well.
  if (!ended_) ended_ = Clock::now();
  return code;
}

const std::string& Visit::LocalOutput() {
  while (local_.read >= 0) {
    pollfd p{local_.read, POLLIN, 0};
    // A running door gives only what is there now. After its end up to 500 ms are allowed for the
    // rest, until the pipe's end closes it.
    if (::poll(&p, 1, Running() ? 0 : 500) <= 0) break;
    if (!ReadInto(local_.read, &local_output_)) local_.CloseRead();
  }
  return local_output_;
}

std::string Visit::TerminalsProblem() const {
  termios now;
  // Once the caller's side is closed the pty is hung up and its settings can no longer be read, so
  // this check is skipped after a hang-up.
  if (caller_pty_ >= 0 && caller_ >= 0) {
    if (::tcgetattr(caller_pty_, &now) != 0)
      return "the caller's pty cannot be looked at";
    if (!SameSettings(caller_pty_before_, now))
      return "the caller's pty was left with other settings";
  }
  if (OnStdio(line_)) return {};
  if (console_ < 0 || ::tcgetattr(console_, &now) != 0)
    return "the sysop's terminal cannot be looked at";
  // As the test's terminal starts: line editing, echo and signals on.
  if ((now.c_lflag & (ICANON | ECHO | ISIG)) != (ICANON | ECHO | ISIG) ||
      (now.c_iflag & ICRNL) == 0)
    return "the sysop's terminal was left in raw mode";
  return {};
}

std::string Visit::NodeFilesProblem() const {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(node_.path().c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(dir);
  }
  std::set<std::string> expected = {"vosk11d", "vosk11d.ovr", "DOOR.SYS",
                                    "door!.inf"};
  const Door32Fixture* door32 = Door32();
  if (door32 != nullptr) expected.insert(door32->name);
  // Comparing whole sets catches missing files as well as extra ones, whatever order the directory
  // lists them in.
  if (names != expected) {
    std::string listing;
    for (const std::string& name : names) listing += " " + name;
    return "the node directory holds" + listing;
  }
  if (node_.Read("DOOR.SYS") != door_sys_) return "DOOR.SYS changed";
  if (door32 != nullptr && node_.Read(door32->name) != door32->bytes)
    return std::string(door32->name) + " changed";
  if (node_.Read("door!.inf") != kVisitDoorInfo)
    return "door!.inf holds " + Printable(node_.Read("door!.inf"));
  if (node_.Read("vosk11d.ovr") != BuiltTextStore())
    return "the text store changed";
  return {};
}

std::chrono::milliseconds Visit::EndedAfterHangUp() const {
  if (!hung_up_ || !ended_) return milliseconds(-1);
  return std::chrono::duration_cast<milliseconds>(*ended_ - *hung_up_);
}

void RunSideBySide(const std::vector<Visit*>& visits, int timeout_ms,
                   const std::function<void(std::size_t)>& step) {
  const auto until = Visit::Clock::now() + milliseconds(timeout_ms);
  for (;;) {
    // Built anew each round, because a step may close a line or a pipe and turn its descriptor
    // into -1.
    std::vector<pollfd> fds;
    bool running = false;
    for (Visit* visit : visits) {
      if (visit->caller_fd() >= 0)
        fds.push_back({visit->caller_fd(), POLLIN, 0});
      if (visit->local_fd() >= 0) fds.push_back({visit->local_fd(), POLLIN, 0});
      running = running || visit->Running();
    }
    // The wait after this is at most 5 ms, so a door that ends without any descriptor stirring is
    // still noticed, and so is the deadline.
    if (!running || Visit::Clock::now() > until) return;
    ::poll(fds.data(), fds.size(), 5);
    // Each door still running gets its step even if nothing came for it. The poll has read
    // nothing; step has to pump, and finds its visit by the index.
    for (std::size_t i = 0; i < visits.size(); ++i)
      if (visits[i]->Running()) step(i);
  }
}
