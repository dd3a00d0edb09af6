// SPDX-License-Identifier: MIT
#include "bench/caller.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <thread>

namespace {

constexpr int kStepTimeoutMs = 15000;
constexpr int kEndTimeoutMs = 15000;

// The screens' last bytes, after which the door waits for a key, and the
// key the caller gives.
struct Prompt {
  std::string_view text;
  char answer;  // 0: the main menu, answered by the plan
  bool page;    // a pause within a paper
};

// clang-format off
constexpr Prompt kPrompts[] = {
  {"[Y/n] ",                                        'Y', false},  // ANSI check
  {"\033[18;41H",                                   'A', false},  // colour: red
  {"Any Other Key To Main Menu\033[1;34m]",         'C', false},  // 81-85: 83
  {"[Q to Quit or Any Other Key To Continue]",      ' ', true},
  {"<Any Key To Continue>",                         ' ', false},
  {"\033[19;47H",                                   0,   false},  // main menu
};
// clang-format on

std::string DoorSys(LineKind kind) {
  const char* port = kind == LineKind::kRemote ? "COM1:" : "COM0:";
  std::string file;
  for (const char* line : {port, "38400", "8", "2", "38400", "Y", "Y", "Y", "Y",
                           "Bench Caller", "Anytown"}) {
    file += line;
    file += "\r\n";
  }
  return file;
}

// The caller's side of the line.
struct Link {
  int in = -1;   // what the program sends
  int out = -1;  // the keys; the same socket on a remote line
  std::string received;
  std::int64_t last_read_ns = 0;
  bool ended = false;

  ~Link() {
    if (out != in) CloseFd(&out);
    CloseFd(&in);
  }

  // Waits up to timeout_ms for bytes and takes all there are.
  bool ReadSome(int timeout_ms) {
    pollfd ready{in, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) {
      ended = true;
      return false;
    }
    last_read_ns = NowNs();
    received.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  bool Send(char key) { return ::write(out, &key, 1) == 1; }

  void HangUp() {
    if (out != in) CloseFd(&out);
    CloseFd(&in);
  }
};

// The program under way with the caller's end of its line; the line closes
// before the program is killed.
struct Started {
  Spawned spawned;
  Link link;
  std::string error;
};

// Starts argv on a line of the kind; the remote line waits for the program
// to connect.
void Start(Started* started, const std::vector<std::string>& argv,
           LineKind kind, const TempDir& directory, LoopbackListener* listener,
           bool keyboard_terminal = false) {
  SpawnOptions options;
  options.directory = directory.path();
  options.keyboard_terminal = keyboard_terminal;
  if (kind == LineKind::kRemote) {
    options.environment.push_back("FOSSIL_COM1=" + listener->Line());
    Spawn(argv, options, &started->spawned);
    const int fd = listener->Accept(kStepTimeoutMs);
    if (fd < 0) started->error = "the program did not connect";
    started->link.in = started->link.out = fd;
    return;
  }
  Pipe keys, screen;
  options.stdin_fd = keys.read;
  options.stdout_fd = screen.write;
  Spawn(argv, options, &started->spawned);
  started->link.in = screen.read;
  started->link.out = keys.write;
  screen.read = keys.write = -1;
}

std::string Where(const std::string& received) {
  const std::size_t tail = received.size() > 80 ? received.size() - 80 : 0;
  std::string shown;
  for (const char c : received.substr(tail))
    shown += (c >= 32 && c < 127) ? c : '.';
  return " after " + std::to_string(received.size()) + " bytes: ..." + shown;
}

// argv as run under callgrind, which writes its count to out.
std::vector<std::string> Counted(const Programs& programs,
                                 std::vector<std::string> argv,
                                 const std::string& out) {
  argv.insert(argv.begin(), {programs.valgrind, "--tool=callgrind",
                             "--callgrind-out-file=" + out});
  return argv;
}

// The instructions callgrind counted, from its file; -1 when there is none.
std::int64_t CountedInstructions(const std::string& out) {
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    for (const std::string_view label : {"totals: ", "summary: "})
      if (line.starts_with(label))
        return std::strtoll(line.c_str() + label.size(), nullptr, 10);
  }
  return -1;
}

// Reads until the first screen has come whole: the door's up to its first
// prompt, or screen_size bytes; false when it did not come.
bool AwaitFirstScreen(Link* link, std::size_t screen_size) {
  for (;;) {
    if (screen_size > 0
            ? link->received.size() >= screen_size
            : link->received.find(kPrompts[0].text) != std::string::npos)
      return true;
    if (!link->ReadSome(kStepTimeoutMs)) return false;
  }
}

// The start's figures, once its first screen has come whole.
void TakeStartUp(StartUp* start, const Started& started,
                 std::int64_t before_fork_ns) {
  const ProcessSample sample = SampleProcess(started.spawned.child->pid());
  start->wall_ms = double(started.link.last_read_ns - before_fork_ns) / 1e6;
  if (!sample.ok) return;
  start->cpu_ms = double(sample.cpu_ns) / 1e6;
  start->faults = sample.faults;
}

// Waits for the program's first bytes; its CPU time then, or -1.
std::int64_t StartUpCpuNs(Link* link, const Spawned& spawned) {
  if (!link->ReadSome(kStepTimeoutMs)) return -1;
  return CpuSoFarNs(spawned);
}

// Reads until one of the prompts has come whole after from; its index, or
// -1 when none came in time.
int AwaitPrompt(Link* link, std::size_t from) {
  const std::int64_t deadline =
      NowNs() + std::int64_t(kStepTimeoutMs) * 1000000;
  for (;;) {
    int found = -1;
    std::size_t found_end = std::string::npos;
    for (std::size_t i = 0; i < std::size(kPrompts); ++i) {
      const std::size_t at = link->received.find(kPrompts[i].text, from);
      if (at != std::string::npos && at + kPrompts[i].text.size() < found_end) {
        found = static_cast<int>(i);
        found_end = at + kPrompts[i].text.size();
      }
    }
    if (found >= 0) return found;
    const std::int64_t left = (deadline - NowNs()) / 1000000;
    if (left <= 0 || !link->ReadSome(static_cast<int>(left))) return -1;
  }
}

void ReadToEnd(Link* link) {
  const std::int64_t deadline = NowNs() + std::int64_t(kEndTimeoutMs) * 1000000;
  while (!link->ended && link->in >= 0) {
    const std::int64_t left = (deadline - NowNs()) / 1000000;
    if (left <= 0) return;
    link->ReadSome(static_cast<int>(left));
  }
}

// Splits the received bytes at the answers and times the turns.
void Finish(VisitResult* result, const Link& link,
            const std::vector<std::size_t>& marks,
            const std::vector<std::int64_t>& sent_ns,
            const std::vector<std::int64_t>& whole_ns) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    result->segments[i].bytes = link.received.substr(from, marks[i] - from);
    from = marks[i];
  }
  result->segments.push_back({link.received.substr(from), 0, false});
  for (std::size_t i = 0; i + 1 < whole_ns.size() && i < sent_ns.size(); ++i)
    result->turns_ms.push_back(double(whole_ns[i + 1] - sent_ns[i]) / 1e6);
  result->bytes = static_cast<std::int64_t>(link.received.size());
}

