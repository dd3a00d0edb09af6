// SPDX-License-Identifier: MIT
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Starts test children with fork, on a new pseudo-terminal or on given descriptors, and talks to
// them until they end. Spawn and Fork both go through Start, which prepares the child and then
// calls a function that ends in an exec or an exit. What the terminal yields gathers in output_
// through ReadSome, which the text searches and Wait share. A negative status_ marks a child not
// yet reaped, and the destructor kills only such a one. Find, Wait and Pipe::ReadAll turn their
// timeout into one monotonic deadline, so repeated polls do not extend it.
std::int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Not below 0, because poll takes a negative timeout as waiting without end: a deadline 5 ms past
// gives 0, and poll only looks.
int Left(std::int64_t deadline) {
  const std::int64_t left = deadline - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::to_string(errno));
}

// Its whole group, and the child itself in case it has not yet made one.
void Kill(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// Exit code 3 gives 3; an end by SIGKILL (9) gives 137.
int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

// --- TempDir ---

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/vosk-XXXXXX";
  // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken the permissions away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("write " + File(name));
}

std::string TempDir::Read(std::string_view name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream bytes;
  // Inserting nothing, as from an empty or missing file, sets failbit on bytes, but str() still
  // gives an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDir::Exists(std::string_view name) const {
  struct stat info;
  return ::lstat(File(name).c_str(), &info) == 0;
}

// --- Pipe ---

Pipe::Pipe() {
  int fds[2];
  // A spawned program gets an end only through ChildOptions::descriptors, whose dup2 copy loses
  // close-on-exec. A child from Fork does not exec and keeps both ends, so its write end too must
  // close before ReadAll sees end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) Fail("pipe");
  read = fds[0];
  write = fds[1];
}

Pipe::~Pipe() {
  CloseRead();
  CloseWrite();
}

void Pipe::CloseRead() {
  if (read >= 0) ::close(read);
  read = -1;
}

void Pipe::CloseWrite() {
  if (write >= 0) ::close(write);
  write = -1;
}

std::string Pipe::ReadAll(int timeout_ms) {
  std::string bytes;
  const std::int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    pollfd fd{read, POLLIN, 0};
    // A timeout, an error and end of file all return what has come so far; the caller cannot tell
    // them apart.
    if (::poll(&fd, 1, Left(deadline)) <= 0) return bytes;
    char chunk[4096];
    const ssize_t got = ::read(read, chunk, sizeof chunk);
    if (got <= 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

// --- Child ---

termios NewTerminalSettings() {
  termios settings{};
  cfmakeraw(&settings);
  // A terminal as a sysop's shell leaves it: line editing, echo and
  // signals on; only output processing off, so the test sees exact bytes.
  settings.c_iflag = ICRNL | IXON;
  settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  settings.c_cflag = CS8 | CREAD;
  cfsetispeed(&settings, B38400);
  cfsetospeed(&settings, B38400);
  settings.c_cc[VINTR] = 3;
  settings.c_cc[VERASE] = 127;
  settings.c_cc[VEOF] = 4;
  settings.c_cc[VMIN] = 1;
  return settings;
}

Child Child::Start(const std::function<void()>& run,
                   const ChildOptions& options) {
  int master = -1;
  int slave = -1;
  if (options.terminal) {
    termios settings = NewTerminalSettings();
    winsize size{25, 80, 0, 0};
    if (::openpty(&master, &slave, nullptr, &settings, &size) != 0)
      Fail("openpty");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
  }
  // Output still buffered in stdio would be copied by fork and could come out twice.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    // A session of its own, as a BBS gives each node's door.
    ::setsid();
    if (master >= 0) ::close(master);  // else it never hangs up
    // The ioctl can succeed because setsid made the child a session leader without a controlling
    // terminal. A slave numbered 0 to 2 is itself a standard descriptor and must stay open.
    if (slave >= 0) {
      ::ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
      if (slave > 2) ::close(slave);
    }
    // Each test's descriptor is first copied out of the way, above every
    // number a child is given: one entry's number may be another's test
    // descriptor, which must not be overwritten before its own turn.
    constexpr int kOutOfTheWay = 600;
    // With {3, 4} and {4, 3}, a direct dup2(4, 3) would destroy the test's 3 before the second
    // entry used it; through copies from 600 up the two swap correctly.
    std::vector<std::pair<int, int>> moved;
    for (const auto& [child_fd, test_fd] : options.descriptors)
      moved.emplace_back(
          child_fd, test_fd < 0 ? -1 : ::fcntl(test_fd, F_DUPFD, kOutOfTheWay));
    for (const auto& [child_fd, copy] : moved) {
      if (copy < 0) {
        ::close(child_fd);
      } else {
        ::dup2(copy, child_fd);  // kept across exec
      }
    }
    // F_DUPFD copies are not close-on-exec, so left open they would reach the program and could
    // hold a pipe open.
    for (const auto& entry : moved)
      if (entry.second >= 0) ::close(entry.second);
    if (options.close_others) {
      for (int fd = 3; fd < 1024; ++fd) {
        const bool given =
            std::any_of(options.descriptors.begin(), options.descriptors.end(),
                        [fd](const auto& entry) { return entry.first == fd; });
        if (!given) ::close(fd);
      }
    }
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0)
      ::_exit(126);
    for (const std::string& change : options.environment) {
      // The first '=' splits: "A=b=c" sets A to "b=c", and "A=" sets A to an empty value instead
      // of removing it.
      const std::size_t equals = change.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(change.c_str());
      } else {
        ::setenv(change.substr(0, equals).c_str(),
                 change.substr(equals + 1).c_str(), 1);
      }
    }
    if (options.before_exec && !options.before_exec()) ::_exit(125);
    run();
    ::_exit(127);
  }
  // The test must not keep this end: while any copy is open, reading the master does not report
  // that the child has gone.
  if (slave >= 0) ::close(slave);
  return Child(pid, master);
}

