// SPDX-License-Identifier: MIT
#include "bench/process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string_view>

// Starts programs in child processes, then measures them from outside through /proc and their
// resource usage. Spawn shares one ExecNote with the child, which fills it just before the program
// runs; Reap and CpuSoFarNs subtract the CPU time noted there, so both need a Spawned that Spawn
// has filled. SampleProcess knows nothing of the note and gives raw totals for the pid.
extern char** environ;

namespace {

// The CPU time of the calling process, from the first field of its
// schedstat; read without allocating, as it runs in a forked child.
std::int64_t SelfCpuNs() {
  const int fd = ::open("/proc/self/schedstat", O_RDONLY | O_CLOEXEC);
  // With 0 nothing is subtracted later, so the child's setting up then counts as the program's.
  if (fd < 0) return 0;
  char text[64];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  std::int64_t ns = 0;
  // Stops at the first character that is no digit, so "1200 34 5" gives 1200; a failed read (got
  // is -1) leaves 0.
  for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
    ns = ns * 10 + (text[i] - '0');
  return ns;
}

}  // namespace

std::int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void Spawn(const std::vector<std::string>& argv, const SpawnOptions& options,
           Spawned* spawned) {
  static const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ChildOptions child;
  child.directory = options.directory;
  child.terminal = options.keyboard_terminal;
  child.close_others = true;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    // Passes on the bare name: "FOSSIL_COM1=tcp:x" becomes "FOSSIL_COM1", which marks the variable
    // for leaving out.
    if (variable.starts_with("FOSSIL_COM"))
      child.environment.emplace_back(variable.substr(0, variable.find('=')));
  }
  // None of this machine's settings file; the sysop log nowhere, as in the
  // tests (it would fall back to a file where there is no system log).
  child.environment.emplace_back("VOSK11D_CONF=/dev/null");
  child.environment.emplace_back("VOSK11D_LOG=/dev/null");
  for (const std::string& entry : options.environment)
    child.environment.push_back(entry);
  if (!options.keyboard_terminal)
    child.descriptors.push_back(
        {STDIN_FILENO, options.stdin_fd < 0 ? null_fd : options.stdin_fd});
  child.descriptors.push_back(
      {STDOUT_FILENO, options.stdout_fd < 0 ? null_fd : options.stdout_fd});
  child.descriptors.push_back(
      {STDERR_FILENO, options.stderr_fd < 0 ? null_fd : options.stderr_fd});
  // The mapping must be MAP_SHARED: in private memory the child's writes after the fork would
  // never reach the bench.
  void* shared = ::mmap(nullptr, sizeof(ExecNote), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) throw std::runtime_error("mmap");
  ExecNote* note = new (shared) ExecNote{NowNs(), 0};
  spawned->note.reset(note, [](ExecNote* n) { ::munmap(n, sizeof *n); });
  // Runs in the forked child, so it holds a plain pointer and allocates nothing. The clock is read
  // last, closest to the program's start.
  child.before_exec = [note] {
    note->cpu_ns = SelfCpuNs();
    note->exec_ns = NowNs();
    return true;
  };
  spawned->child.emplace(Child::Spawn(
      ProgramCommand(argv[0], {argv.begin() + 1, argv.end()}), child));
}

Reaped Reap(Spawned& spawned, int timeout_ms) {
  Reaped reaped;
  reaped.code = spawned.child->Wait(timeout_ms);
  reaped.usage = spawned.child->Usage();
  // 0.005 s of usage with 1200000 ns noted before the start gives 3800000 ns.
  reaped.cpu_ns =
      std::int64_t(CpuSeconds(reaped.usage) * 1e9) - spawned.note->cpu_ns;
  return reaped;
}

std::int64_t CpuSoFarNs(const Spawned& spawned) {
  const ProcessSample sample = SampleProcess(spawned.child->pid());
  return sample.ok ? sample.cpu_ns - spawned.note->cpu_ns : -1;
}

double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long Switches(const rusage& usage) { return usage.ru_nvcsw + usage.ru_nivcsw; }

namespace {

// A file that cannot be opened, as when the process is gone, gives empty text.
std::string ReadProcFile(int pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

long FieldAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

}  // namespace

ProcessSample SampleProcess(int pid) {
  ProcessSample sample;
  // schedstat's first field is the time spent on a CPU, in nanoseconds.
  const std::string schedstat = ReadProcFile(pid, "schedstat");
  const std::string status = ReadProcFile(pid, "status");
  if (schedstat.empty() || status.empty()) return sample;
  sample.cpu_ns = std::strtoll(schedstat.c_str(), nullptr, 10);
  // The label is also the tail of "nonvoluntary_ctxt_switches:", so this relies on the kernel
  // writing the voluntary line first.
  const long voluntary = FieldAfter(status, "voluntary_ctxt_switches:");
  const long involuntary = FieldAfter(status, "nonvoluntary_ctxt_switches:");
  if (voluntary < 0 || involuntary < 0) return sample;
  sample.switches = voluntary + involuntary;
  // stat: minflt and majflt are the 10th and 12th fields, after the name in
  // parentheses (which may hold spaces) and its closing one.
  const std::string stat = ReadProcFile(pid, "stat");
  // Searches from the end, since the name may itself hold a ')': in "7 (a) b) S 1" the fields
  // resume at S.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return sample;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  long minor = -1, major = -1;
  // Counting starts at 3 because the pid and the name, fields 1 and 2, lie before the cut.
  for (int n = 3; n <= 12 && fields >> field; ++n) {
    if (n == 10) minor = std::strtol(field.c_str(), nullptr, 10);
    if (n == 12) major = std::strtol(field.c_str(), nullptr, 10);
  }
  if (minor < 0 || major < 0) return sample;
  sample.faults = minor + major;
  // Set only here, so an early return leaves ok false even when cpu_ns is already filled in.
  sample.ok = true;
  return sample;
}

MemorySample SampleMemory(int pid) {
  MemorySample sample;
  const std::string rollup = ReadProcFile(pid, "smaps_rollup");
  if (rollup.empty()) return sample;
  // The leading newline ties the label to a line's start; without it "SwapPss:" could match too.
  sample.pss_kib = FieldAfter(rollup, "\nPss:");
  sample.private_dirty_kib = FieldAfter(rollup, "\nPrivate_Dirty:");
  return sample;
}

// The -1 left behind makes a second call do nothing, rather than close a number since reused.
void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}