// The process's cost while the bench sleeps for seconds.
IdleCost Watch(int pid, double seconds) {
  IdleCost cost;
  const ProcessSample before = SampleProcess(pid);
  const std::int64_t start = NowNs();
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::int64_t(seconds * 1e6)));
  const ProcessSample after = SampleProcess(pid);
  const double elapsed = double(NowNs() - start) / 1e9;
  if (before.ok && after.ok) {
    cost.cpu_fraction = double(after.cpu_ns - before.cpu_ns) / 1e9 / elapsed;
    cost.wakeups_per_second =
        double(after.switches - before.switches) / elapsed;
  }
  return cost;
}

}  // namespace

IdleCost IdleReference(const Programs& programs, double seconds) {
  Spawned spawned;
  Spawn({programs.reference_idle}, SpawnOptions(), &spawned);
  // Past its start, as the door is past its own when its wait is measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return Watch(spawned.child->pid(), seconds);
}

StartUp DoorStartUp(const Programs& programs, LineKind kind) {
  StartUp start;
  TempDir directory;
  directory.Write("door.sys", DoorSys(kind));
  LoopbackListener listener;
  Started started;
  const std::int64_t before_fork_ns = NowNs();
  Start(&started, {programs.door, "DOOR"}, kind, directory, &listener);
  start.error = started.error;
  if (start.error.empty() && AwaitFirstScreen(&started.link, 0)) {
    TakeStartUp(&start, started, before_fork_ns);
    const std::string& received = started.link.received;
    start.screen = received.substr(
        0, received.find(kPrompts[0].text) + kPrompts[0].text.size());
  } else if (start.error.empty()) {
    start.error = "no first screen" + Where(started.link.received);
  }
  return start;
}

StartUp FloorStartUp(const Programs& programs, LineKind kind,
                     const std::string& screen, void (*barrier)()) {
  StartUp start;
  TempDir directory;
  LoopbackListener listener;
  Started started;
  const std::int64_t before_fork_ns = NowNs();
  // It connects the way the driver does: it is given the same address.
  Start(&started,
        {programs.reference_screen,
         kind == LineKind::kRemote ? listener.Line() : "stdout", screen},
        kind, directory, &listener);
  start.error = started.error;
  Link& link = started.link;
  if (start.error.empty() && AwaitFirstScreen(&link, screen.size()) &&
      link.received == screen) {
    TakeStartUp(&start, started, before_fork_ns);
    if (barrier) barrier();
    start.memory = SampleMemory(started.spawned.child->pid());
    if (barrier) barrier();
  } else if (start.error.empty()) {
    start.error = "the floor's screen differs" + Where(link.received);
  }
  // Its line closed, the floor ends by itself.
  link.HangUp();
  const Reaped reaped = Reap(started.spawned, kEndTimeoutMs);
  if (start.error.empty() && reaped.code != 0)
    start.error = "exit code " + std::to_string(reaped.code);
  return start;
}

