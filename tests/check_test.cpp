// SPDX-License-Identifier: MIT
// The check command: what a visit would find in a node's directory, said
// without a caller, and nothing written there.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/printable.h"
#include "tests/support/screens.h"
#include "tests/support/visit.h"

namespace {

namespace fs = std::filesystem;

// What one run of the check gives back: its exit code and all it wrote to standard output, read
// through the pipe in RunCheck.
struct Checked {
  int code;
  std::string said;
};

// vosk11d --check [keyword] in the node, with COM1 mapped to map.
Checked RunCheck(const DoorNode& node, const std::string& map,
                 const std::vector<std::string>& keyword = {}) {
  Pipe out;
  ChildOptions options;
  options.terminal = false;
  options.descriptors = {{0, -1}, {1, out.write}};
  options.environment = {"FOSSIL_COM1=" + map};
  // With no keyword the door gets --check alone, and the cases below then expect it to look at
  // DOOR's door.sys.
  std::vector<std::string> arguments = {"--check"};
  arguments.insert(arguments.end(), keyword.begin(), keyword.end());
  Child door = node.Start(arguments, options);
  // The child holds its own copy of the write end. Unless this one is closed, the pipe never comes
  // to its end and ReadAll would not see that the child is done.
  out.CloseWrite();
  Checked checked;
  // Read before waiting: a child with more to say than the pipe holds blocks in its write, and
  // would not exit while nobody reads.
  checked.said = out.ReadAll(10000);
  checked.code = door.Wait(10000);
  return checked;
}

TEST(CheckTest, SaysWhatAVisitWouldFindAndWhetherItWouldStart) {
  // The listeners stand outside the loop because the checks connect to them while the cases run.
  LoopbackListener listening;
  LoopbackListener closed;
  // Closing it leaves a line that names a port with no listener, which the second case expects to
  // be refused.
  closed.Close();
  UnixListener unix_listening;
  struct Case {
    const char* what;
    std::string map;
    std::vector<std::string> keyword;
    int code;
    std::vector<std::string> lines;  // each found in what is said
  };
  const std::string tcp = listening.Line().substr(4);
  const std::string port = tcp.substr(tcp.rfind(':') + 1);
  const Case cases[] = {
      {"a TCP line something listens on",
       listening.Line(),
       {},
       0,
       {"  ok  program: ", ": its checksum matches\n",
        "  ok  text store: ", "/vosk11d.ovr: every text's checksum matches\n",
        "  ok  drop file: DOOR reads door.sys: caller Jane Doe, COM1 at 38400 "
        "bps, remote\n",
        "  ok  port: FOSSIL_COM1=" + listening.Line() +
            ": a TCP connection to 127.0.0.1 port " + port +
            ": something listens there\n",
        "  ok  sysop log: the file /dev/null (VOSK11D_LOG)\n",
        "A visit would start.\n"}},
      {"a TCP line nothing listens on",
       closed.Line(),
       {"door"},
       1,
       {"FAIL  port: FOSSIL_COM1=" + closed.Line() +
            ": a TCP connection to 127.0.0.1 port ",
        ": nothing listens there (Connection refused)\n",
        "A visit would not start.\n"}},
      {"a Unix-domain socket, with telnet",
       unix_listening.Line() + ",telnet",
       {},
       0,
       {"  ok  port: FOSSIL_COM1=" + unix_listening.Line() +
        ",telnet: a connection to the socket " +
        unix_listening.Line().substr(5) +
        ": something listens there, carrying telnet\n"}},
      {"a malformed port map",
       "tcp:127.0.0.1",
       {},
       1,
       {"FAIL  port: FOSSIL_COM1=tcp:127.0.0.1: not a port setting ("}},
      {"stdio, the local keyword",
       "stdio",
       {"LOCL"},
       0,
       {"  ok  drop file: LOCL: no drop file, the sysop types a name at the "
        "start, local\n",
        "  ok  port: none: a local visit opens no port\n"}},
      {"an unknown keyword",
       "stdio",
       {"DOO"},
       1,
       {"FAIL  drop file: unknown keyword `DOO` (SPIT, DOOR, "}},
      {"no drop file",
       "stdio",
       {},
       1,
       {"FAIL  drop file: DOOR reads door.sys: not found in "}},
      {"a damaged text store",
       "stdio",
       {},
       1,
       {"FAIL  text store: ",
        "/vosk11d.ovr: damaged or cut short: reinstall\n"}},
  };
  // Each case gets a fresh node, so a file left by one cannot change what the next one finds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorNode node;
    // The label also chooses the setup here and below: rewording it in the table without changing
    // it here would give that case an ordinary node.
    if (std::string(c.what) != "no drop file")
      node.Write("door.sys", kShortDoorSys);
    if (std::string(c.what) == "a damaged text store")
      node.Write("vosk11d.ovr", BuiltTextStore().substr(0, 100));
    const Checked checked = RunCheck(node, c.map, c.keyword);
    EXPECT_EQ(checked.code, c.code) << checked.said;
    EXPECT_TRUE(checked.said.starts_with("vosk11d 1.1d, checked in "))
        << checked.said;
    // Each line is looked for anywhere in the output, so neither the order of the lines nor
    // further ones are tested.
    for (const std::string& line : c.lines)
      EXPECT_NE(checked.said.find(line), std::string::npos) << line << "\nin:\n"
                                                            << checked.said;
    // A check writes nothing in the node's directory.
    EXPECT_FALSE(node.Exists("door!.inf"));
    // This holds for the failing cases too, though a visit that fails on its port does leave an
    // error.log.
    EXPECT_FALSE(node.Exists("error.log"));
  }
}

}  // namespace