Child Child::Spawn(const std::vector<std::string>& argv,
                   const ChildOptions& options) {
  return Start(
      [&argv] {
        // A program starts with the signals as a BBS leaves them: none
        // ignored or blocked by the test runner.
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
          ::signal(signal_number, SIG_DFL);
        // The signal mask and ignored signals survive an exec, so execv alone would not reset
        // them.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        std::vector<char*> args;
        for (const std::string& arg : argv)
          args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
      },
      options);
}

Child Child::Fork(const std::function<int()>& body,
                  const ChildOptions& options) {
  return Start(
      [&body] {
        // Runs after Start has finished its setup, before_exec included. The body's result goes to
        // _exit, which flushes no stdio buffers, runs no static destructors and keeps the low 8
        // bits: 256 ends as 0.
        if (child_after_fork != nullptr) child_after_fork();
        ::_exit(body());
      },
      options);
}

Child::Child(Child&& other) noexcept
    : pid_(other.pid_),
      master_(other.master_),
      status_(other.status_),
      usage_(other.usage_),
      output_(std::move(other.output_)),
      next_(other.next_) {
  // The moved-from object then neither kills the child nor closes the terminal when it is
  // destroyed.
  other.pid_ = -1;
  other.master_ = -1;
}

Child::~Child() {
  // Both checks matter: kill(-1) would signal every process the test may reach, and the pid of a
  // reaped child may already belong to another process.
  if (pid_ > 0 && status_ < 0) {
    Kill(pid_);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  HangUp();
}

int Child::OpenChildTerminal() const {
  if (master_ < 0) return -1;
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) return -1;
  // O_NOCTTY keeps this from becoming the test's own controlling terminal.
  return ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

bool Child::WaitForRawMode(int timeout_ms) const {
  const int terminal = OpenChildTerminal();
  if (terminal < 0) return false;
  bool raw = false;
  // Time is counted in sleeps of 5 ms, and the first look comes before any sleep, so a timeout of
  // 0 still checks once.
  for (int waited = 0; !raw && waited <= timeout_ms; waited += 5) {
    termios now{};
    raw = ::tcgetattr(terminal, &now) == 0 && (now.c_lflag & ECHO) == 0;
    if (!raw) ::usleep(5000);
  }
  ::close(terminal);
  return raw;
}

void Child::Type(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t put = ::write(master_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void Child::HangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool Child::ReadSome(int timeout_ms) {
  if (master_ < 0) return false;
  pollfd fd{master_, POLLIN, 0};
  const int ready = ::poll(&fd, 1, timeout_ms);
  // True means the terminal is still usable, not that bytes came: a timeout and an interrupted
  // poll both return true with output_ unchanged.
  if (ready <= 0) return ready == 0 || errno == EINTR;
  char chunk[4096];
  const ssize_t got = ::read(master_, chunk, sizeof chunk);
  if (got <= 0) return false;  // EIO: every copy of the child's end closed
  output_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

std::size_t Child::Find(std::string_view text, std::size_t from,
                        int timeout_ms) {
  const std::int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    // Each round searches the gathered output again from the same place, so text split over two
    // reads is still found.
    const std::size_t at = output_.find(text, from);
    if (at != std::string::npos) return at;
    const int left = Left(deadline);
    // Once the terminal is closed, what was read is all there will be.
    if (left == 0 || !ReadSome(left)) return output_.find(text, from);
  }
}

bool Child::WaitFor(std::string_view text, int timeout_ms) {
  return Find(text, 0, timeout_ms) != std::string::npos;
}

bool Child::WaitForNext(std::string_view text, int timeout_ms) {
  const std::size_t at = Find(text, next_, timeout_ms);
  if (at == std::string::npos) return false;
  // For "Menu>" in "Menu> Menu>", the first call leaves next_ at 5 and the second finds 6 and
  // leaves 11. A failed search does not move it, nor does WaitFor.
  next_ = at + text.size();
  return true;
}

std::string Child::OutputAfter(std::string_view marker) const {
  const std::size_t at = output_.rfind(marker);
  if (at == std::string::npos) return {};
  return output_.substr(at + marker.size());
}

bool Child::Running() {
  if (status_ >= 0) return false;
  int status;
  const pid_t ended = ::wait4(pid_, &status, WNOHANG, &usage_);
  if (ended != pid_) return true;
  status_ = StatusCode(status);
  return false;
}

int Child::Wait(int timeout_ms) {
  const std::int64_t deadline = NowMs() + timeout_ms;
  bool terminal_open = master_ >= 0;
  // The terminal is read while waiting because a child that fills its buffer would block in write
  // and not end.
  while (Running()) {
    if (Left(deadline) == 0) {
      Kill(pid_);
      int status;
      ::waitpid(pid_, &status, 0);
      // Marks the child as reaped, so the destructor does not signal its pid again. This call
      // returns -1, but a later Wait returns 137.
      status_ = 128 + SIGKILL;
      return -1;
    }
    if (terminal_open) {
      terminal_open = ReadSome(std::min(Left(deadline), 20));
    } else {
      ::poll(nullptr, 0, std::min(Left(deadline), 5));
    }
  }
  // What the child wrote before it ended is still in the terminal.
  while (terminal_open && ReadSome(50)) {
    // ReadSome also returns true on a timeout, so without this check the loop would go on for as
    // long as a descendant held the terminal open.
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0) break;
  }
  return status_;
}

std::vector<std::string> ProgramCommand(
    const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  std::istringstream emulator(VOSK_TEST_EMULATOR);
  for (std::string word; emulator >> word;) command.push_back(word);
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// Without an emulator the command is the program's path alone, one word.
bool ProgramsAreEmulated() { return ProgramCommand("").size() > 1; }

std::string InstallDoor(const std::string& binary, const TempDir& directory) {
  namespace fs = std::filesystem;
  const std::string copy = directory.File("vosk11d");
  fs::copy_file(binary, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  // Looked for beside the original binary, not beside the copy.
  const fs::path store = fs::path(binary).parent_path() / "vosk11d.ovr";
  std::error_code missing;
  if (fs::exists(store, missing))
    fs::copy_file(store, directory.File("vosk11d.ovr"),
                  fs::copy_options::overwrite_existing);
  return copy;
}