VisitResult Visit(const Programs& programs, const VisitPlan& plan,
                  void (*barrier)()) {
  VisitResult result;
  TempDir directory;
  directory.Write("door.sys", DoorSys(plan.kind));
  LoopbackListener listener;
  Started started;
  const std::string counted = directory.path() + "/callgrind.out";
  std::vector<std::string> argv = {programs.door, "DOOR"};
  if (plan.count_instructions) argv = Counted(programs, argv, counted);
  Start(&started, argv, plan.kind, directory, &listener,
        plan.keyboard_terminal);
  if (!started.error.empty()) {
    result.error = started.error;
    return result;
  }
  Link& link = started.link;
  const int pid = started.spawned.child->pid();
  result.startup_cpu_ns = StartUpCpuNs(&link, started.spawned);

  std::vector<std::size_t> marks;
  std::vector<std::int64_t> sent_ns, whole_ns;
  int main_menus = 0;
  bool hung_up = false;
  for (;;) {
    const int found = AwaitPrompt(&link, marks.empty() ? 0 : marks.back());
    if (found < 0) {
      result.error = "no prompt came" + Where(link.received);
      break;
    }
    whole_ns.push_back(link.last_read_ns);
    const Prompt& prompt = kPrompts[found];
    char key = prompt.answer;
    if (key == 0 && ++main_menus == 1 && plan.read_paper) key = 'R';
    if (key == 0) {
      // The last main menu: wait there, then leave.
      if (plan.idle_seconds > 0) result.idle = Watch(pid, plan.idle_seconds);
      if (barrier) barrier();
      result.memory = SampleMemory(pid);
      if (barrier) barrier();
      if (plan.hang_up) {
        link.HangUp();
        hung_up = true;
        break;
      }
      key = 'X';
    }
    marks.push_back(link.received.size());
    result.segments.push_back({"", key, prompt.page});
    if (!link.Send(key)) {
      result.error = "the line closed" + Where(link.received);
      break;
    }
    sent_ns.push_back(NowNs());
    if (key == 'X') break;
  }
  if (!hung_up) ReadToEnd(&link);
  result.reaped = Reap(started.spawned, kEndTimeoutMs);
  // X is the orderly end; a dropped line ends through the hang-up, code 1.
  const int want = hung_up ? 1 : 0;
  if (result.error.empty() && result.reaped.code != want)
    result.error = "exit code " + std::to_string(result.reaped.code);
  if (plan.count_instructions)
    result.instructions = CountedInstructions(counted);
  Finish(&result, link, marks, sent_ns, whole_ns);
  return result;
}

VisitResult ReplayPages(const Programs& programs,
                        const std::vector<Segment>& segments, int pauses,
                        int end_pause_ms, bool count_instructions) {
  VisitResult result;
  TempDir directory;
  std::string pages;
  std::vector<std::string> argv = {programs.reference_pages, "--pauses",
                                   std::to_string(pauses), "--end-pause",
                                   std::to_string(end_pause_ms)};
  const std::size_t line_argument = argv.size() + 1;
  argv.push_back("pages");
  argv.push_back("tcp:127.0.0.1:0");
  for (const Segment& segment : segments) {
    pages += segment.bytes;
    argv.push_back(std::to_string(segment.bytes.size()));
  }
  directory.Write("pages", pages);
  LoopbackListener listener;
  argv[line_argument] = listener.Line();
  const std::string counted = directory.path() + "/callgrind.out";
  if (count_instructions) argv = Counted(programs, argv, counted);
  Started started;
  Start(&started, argv, LineKind::kRemote, directory, &listener);
  if (!started.error.empty()) {
    result.error = started.error;
    return result;
  }
  Link& link = started.link;
  result.startup_cpu_ns = StartUpCpuNs(&link, started.spawned);
  std::vector<std::size_t> marks;
  std::vector<std::int64_t> sent_ns, whole_ns;
  std::size_t expected = 0;
  for (std::size_t i = 0; i < segments.size() && result.error.empty(); ++i) {
    expected += segments[i].bytes.size();
    while (link.received.size() < expected) {
      if (!link.ReadSome(kStepTimeoutMs)) {
        result.error = "the reference stopped" + Where(link.received);
        break;
      }
    }
    whole_ns.push_back(link.last_read_ns);
    if (i + 1 == segments.size()) break;
    marks.push_back(link.received.size());
    result.segments.push_back({"", segments[i].answer, segments[i].page});
    if (!link.Send(segments[i].answer)) result.error = "the line closed";
    sent_ns.push_back(NowNs());
  }
  ReadToEnd(&link);
  result.reaped = Reap(started.spawned, kEndTimeoutMs);
  if (result.error.empty() && result.reaped.code != 0)
    result.error = "reference exit code " + std::to_string(result.reaped.code);
  if (count_instructions) result.instructions = CountedInstructions(counted);
  Finish(&result, link, marks, sent_ns, whole_ns);
  return result;
}
