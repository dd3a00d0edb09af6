#pragma once
// Processes and lines for the bench: starting a program the way a BBS does
// (a session of its own, a working directory, its descriptors), reaping it
// with its resource usage, sampling a running one, and the listening end of
// the TCP line that the driver emulation connects to.

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// Monotonic time in nanoseconds.
std::int64_t NowNs();

/// A temporary directory, removed with its files at the end.
class RunDirectory {
 public:
  RunDirectory();
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

struct SpawnOptions {
  std::string directory;
  /// "NAME=value" added to the environment. Every FOSSIL_COM<n> of the
  /// bench's own environment is left out, so only these map ports.
  std::vector<std::string> environment;
  int stdin_fd = -1;  // -1: /dev/null
  int stdout_fd = -1;
  int stderr_fd = -1;
};

struct Spawned {
  int pid = -1;
  std::int64_t start_ns = 0;  // taken just before the fork
};

/// Starts argv[0] in a new session (no controlling terminal, so nothing of
/// the program's reaches the terminal the bench runs on).
Spawned Spawn(const std::vector<std::string>& argv,
              const SpawnOptions& options);

struct Reaped {
  int code = -1;  // exit code, or 128 + signal; -1 when it did not end
  rusage usage{};
};

/// Waits up to timeout_ms for the child to end; kills it when it has not.
Reaped Reap(int pid, int timeout_ms);

/// Ends a child at once and reaps it.
void Kill(int pid);

/// CPU seconds (user and system) of a resource usage.
double CpuSeconds(const rusage& usage);

/// Context switches, voluntary and involuntary: the process's wake-ups.
long Switches(const rusage& usage);

/// A running process's CPU time so far and its context switches, from /proc.
struct ProcessSample {
  bool ok = false;
  std::int64_t cpu_ns = 0;
  long switches = 0;
};
ProcessSample SampleProcess(int pid);

/// Proportional set size of a running process in KiB (shared pages counted
/// in part), from /proc; -1 when unknown.
long ProportionalKiB(int pid);

/// A TCP listener on 127.0.0.1 with a port of the system's choice.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  /// The accepted connection, or -1 after timeout_ms.
  int Accept(int timeout_ms);

 private:
  int fd_ = -1;
  int port_ = 0;
};

/// A pipe; both ends close with it unless taken.
struct PipePair {
  PipePair();
  ~PipePair();
  PipePair(const PipePair&) = delete;
  PipePair& operator=(const PipePair&) = delete;
  int read = -1;
  int write = -1;
};

/// Closes fd when it is open and sets it to -1.
void CloseFd(int* fd);
