// SPDX-License-Identifier: MIT
#pragma once
// Running a program, or a piece of test code, in a child process the way a
// BBS or a sysop would start the door: on a terminal of its own (a new
// pseudo-terminal that becomes its controlling terminal) or on descriptors
// the test hands it, in a directory, with changes to the environment. Every
// wait has a deadline, so a door that hangs fails its test instead of the
// suite; a child still running at the end is killed.

#include <sys/resource.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// path() + "/" + name.
  std::string File(std::string_view name) const;
  void Write(std::string_view name, std::string_view bytes) const;
  /// The file's bytes; empty when it is missing.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::string path_;
};

/// How to start the child.
/// Run in every child that Child::Fork starts, before its body: a test
/// binary sets it to give its children what they must not share with it.
inline void (*child_after_fork)() = nullptr;

struct ChildOptions {
  /// The child's working directory; empty: the test's own.
  std::string directory;
  /// "NAME=value" sets a variable, a bare "NAME" removes it.
  std::vector<std::string> environment;
  /// With a terminal (the default), standard input, output and error are a
  /// new pseudo-terminal, the child's controlling terminal, whose far end
  /// the test reads and writes. Output processing is off on it, so the
  /// bytes read are the bytes the child wrote.
  bool terminal = true;
  /// Descriptors for the child: {child's fd, test's fd}; a test's fd of -1
  /// closes that descriptor in the child. Applied after the terminal, so
  /// {1, pipe} sends standard output to a pipe while the terminal stays the
  /// controlling one.
  std::vector<std::pair<int, int>> descriptors;
  /// Closes every other descriptor above standard error in the child, so
  /// that none a thread of the test opened meanwhile without close-on-exec
  /// reaches the program.
  bool close_others = false;
  /// Runs in the child after the descriptors, the directory and the
  /// environment are set and just before the program (or the body) starts:
  /// what a BBS does there beyond those, such as a limit or another user.
  /// The child ends with 125 when it returns false.
  std::function<bool()> before_exec;
};

/// The settings a child's new terminal starts with, as a sysop's shell
/// leaves a terminal: line editing, echo and signals on, output processing
/// off. A test holds a terminal the child gave back against these: the
/// child may change its terminal before the test first looks.
termios NewTerminalSettings();

class Child {
 public:
  /// Runs the program: argv[0] is its path.
  static Child Spawn(const std::vector<std::string>& argv,
                     const ChildOptions& options = {});
  /// Runs body in a forked copy of the test; the child exits with what body
  /// returns (or ends however the code under test ends it).
  static Child Fork(const std::function<int()>& body,
                    const ChildOptions& options = {});

  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();

  int pid() const { return pid_; }
  /// The test's end of the child's terminal; -1 without one.
  int terminal() const { return master_; }
  /// Opens the child's terminal from the test's side, as the child sees it
  /// (for its settings); the caller closes it.
  int OpenChildTerminal() const;

  /// Waits until the child has put its terminal out of echo (in raw mode,
  /// as the door does once it reads keys), so that what the test types next
  /// is not echoed back by the terminal itself; false after timeout_ms.
  bool WaitForRawMode(int timeout_ms = 5000) const;
  /// Types bytes on the child's terminal.
  void Type(std::string_view bytes);
  /// Closes the test's end of the terminal: the child's terminal hangs up.
  void HangUp();

  /// Reads the terminal until text has appeared in the output or timeout_ms
  /// has passed; true when it appeared.
  bool WaitFor(std::string_view text, int timeout_ms = 5000);
  /// The same, for text after where the last WaitForNext found its own: a
  /// screen read in order, when the menus come again and again.
  bool WaitForNext(std::string_view text, int timeout_ms = 5000);
  /// Everything read from the terminal so far.
  const std::string& Output() const { return output_; }
  /// The output read after the last appearance of marker (empty when it
  /// has not appeared): the screen since the last clear, for one.
  std::string OutputAfter(std::string_view marker) const;

  /// Waits for the child to end, reading its terminal meanwhile. Returns its
  /// exit code, 128 + the signal when a signal ended it, or -1 when it was
  /// still running after timeout_ms (it is then killed).
  int Wait(int timeout_ms = 5000);
  /// True while the child has not ended.
  bool Running();
  /// The resource usage of the ended child (CPU time, peak memory, context
  /// switches) as its reaping reported it; zero before it has ended, and
  /// for a child killed at the end of a wait.
  const rusage& Usage() const { return usage_; }

 private:
  Child(int pid, int master) : pid_(pid), master_(master) {}
  static Child Start(const std::function<void()>& run,
                     const ChildOptions& options);
  // Reads what the terminal holds, waiting up to timeout_ms for the first
  // byte; false when the terminal is closed or hung up.
  bool ReadSome(int timeout_ms);
  // Where text stands in the output from `from` on, reading until it does
  // or timeout_ms has passed; npos when it does not.
  std::size_t Find(std::string_view text, std::size_t from, int timeout_ms);

  int pid_ = -1;
  int master_ = -1;
  int status_ = -1;  // the exit code or 128 + signal, once ended
  rusage usage_{};
  std::string output_;
  std::size_t next_ = 0;  // where WaitForNext looks from
};

/// A pipe whose ends the test closes (or hands to a child) as it likes.
struct Pipe {
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void CloseRead();
  void CloseWrite();
  /// Reads until end of file or timeout_ms; the bytes read.
  std::string ReadAll(int timeout_ms = 5000);
  int read = -1;
  int write = -1;
};

/// The command that runs a built program with these arguments: its path
/// first, behind the emulator that VOSK_TEST_EMULATOR names (words apart by
/// spaces) when the build is for another machine. Empty: none.
std::vector<std::string> ProgramCommand(
    const std::string& program, const std::vector<std::string>& arguments = {});
/// True when built programs run behind an emulator (a cross build).
bool ProgramsAreEmulated();

/// Copies the built program into directory, with its text store
/// (vosk11d.ovr) when one lies beside it, as a sysop installs the door;
/// returns the path of the copy.
std::string InstallDoor(const std::string& binary, const TempDir& directory);
