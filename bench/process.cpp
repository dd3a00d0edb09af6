#include "bench/process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Puts fd on target in the child; -1 opens /dev/null there.
void Place(int fd, int target) {
  if (fd < 0) fd = ::open("/dev/null", O_RDWR);
  if (fd != target) ::dup2(fd, target);
}

}  // namespace

std::int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

RunDirectory::RunDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base ? base : "/tmp") + "/vosk-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  path_ = pattern;
}

RunDirectory::~RunDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void RunDirectory::Write(const std::string& name,
                         const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("write " + name);
}

Spawned Spawn(const std::vector<std::string>& argv,
              const SpawnOptions& options) {
  // Everything the child needs is made before the fork, so the time between
  // the fork and the exec is the same for every program the bench starts.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "FOSSIL_COM", 10) != 0)
      environment.push_back(*entry);
  for (const std::string& entry : options.environment)
    environment.push_back(entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  Spawned spawned;
  spawned.start_ns = NowNs();
  const int pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ::setsid();
    Place(options.stdin_fd, STDIN_FILENO);
    Place(options.stdout_fd, STDOUT_FILENO);
    Place(options.stderr_fd, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0)
      ::_exit(126);
    ::execve(arg_pointers[0], arg_pointers.data(), envp.data());
    ::_exit(127);
  }
  spawned.pid = pid;
  return spawned;
}

Reaped Reap(int pid, int timeout_ms) {
  Reaped reaped;
  const std::int64_t deadline = NowNs() + std::int64_t(timeout_ms) * 1000000;
  for (;;) {
    int status = 0;
    const int done = ::wait4(pid, &status, WNOHANG, &reaped.usage);
    if (done == pid) {
      reaped.code = StatusCode(status);
      return reaped;
    }
    if (done < 0 && errno != EINTR) return reaped;
    if (NowNs() > deadline) {
      Kill(pid);
      reaped.code = -1;
      return reaped;
    }
    ::usleep(1000);
  }
}

void Kill(int pid) {
  ::kill(pid, SIGKILL);
  int status;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long Switches(const rusage& usage) { return usage.ru_nvcsw + usage.ru_nivcsw; }

namespace {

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
  const long voluntary = FieldAfter(status, "voluntary_ctxt_switches:");
  const long involuntary = FieldAfter(status, "nonvoluntary_ctxt_switches:");
  if (voluntary < 0 || involuntary < 0) return sample;
  sample.switches = voluntary + involuntary;
  sample.ok = true;
  return sample;
}

long ProportionalKiB(int pid) {
  const std::string rollup = ReadProcFile(pid, "smaps_rollup");
  return rollup.empty() ? -1 : FieldAfter(rollup, "\nPss:");
}

Listener::Listener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(fd_, 64) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    Fail("listen");
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() { CloseFd(&fd_); }

int Listener::Accept(int timeout_ms) {
  pollfd ready{fd_, POLLIN, 0};
  if (::poll(&ready, 1, timeout_ms) <= 0) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

PipePair::PipePair() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) Fail("pipe");
  read = fds[0];
  write = fds[1];
}

PipePair::~PipePair() {
  CloseFd(&read);
  CloseFd(&write);
}

void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}
