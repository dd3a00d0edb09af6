// SPDX-License-Identifier: MIT
// try_caller: plays the remote caller of a door without a BBS. It makes a
// pseudo-terminal pair, the way a telnet-to-pty bridge or a null-modem
// cable would give one, starts the door with FOSSIL_COM1 naming the door's
// end, and puts the caller's end on this terminal, showing the door's code
// page 437 and ANSI-BBS screens the way an ANSI-BBS terminal does. Or it
// runs a script of keys and saves screens, for pictures of them.
//
//   try_caller [--local FILE] [STEP...] -- COMMAND [ARGUMENT...]
//
// Without steps the session is interactive; Ctrl-] hangs up. Steps:
//   wait:TEXT  wait (10 s at most) until TEXT has come after the last match
//   type:TEXT  send TEXT; \r, \n, \e and \\ stand for CR, LF, ESC, backslash
//   save:FILE  write the screen so far, from its last clear, to FILE
// The door's own standard output and error, its local screen, go to FILE
// (--local), or nowhere.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/local_screen.h"

namespace {

constexpr char kHangUpKey = 0x1D;  // Ctrl-]
constexpr int kWaitLimitMs = 10000;
constexpr int kQuietMs = 300;

volatile sig_atomic_t stop_requested = 0;
void OnStopSignal(int) { stop_requested = 1; }

struct Session {
  int master = -1;    // the caller's end of the line
  int door_end = -1;  // held here too: else the caller's end reads hung up
  std::string door_path;
  pid_t door = -1;
  int door_status = -1;
  std::string seen;         // every byte the door sent
  std::size_t matched = 0;  // where the next wait: starts looking
  platform::posix::LocalScreen screen;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && errno != EINTR) {
      return;
    }
  }
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 'e':
        out += '\033';
        break;
      default:
        out += text[i];
        break;
    }
  }
  return out;
}

bool DoorEnded(Session* s) {
  if (s->door_status >= 0) return true;
  int status;
  if (::waitpid(s->door, &status, WNOHANG) != s->door) return false;
  s->door_status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// Reads what the door has sent within timeout_ms; shows it when show.
// False once the door's end is closed for good.
bool Receive(Session* s, int timeout_ms, bool show, bool keyboard) {
  pollfd fds[2] = {{s->master, POLLIN, 0},
                   {keyboard ? STDIN_FILENO : -1, POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) < 0) return errno == EINTR;
  if (fds[0].revents != 0) {
    char buffer[4096];
    const ssize_t got = ::read(s->master, buffer, sizeof buffer);
    if (got > 0) {
      s->seen.append(buffer, static_cast<std::size_t>(got));
      if (show)
        WriteAll(STDOUT_FILENO,
                 s->screen.Translate({buffer, static_cast<std::size_t>(got)}));
    } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
      // EIO: nobody holds the door's end any more.
      if (DoorEnded(s)) return false;
    }
  }
  if (fds[1].revents != 0) {
    char keys[256];
    const ssize_t got = ::read(STDIN_FILENO, keys, sizeof keys);
    if (got <= 0) return false;
    const std::string_view typed(keys, static_cast<std::size_t>(got));
    const std::size_t quit = typed.find(kHangUpKey);
    WriteAll(s->master, typed.substr(0, quit));
    if (quit != std::string_view::npos) return false;
  }
  return true;
}

void Interactive(Session* s) {
  termios saved{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  while (!stop_requested && !DoorEnded(s) && Receive(s, 100, true, terminal)) {
  }
  // What the door sent just before it ended.
  std::size_t before;
  do {
    before = s->seen.size();
    Receive(s, 50, true, false);
  } while (s->seen.size() != before);
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

bool RunStep(Session* s, std::string_view step) {
  const std::size_t colon = step.find(':');
  const std::string_view verb = step.substr(0, colon);
  const std::string argument =
      colon == std::string_view::npos ? "" : Unescape(step.substr(colon + 1));
  if (verb == "type") {
    WriteAll(s->master, argument);
    return true;
  }
  if (verb == "wait") {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(kWaitLimitMs);
    for (;;) {
      const std::size_t at = s->seen.find(argument, s->matched);
      if (at != std::string::npos) {
        s->matched = at + argument.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline ||
          !Receive(s, 100, false, false)) {
        std::fprintf(stderr, "try_caller: \"%s\" never came\n",
                     std::string(step).c_str());
        return false;
      }
    }
  }
  if (verb == "save") {
    // The screen is complete once the door has gone quiet.
    std::size_t before;
    do {
      before = s->seen.size();
      Receive(s, kQuietMs, false, false);
    } while (s->seen.size() != before);
    const std::size_t clear = s->seen.rfind("\033[2J");
    std::ofstream out(argument, std::ios::binary);
    out << s->seen.substr(clear == std::string::npos ? 0 : clear);
    return static_cast<bool>(out);
  }
  std::fprintf(stderr, "try_caller: unknown step \"%s\"\n",
               std::string(step).c_str());
  return false;
}

struct Arguments {
  std::string local = "/dev/null";
  std::vector<std::string_view> steps;
  char** command = nullptr;  // the door's command line, ending in a null
};

// Steps and --local before "--", the door's command after it; false when
// there is no command.
bool ParseArguments(int argc, char** argv, Arguments* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      if (i + 1 >= argc) return false;
      args->command = argv + i + 1;
      return true;
    }
    if (arg == "--local" && i + 1 < argc) {
      args->local = argv[++i];
    } else {
      args->steps.push_back(arg);
    }
  }
  return false;
}

