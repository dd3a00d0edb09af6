// SPDX-License-Identifier: MIT
// The sysop guide's telnet bridge without a BBS: socat listens on the
// loopback address and hands every call, in a process of its own, to
// vosk11d-call, which gives the call a node directory of its own and the
// door the connection. Call after call is served, and each caller is hung
// up on when the door ends.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// socat where the system keeps it; empty when it is not installed.
std::string Socat() {
  for (const char* path :
       {"/usr/bin/socat", "/bin/socat", "/usr/local/bin/socat"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

// A port on 127.0.0.1 that nothing listens on just now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// A connection to 127.0.0.1:port, or -1 when nobody answers.
int Call(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return fd;
  ::close(fd);
  return -1;
}

// text as a regular expression that matches it alone.
std::string Literally(std::string_view text) {
  std::string pattern;
  for (const char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// The caller's end of one call over the bridge.
class Caller {
 public:
  explicit Caller(int fd) : fd_(fd) {}
  ~Caller() { ::close(fd_); }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  // Reads until text has come, the connection has closed or timeout_ms has
  // passed; true when it came.
  bool WaitFor(std::string_view text, int timeout_ms = 10000) {
    const std::string got = ReadUntilMarker(fd_, text, timeout_ms);
    received_ += got;
    return got.find(text) != std::string::npos;
  }
  // Reads until the bridge closes the connection in order; false when it
  // is still open after timeout_ms, or was reset.
  bool WaitForClose(int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      char byte;
      const ssize_t got = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
      if (got == 0) return true;
      if (got > 0) {
        received_ += byte;
        continue;
      }
      if (errno != EAGAIN || Clock::now() >= deadline) return false;
      pollfd in{fd_, POLLIN, 0};
      ::poll(&in, 1, 100);
    }
  }
  void Type(std::string_view keys) {
    ASSERT_EQ(::send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(keys.size()));
  }
  const std::string& Received() const { return received_; }

 private:
  int fd_;
  std::string received_;
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bridge runs the door from shell scripts; this machine's shell
    // cannot exec a program of another machine without a binfmt handler for
    // the emulator, which a cross build cannot count on.
    if (ProgramsAreEmulated())
      GTEST_SKIP() << "the shell cannot start an emulated program";
    socat_ = Socat();
    if (socat_.empty())
      GTEST_SKIP() << "socat is not installed (apt-get install socat)";
    // The door, its store and its launcher side by side, as an install puts
    // them; the nodes' directory with the sysop's door.sys.
    InstallDoor(VOSK_BINARY, bin_);
    fs::copy_file(std::string(VOSK_SOURCE_DIR) + "/tools/vosk11d-node.sh",
                  bin_.File("vosk11d-node"));
    fs::permissions(bin_.File("vosk11d-node"), fs::perms::owner_all);
    // The example node's door.sys, as the guide has the sysop copy it.
    fs::copy_file(
        std::string(VOSK_SOURCE_DIR) + "/docs/examples/node-com1/door.sys",
        nodes_.File("door.sys"));
  }

  void TearDown() override {
    if (bridge_) {
      ::kill(bridge_->pid(), SIGTERM);
      bridge_->Wait(5000);
    }
  }

  // Starts the guide's socat line on a free port and makes the first call
  // to it, as soon as it answers; the caller's end, or -1 when it never
  // answered. A port taken by another program between the look and socat's
  // start makes socat end at once: another port is tried then.
  int StartBridgeAndCall() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreePort();
      ChildOptions options;
      options.terminal = false;
      WithoutPortMap(&options);
      options.environment.push_back("PATH=" + bin_.path() + ":/usr/bin:/bin");
      options.environment.push_back("VOSK11D_LOG=" + Log());
      options.close_others = true;
      // socat's own complaints, for a failure's message.
      const int errors =
          ::open(records_.File("socat.err").c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      options.descriptors = {{1, errors}, {2, errors}};
      bridge_.emplace(Child::Spawn(
          {socat_,
           "TCP-LISTEN:" + std::to_string(port_) +
               ",bind=127.0.0.1,reuseaddr,fork",
           "EXEC:" + std::string(VOSK_SOURCE_DIR) + "/tools/vosk11d-call.sh " +
               nodes_.path() + ",nofork"},
          options));
      ::close(errors);
      const auto deadline = Clock::now() + std::chrono::seconds(10);
      while (Clock::now() < deadline && bridge_->Running()) {
        if (const int caller = Call(port_); caller >= 0) return caller;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      bridge_->Wait(5000);
      bridge_.reset();
    }
    return -1;
  }

  // The calls' node directories are removed soon after their ends; the
  // sysop's door.sys stays as it was.
  void ExpectCallDirectoriesRemoved() const {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!CallDirectories().empty() && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(CallDirectories().empty());
    EXPECT_EQ(nodes_.Read("door.sys"), kShortDoorSys);
  }

  std::string Log() const { return records_.File("sysop.log"); }
  // What socat and the scripts it ran said on their standard error.
  std::string BridgeErrors() const { return records_.Read("socat.err"); }

  // The node directories of calls that are not over yet.
  std::vector<std::string> CallDirectories() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(nodes_.path()))
      if (entry.is_directory()) names.push_back(entry.path().filename());
    return names;
  }

  TempDir bin_, nodes_, records_;
  std::string socat_;
  int port_ = 0;
  std::optional<Child> bridge_;
};

// One visit over the bridge, from the first screen to the caller's X: the
// farewell comes whole, and then the bridge closes the connection.
void VisitAndLeave(Caller& caller) {
  ASSERT_TRUE(caller.WaitFor(kAnsiQuestionMarker))
      << Printable(caller.Received());
  caller.Type("Y");
  ASSERT_TRUE(caller.WaitFor(kColorKeyLoop)) << Printable(caller.Received());
  caller.Type("c");
  ASSERT_TRUE(caller.WaitFor(kMainMenuKeyLoop)) << Printable(caller.Received());
  caller.Type("x");
  ASSERT_TRUE(caller.WaitFor(kFarewellMarker)) << Printable(caller.Received());
  // The farewell stays three seconds on the screen before the door ends.
  EXPECT_TRUE(caller.WaitForClose(15000))
      << "the caller is still connected after the door's end";
}

TEST_F(BridgeTest, ServesCallAfterCallAndHangsUpWhenTheDoorEnds) {
  const int first = StartBridgeAndCall();
  ASSERT_GE(first, 0) << "socat never answered on 127.0.0.1: "
                      << BridgeErrors();
  {
    Caller caller(first);
    VisitAndLeave(caller);
  }
  {
    const int second = Call(port_);
    ASSERT_GE(second, 0) << "the bridge served one call only: "
                         << BridgeErrors();
    Caller caller(second);
    VisitAndLeave(caller);
  }
  // Each call had a node directory of its own, gone once the call is over;
  // the log keeps the record: the start in that directory, the line, the
  // end.
  ExpectCallDirectoriesRemoved();
  const std::string log = records_.Read("sysop.log");
  const std::regex visit("start: keyword DOOR, in " + Literally(nodes_.path()) +
                         "/(call\\.[A-Za-z0-9]{6}): read door\\.sys "
                         "\\(door\\.sys\\), [0-9]+ s old: caller \"Jane "
                         "Doe\", COM1, 38400 baud, remote\n"
                         ".*COM1 opened: FOSSIL_COM1=fd:3,telnet\n"
                         ".*end: exit code 0: the caller left \\(X\\)\n");
  std::vector<std::string> directories;
  for (std::sregex_iterator it(log.begin(), log.end(), visit), end; it != end;
       ++it)
    directories.push_back((*it)[1]);
  ASSERT_EQ(directories.size(), 2u) << log;
  EXPECT_NE(directories[0], directories[1]) << log;
}

TEST_F(BridgeTest, ACallerWhoHangsUpEndsTheDoorAndTheNextCallIsServed) {
  const int first = StartBridgeAndCall();
  ASSERT_GE(first, 0) << "socat never answered on 127.0.0.1: "
                      << BridgeErrors();
  {
    Caller caller(first);
    ASSERT_TRUE(caller.WaitFor(kAnsiQuestionMarker))
        << Printable(caller.Received());
  }  // the caller drops the line at the first question
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (records_.Read("sysop.log").find("end: exit code 1: ") ==
             std::string::npos &&
         Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(records_.Read("sysop.log").find("end: exit code 1: "),
            std::string::npos)
      << records_.Read("sysop.log");
  ExpectCallDirectoriesRemoved();
  const int second = Call(port_);
  ASSERT_GE(second, 0) << "the bridge served one call only: " << BridgeErrors();
  Caller caller(second);
  VisitAndLeave(caller);
}

}  // namespace
