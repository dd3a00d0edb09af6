// SPDX-License-Identifier: MIT
#pragma once
// Processes for the bench: starting a program the way a BBS does (a session
// of its own, a working directory, its descriptors) and timing it from
// there, reaping it with its resource usage, and sampling a running one.
// The starting and reaping are the tests' own; this adds the clock and the
// figures.

#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

/// Monotonic time in nanoseconds.
std::int64_t NowNs();

struct SpawnOptions {
  std::string directory;
  /// "NAME=value" added to the environment. Every FOSSIL_COM<n> of the
  /// bench's own environment is left out, so only these map ports.
  std::vector<std::string> environment;
  int stdin_fd = -1;  // -1: /dev/null
  int stdout_fd = -1;
  int stderr_fd = -1;
  /// Standard input is a new pseudo-terminal instead, the program's
  /// controlling terminal: a sysop's keyboard.
  bool keyboard_terminal = false;
};

/// What the started child notes just before it runs the program, in memory
/// it shares with the bench: the fork and the child's setting up are the
/// bench's cost, not the program's, and are left out of every figure.
struct ExecNote {
  std::int64_t exec_ns = 0;  // monotonic time
  std::int64_t cpu_ns = 0;   // the child's CPU time so far
};

/// A program the bench started; killed and reaped at the end unless it was.
struct Spawned {
  std::optional<Child> child;
  std::shared_ptr<ExecNote> note;
  /// When the program itself started.
  std::int64_t StartNs() const { return note->exec_ns; }
};

/// Starts argv[0] into spawned, in a new session with no controlling
/// terminal but the keyboard's (so nothing of the program's reaches the
/// terminal the bench runs on) and no descriptor of the bench's but those
/// given.
void Spawn(const std::vector<std::string>& argv, const SpawnOptions& options,
           Spawned* spawned);

struct Reaped {
  int code = -1;  // exit code, or 128 + signal; -1 when it did not end
  rusage usage{};
  std::int64_t cpu_ns = 0;  // the program's own CPU time, from its start
};

/// Waits up to timeout_ms for the child to end; kills it when it has not.
Reaped Reap(Spawned& spawned, int timeout_ms);

/// A running program's own CPU time, from its start; -1 when unknown.
std::int64_t CpuSoFarNs(const Spawned& spawned);

/// CPU seconds (user and system) of a resource usage.
double CpuSeconds(const rusage& usage);

/// Context switches, voluntary and involuntary: the process's wake-ups.
long Switches(const rusage& usage);

/// A running process's CPU time so far, its context switches and page
/// faults, from /proc.
struct ProcessSample {
  bool ok = false;
  std::int64_t cpu_ns = 0;
  long switches = 0;
  long faults = 0;  // minor and major
};
ProcessSample SampleProcess(int pid);

/// A running process's memory from /proc, in KiB; -1 when unknown.
struct MemorySample {
  /// Proportional set size: shared pages counted in part. Its file-backed
  /// share moves with what else maps the same files (the C library: every
  /// process on the machine) and with what the page cache holds.
  long pss_kib = -1;
  /// The pages only this process has written: what no sharing lowers.
  long private_dirty_kib = -1;
};
MemorySample SampleMemory(int pid);

/// Closes fd when it is open and sets it to -1.
void CloseFd(int* fd);