bool OpenLine(Session* s) {
  char door_path[256];
  if (::openpty(&s->master, &s->door_end, door_path, nullptr, nullptr) != 0) {
    std::perror("try_caller: openpty");
    return false;
  }
  s->door_path = door_path;
  // Raw from the start, so keys typed before the door opens its end are not
  // echoed back by the line discipline.
  termios raw{};
  ::tcgetattr(s->door_end, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(s->door_end, TCSANOW, &raw);
  return true;
}

// Starts the door with FOSSIL_COM1 naming its end of the line and its own
// standard output and error going to the file local.
bool StartDoor(Session* s, const std::string& local, char** command) {
  const int local_fd =
      ::open(local.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (local_fd < 0) {
    std::perror(local.c_str());
    return false;
  }
  s->door = ::fork();
  if (s->door == 0) {
    // A session of its own: the door must not take this terminal for its
    // local screen.
    ::setsid();
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(local_fd, STDOUT_FILENO);
    ::dup2(local_fd, STDERR_FILENO);
    ::close(s->master);
    ::close(s->door_end);
    ::setenv("FOSSIL_COM1", s->door_path.c_str(), 1);
    ::execvp(command[0], command);
    std::perror(command[0]);
    std::_Exit(127);
  }
  ::close(local_fd);
  return true;
}

// The caller's side of the visit: this terminal, or the steps in order;
// false when a step failed.
bool PlayCaller(Session* s, const std::vector<std::string_view>& steps) {
  if (steps.empty()) {
    std::printf("The door is on %s as COM1; Ctrl-] hangs up.\r\n",
                s->door_path.c_str());
    std::fflush(stdout);
    Interactive(s);
    return true;
  }
  for (const std::string_view step : steps)
    if (!RunStep(s, step)) return false;
  return true;
}

// Hangs up, as a caller's modem drops carrier, unless the door has ended,
// and waits for the door; the exit code of try_caller.
int HangUp(Session* s, bool completed) {
  ::close(s->master);
  ::close(s->door_end);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!DoorEnded(s) && std::chrono::steady_clock::now() < deadline)
    ::usleep(20000);
  if (!DoorEnded(s)) {
    ::kill(s->door, SIGKILL);
    ::waitpid(s->door, nullptr, 0);
    std::fprintf(stderr, "\r\ntry_caller: the door did not end; killed\r\n");
    return 2;
  }
  // The door's last colour would stay on the terminal after it.
  if (::isatty(STDOUT_FILENO)) std::fputs("\033[0m", stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "\r\n[the door ended with exit code %d]\r\n",
               s->door_status);
  return completed ? 0 : 2;
}

int Usage() {
  std::fprintf(stderr,
               "usage: try_caller [--local FILE] [wait:TEXT|type:TEXT|"
               "save:FILE ...] -- COMMAND [ARGUMENT...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, &args)) return Usage();
  Session s;
  if (!OpenLine(&s) || !StartDoor(&s, args.local, args.command)) return 2;
  ::signal(SIGTERM, OnStopSignal);
  ::signal(SIGHUP, OnStopSignal);
  ::signal(SIGINT, OnStopSignal);
  s.screen = platform::posix::LocalScreen(::isatty(STDOUT_FILENO),
                                          platform::posix::LocaleIsUtf8());
  const bool completed = PlayCaller(&s, args.steps);
  return HangUp(&s, completed);
}
