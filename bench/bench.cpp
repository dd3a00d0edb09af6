// SPDX-License-Identifier: MIT
// vosk_bench: what the door costs a BBS and a caller, each figure beside
// its floor, measured on this machine in this run. A floor is a small C
// program that does only what the figure's work cannot do without: the
// start-up's and the memory's connects to the same kind of line, writes the
// same first screen and holds the line (linked statically); the delivery's
// writes the same bytes with the same 10 ms pauses in the same places; the
// idle wait's is the bare 10 ms poll loop.
//
//   vosk_bench [--runs N] [--idle SECONDS] [--idle-runs N] [--together N]
//              [--only start-up|idle|delivery|memory[,...]] [--door PATH]
//              [--smoke]
//
// Every figure is the median of its runs, with the smallest and largest
// value after it; door and floor runs are interleaved, and a ratio is the
// median of the ratios of the runs taken together. --smoke makes one short
// pass that checks the figures can be taken at all (no target counts
// there); the test suite runs it. --only takes the figures named (memory
// takes start-up's and delivery's with it, which it rests on); --door
// measures another build of the door, its text store beside it.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/caller.h"

namespace {

struct Settings {
  int runs = 7;             // start-up runs: three times this many
  int visits = 7;           // paper 83 read whole, door and floors
  int idle_runs = 7;        // rounds of each kind of wait beside its floor
  double idle_seconds = 8;  // a round
  int simultaneous = 32;
  bool smoke = false;
  std::string only;  // empty: every figure
  std::string door = VOSK_BINARY;

  // Whether the figures named (start-up, idle, delivery, memory) are taken.
  bool Takes(const std::string& figures) const {
    if (only.empty()) return true;
    const std::string list = "," + only + ",";
    return list.find("," + figures + ",") != std::string::npos ||
           (figures != "idle" && list.find(",memory,") != std::string::npos);
  }
};

// The pauses of a key the caller sends at once: the poll that misses it,
// the one that finds it, and the one after the receive call.
constexpr int kPausesPerKey = 3;
// The farewell screen's pause at the end of a visit.
constexpr int kFarewellMs = 3000;

struct Spread {
  double median = 0, low = 0, high = 0;
  bool ok = false;
};

Spread Of(std::vector<double> values) {
  Spread s;
  std::erase_if(values, [](double v) { return v < 0; });
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.low = values.front();
  s.high = values.back();
  s.ok = true;
  return s;
}

Spread Single(double value, bool ok) { return Spread{value, value, value, ok}; }

std::string Shown(const Spread& s, const char* format) {
  if (!s.ok) return "-";
  char text[96];
  std::string f = std::string(format) + " [" + format + "-" + format + "]";
  std::snprintf(text, sizeof text, f.c_str(), s.median, s.low, s.high);
  return text;
}

// What a figure must meet, if anything: its ratio to the floor at most
// value, its excess over the floor at most value, or itself at most value.
struct Target {
  enum Kind { kNone, kRatio, kMargin, kLimit } kind = kNone;
  double value = 0;
  const char* text = "";
};

int failures = 0;
std::vector<std::string> targets_met, targets_missed;

void Line(const std::string& what, const std::string& door,
          const std::string& floor, const std::string& ratio,
          const std::string& target, const std::string& verdict) {
  std::printf("%-42s %-24s %-24s %-7s %-9s %s\n", what.c_str(), door.c_str(),
              floor.c_str(), ratio.c_str(), target.c_str(), verdict.c_str());
}

// One row: the door's figure, its floor, the ratio, the target and whether
// it was met. The ratio is that of the medians, or, for figures taken in
// pairs (each run of the door beside a run of its floor), pair_ratio: the
// median of the pairs' own ratios.
void Row(const std::string& what, const Spread& door, const Spread& floor,
         const char* format, const Target& target = {},
         double pair_ratio = -1) {
  std::string ratio = "-";
  const bool both = door.ok && floor.ok && floor.median > 0;
  const double times = pair_ratio > 0 ? pair_ratio
                       : both         ? door.median / floor.median
                                      : 0;
  if (both) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", times);
    ratio = text;
  }
  std::string verdict;
  if (!door.ok || !floor.ok) {
    verdict = "FAILED";
    ++failures;
  } else if (target.kind != Target::kNone) {
    bool met = false;
    switch (target.kind) {
      case Target::kRatio:
        met = both && times <= target.value;
        break;
      case Target::kMargin: {
        met = door.median - floor.median <= target.value;
        char excess[32];
        std::snprintf(excess, sizeof excess, " (%+.2f)",
                      door.median - floor.median);
        verdict = excess;
        break;
      }
      case Target::kLimit:
        met = door.median <= target.value;
        break;
      case Target::kNone:
        break;
    }
    verdict = (met ? "met" : "NOT MET") + verdict;
    const std::string named = what + " " + target.text + ": " + ratio;
    (met ? targets_met : targets_missed).push_back(named);
  }
  Line(what, Shown(door, format), Shown(floor, format), ratio, target.text,
       verdict);
}

void Report(const std::string& what, const std::string& error) {
  if (error.empty()) return;
  std::fprintf(stderr, "vosk_bench: %s: %s\n", what.c_str(), error.c_str());
  ++failures;
}

std::optional<Settings> ParseArguments(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--smoke") {
      settings.smoke = true;
      settings.runs = 1;
      settings.visits = 1;
      settings.idle_runs = 1;
      settings.idle_seconds = 0.3;
      settings.simultaneous = 2;
    } else if (arg == "--runs" && has_value) {
      settings.runs = settings.visits = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--idle" && has_value) {
      settings.idle_seconds = std::max(0.1, std::atof(argv[++i]));
    } else if (arg == "--idle-runs" && has_value) {
      settings.idle_runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--together" && has_value) {
      settings.simultaneous = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--only" && has_value) {
      settings.only = argv[++i];
    } else if (arg == "--door" && has_value) {
      settings.door = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

// Runs body(i) for i in [0, count) on threads of their own, side by side.
void SideBySide(int count, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
  for (std::thread& t : threads) t.join();
}

double Mib(long kib) { return kib < 0 ? -1 : double(kib) / 1024; }

// Before the fork to the last byte of the first screen, beside the static
// floor that connects to the same line and writes the same screen. The
// remote line's first screen, for the memory rows' floor.
std::string StartUpRows(const Settings& settings, const Programs& programs) {
  std::string remote_screen;
  for (const LineKind kind : {LineKind::kRemote, LineKind::kLocal}) {
    std::vector<StartUp> doors, floors;
    // Alternated, so a slow moment of the machine hits both alike.
    for (int i = 0; i < (settings.smoke ? 1 : settings.runs * 3); ++i) {
      doors.push_back(DoorStartUp(programs, kind));
      Report("start-up", doors.back().error);
      if (doors.back().screen.empty()) continue;
      floors.push_back(FloorStartUp(programs, kind, doors.back().screen));
      Report("start-up floor", floors.back().error);
    }
    std::vector<double> wall[2], cpu[2], faults[2], wall_ratios, cpu_ratios;
    for (std::size_t i = 0; i < floors.size(); ++i) {
      for (int side = 0; side < 2; ++side) {
        const StartUp& start = side == 0 ? doors[i] : floors[i];
        wall[side].push_back(start.wall_ms);
        cpu[side].push_back(start.cpu_ms);
        faults[side].push_back(double(start.faults));
      }
      if (doors[i].wall_ms > 0 && floors[i].wall_ms > 0)
        wall_ratios.push_back(doors[i].wall_ms / floors[i].wall_ms);
      if (doors[i].cpu_ms > 0 && floors[i].cpu_ms > 0)
        cpu_ratios.push_back(doors[i].cpu_ms / floors[i].cpu_ms);
    }
    const Spread wall_ratio = Of(wall_ratios), cpu_ratio = Of(cpu_ratios);
    const std::string what = kind == LineKind::kRemote
                                 ? "start-up, remote (TCP line), "
                                 : "start-up, local (stdout), ";
    Row(what + "wall ms", Of(wall[0]), Of(wall[1]), "%.2f",
        {Target::kRatio, 1.3, "<= 1.3x"},
        wall_ratio.ok ? wall_ratio.median : -1);
    Row(what + "CPU ms", Of(cpu[0]), Of(cpu[1]), "%.2f",
        {Target::kRatio, 1.3, "<= 1.3x"}, cpu_ratio.ok ? cpu_ratio.median : -1);
    Row("  page faults", Of(faults[0]), Of(faults[1]), "%.0f");
    if (kind == LineKind::kRemote && !doors.empty()) {
      remote_screen = doors.front().screen;
      std::printf("  first screen: %zu bytes; the floor linked %s\n",
                  remote_screen.size(), REFERENCE_SCREEN_LINKING);
    }
  }
  return remote_screen;
}

// The main menu waiting for a key, each kind of wait beside a bare 10 ms
// poll, in rounds: in each one a visit of every kind and a floor for each
// run side by side, on whatever CPUs the system gives them, and a kind's
// ratio is the median of its rounds' ratios.
void IdleRows(const Settings& settings, const Programs& programs) {
  struct Kind {
    const char* what;
    LineKind line;
    bool keyboard_terminal;
    const Target target;
  };
  const Kind kinds[] = {
      {"idle, remote, keyboard /dev/null",
       LineKind::kRemote,
       false,
       {Target::kRatio, 1.1, "<= 1.1x"}},
      {"idle, remote, keyboard a terminal",
       LineKind::kRemote,
       true,
       {Target::kRatio, 1.1, "<= 1.1x"}},
      {"idle, local (blocking read)", LineKind::kLocal, false, {}},
  };
  constexpr std::size_t kKinds = std::size(kinds);
  const std::size_t rounds = static_cast<std::size_t>(settings.idle_runs);
  // Round r, kind k: the visit at 2 (r kKinds + k), its floor just after.
  std::vector<IdleCost> costs(2 * kKinds * rounds);
  for (std::size_t round = 0; round < rounds; ++round) {
    SideBySide(static_cast<int>(2 * kKinds), [&](int i) {
      const std::size_t k = static_cast<std::size_t>(i) / 2;
      IdleCost& cost = costs[2 * (round * kKinds + k) + (i % 2)];
      if (i % 2 == 1) {
        cost = IdleReference(programs, settings.idle_seconds);
        return;
      }
      VisitPlan idle;
      idle.kind = kinds[k].line;
      idle.keyboard_terminal = kinds[k].keyboard_terminal;
      idle.read_paper = false;
      idle.idle_seconds = settings.idle_seconds;
      idle.hang_up = settings.smoke;
      const VisitResult visit = Visit(programs, idle);
      Report("idle visit", visit.error);
      cost = visit.idle;
    });
  }
  for (std::size_t k = 0; k < kKinds; ++k) {
    std::vector<double> door_cpu, floor_cpu, door_wakeups, floor_wakeups,
        ratios;
    for (std::size_t round = 0; round < rounds; ++round) {
      const IdleCost& door = costs[2 * (round * kKinds + k)];
      const IdleCost& floor = costs[2 * (round * kKinds + k) + 1];
      door_cpu.push_back(door.cpu_fraction * 100);
      floor_cpu.push_back(floor.cpu_fraction * 100);
      door_wakeups.push_back(door.wakeups_per_second);
      floor_wakeups.push_back(floor.wakeups_per_second);
      if (door.cpu_fraction >= 0 && floor.cpu_fraction > 0)
        ratios.push_back(door.cpu_fraction / floor.cpu_fraction);
    }
    const Spread ratio = Of(ratios);
    Row(std::string(kinds[k].what) + ", % core", Of(door_cpu), Of(floor_cpu),
        "%.3f", kinds[k].target, ratio.ok ? ratio.median : -1);
    Row("  wake-ups a second", Of(door_wakeups), Of(floor_wakeups), "%.1f");
  }
}

// What the delivery visits leave for the memory rows and the smoke check.
struct Delivery {
  std::vector<Segment> segments;
  std::size_t pages = 0;
  std::int64_t bytes = 0;
  // The door's at its last main menu; beside each, the start-up floor's,
  // taken right after it, so that both see the machine as it was then.
  std::vector<double> pss_mib, dirty_mib, floor_pss_mib, floor_dirty_mib;
  std::vector<double> peak_mib;
};

double CpuNs(const VisitResult& visit) { return double(visit.reaped.cpu_ns); }

// The CPU time of a visit after its first byte, per byte delivered.
double PerByteNs(const VisitResult& visit) {
  if (visit.startup_cpu_ns < 0 || visit.bytes <= 0) return -1;
  return (CpuNs(visit) - double(visit.startup_cpu_ns)) / double(visit.bytes);
}

// User instructions a byte of paper 83 costs, door and floor, as callgrind
// counts them: a visit that reads the paper less one that does not, over
// the bytes between them, so that the start-up and the menus cancel out.
void InstructionRows(const Programs& programs,
                     const std::vector<Segment>& paper) {
  const char* what = "  output, user instructions/byte";
  if (programs.valgrind.empty() || paper.empty()) {
    Line(what, "-", "-", "-", "", "(no valgrind here)");
    return;
  }
  VisitPlan plan;
  plan.count_instructions = true;
  const VisitResult reading = Visit(programs, plan);
  plan.read_paper = false;
  const VisitResult menus = Visit(programs, plan);
  Report("counted visit", reading.error);
  Report("counted visit", menus.error);
  const VisitResult floor_reading =
      ReplayPages(programs, paper, kPausesPerKey, 0, true);
  const VisitResult floor_menus =
      ReplayPages(programs, menus.segments, kPausesPerKey, 0, true);
  Report("counted reference pages", floor_reading.error);
  Report("counted reference pages", floor_menus.error);
  const auto per_byte = [](const VisitResult& more, const VisitResult& less) {
    const std::int64_t bytes = more.bytes - less.bytes;
    if (more.instructions < 0 || less.instructions < 0 || bytes <= 0)
      return Single(0, false);
    return Single(double(more.instructions - less.instructions) / double(bytes),
                  true);
  };
  Row(what, per_byte(reading, menus), per_byte(floor_reading, floor_menus),
      "%.1f");
}

// Paper 83 read whole, the caller answering each prompt at once, beside the
// same bytes with the same pauses (the floor) and without any (the line's
// own cost). After each visit, where the start-up's first screen is known,
// the memory floor's start holding its line.
Delivery DeliveryRows(const Settings& settings, const Programs& programs,
                      const std::string& screen) {
  struct Figures {
    std::vector<double> per_byte, startup_ms, visit_ms, turns;
    void Add(const VisitResult& visit, const std::vector<Segment>& segments) {
      per_byte.push_back(PerByteNs(visit));
      startup_ms.push_back(
          visit.startup_cpu_ns < 0 ? -1 : double(visit.startup_cpu_ns) / 1e6);
      visit_ms.push_back(CpuNs(visit) / 1e6);
      for (std::size_t t = 0; t < visit.turns_ms.size(); ++t)
        if (segments[t].page) turns.push_back(visit.turns_ms[t]);
    }
  };
  Figures door, paused, plain;
  // Each visit's figure over that of the floor run right after it.
  std::vector<double> per_byte_ratios;
  Delivery delivery;
  VisitPlan reading;
  reading.hang_up = settings.smoke;
  // Door and floors in turn, so that a busy moment of the machine weighs on
  // all of them alike.
  for (int i = 0; i < settings.visits; ++i) {
    const VisitResult visit = Visit(programs, reading);
    Report("visit", visit.error);
    const double visit_per_byte = visit.error.empty() ? PerByteNs(visit) : -1;
    if (visit.error.empty()) {
      if (delivery.segments.empty()) delivery.segments = visit.segments;
      delivery.bytes = visit.bytes;
      door.Add(visit, visit.segments);
      delivery.pss_mib.push_back(Mib(visit.memory.pss_kib));
      delivery.dirty_mib.push_back(Mib(visit.memory.private_dirty_kib));
      delivery.peak_mib.push_back(Mib(visit.reaped.usage.ru_maxrss));
      if (!screen.empty()) {
        const StartUp floor =
            FloorStartUp(programs, LineKind::kRemote, screen, [] {});
        Report("memory floor", floor.error);
        delivery.floor_pss_mib.push_back(Mib(floor.memory.pss_kib));
        delivery.floor_dirty_mib.push_back(Mib(floor.memory.private_dirty_kib));
      }
    }
    if (delivery.segments.empty()) continue;
    for (const bool pauses : {true, false}) {
      const VisitResult replay =
          ReplayPages(programs, delivery.segments, pauses ? kPausesPerKey : 0,
                      pauses && !settings.smoke ? kFarewellMs : 0);
      Report("reference pages", replay.error);
      if (!replay.error.empty()) continue;
      (pauses ? paused : plain).Add(replay, delivery.segments);
      const double replay_per_byte = PerByteNs(replay);
      if (pauses && visit_per_byte > 0 && replay_per_byte > 0)
        per_byte_ratios.push_back(visit_per_byte / replay_per_byte);
    }
  }
  for (const Segment& segment : delivery.segments)
    delivery.pages += segment.page ? 1 : 0;

  const Spread per_byte_ratio = Of(per_byte_ratios);
  Row("delivery after start-up, CPU ns/byte", Of(door.per_byte),
      Of(paused.per_byte), "%.1f", {Target::kRatio, 1.1, "<= 1.1x"},
      per_byte_ratio.ok ? per_byte_ratio.median : -1);
  Row("  the line's own (no pauses)", Of(door.per_byte), Of(plain.per_byte),
      "%.1f");
  Row("  start-up part, CPU ms", Of(door.startup_ms), Of(paused.startup_ms),
      "%.2f");
  Row("  whole visit, CPU ms", Of(door.visit_ms), Of(paused.visit_ms), "%.2f");
  Row("page turn, ms", Of(door.turns), Of(paused.turns), "%.2f",
      {Target::kMargin, 1.0, "<= +1ms"});
  Row("  the line's own (no pauses)", Of(door.turns), Of(plain.turns), "%.2f");
  std::printf("  delivered a visit: %lld bytes, %zu page turns\n",
              static_cast<long long>(delivery.bytes), delivery.pages);
  if (!settings.smoke) InstructionRows(programs, delivery.segments);
  return delivery;
}

// Each of count threads waits here until all of them have come, as often as
// they come (std::barrier's work, which GCC 10 lacks).
class Together {
 public:
  explicit Together(int count) : count_(count) {}
  void ArriveAndWait() {
    std::unique_lock lock(mutex_);
    const long round = round_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++round_;
      all_came_.notify_all();
      return;
    }
    all_came_.wait(lock, [&] { return round_ != round; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_came_;
  const int count_;
  int arrived_ = 0;
  long round_ = 0;
};

Together* together_barrier = nullptr;
void WaitForAllTogether() { together_barrier->ArriveAndWait(); }

// The memory, added up, of count visits (or floors) that are all under way
// at once: proportional sizes and private dirty pages, each in MiB, or
// negative when one failed.
struct TogetherSum {
  Spread pss, dirty;
};
TogetherSum TogetherMib(int count,
                        const std::function<MemorySample(void (*)())>& one) {
  std::vector<MemorySample> samples(static_cast<std::size_t>(count));
  Together all(count);
  together_barrier = &all;
  SideBySide(count, [&](int i) {
    samples[static_cast<std::size_t>(i)] = one(WaitForAllTogether);
  });
  double pss = 0, dirty = 0;
  bool ok = true;
  for (const MemorySample& sample : samples) {
    ok = ok && sample.pss_kib >= 0 && sample.private_dirty_kib >= 0;
    pss += Mib(sample.pss_kib);
    dirty += Mib(sample.private_dirty_kib);
  }
  return {Single(pss, ok), Single(dirty, ok)};
}

// Proportional size beside proportional size: the door at its last main
// menu, the start-up floor once its screen has gone out; and the private
// dirty pages of both, which neither sharing nor the page cache moves.
void MemoryRows(const Settings& settings, const Programs& programs,
                const Delivery& delivery, const std::string& screen) {
  Row("memory, one visit, proportional MiB", Of(delivery.pss_mib),
      Of(delivery.floor_pss_mib), "%.2f", {Target::kLimit, 1.0, "<= 1 MiB"});
  Row("  private dirty MiB", Of(delivery.dirty_mib),
      Of(delivery.floor_dirty_mib), "%.3f");
  Line("  peak resident MiB", Shown(Of(delivery.peak_mib), "%.2f"), "-", "-",
       "", "");

  const int n = settings.simultaneous;
  VisitPlan plan;
  plan.hang_up = settings.smoke;
  plan.read_paper = !settings.smoke;
  const TogetherSum door = TogetherMib(n, [&](void (*barrier)()) {
    const VisitResult visit = Visit(programs, plan, barrier);
    Report("simultaneous visit", visit.error);
    return visit.error.empty() ? visit.memory : MemorySample();
  });
  const TogetherSum floors = TogetherMib(n, [&](void (*barrier)()) {
    const StartUp floor =
        FloorStartUp(programs, LineKind::kRemote, screen, barrier);
    Report("simultaneous floor", floor.error);
    return floor.error.empty() ? floor.memory : MemorySample();
  });
  char what[64];
  std::snprintf(what, sizeof what, "memory, %d visits, proportional MiB", n);
  Row(what, door.pss, floors.pss, "%.1f", {Target::kRatio, 2.0, "<= 2x"});
  Row("  private dirty MiB", door.dirty, floors.dirty, "%.2f");
}

// A program file just built or copied stays dirty in the page cache until
// it is written back, and its pages would count as each process's own
// written memory until then: the files are written back first.
void WriteBack(const Programs& programs) {
  for (const std::string& path :
       {programs.door, programs.door + ".ovr", programs.reference_screen,
        programs.reference_pages, programs.reference_idle}) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
}

// The figures are only as good as the visit behind them.
void CheckVisitWhole(const Delivery& delivery) {
  bool last_page = false;
  for (const Segment& segment : delivery.segments)
    last_page = last_page || segment.bytes.ends_with("<Any Key To Continue>");
  if (delivery.pages >= 20 && last_page) return;
  std::fprintf(stderr,
               "vosk_bench: paper 83 was not shown whole (%zu pages, %lld "
               "bytes)\n",
               delivery.pages, static_cast<long long>(delivery.bytes));
  ++failures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Settings> settings = ParseArguments(argc, argv);
  if (!settings) {
    std::fprintf(
        stderr,
        "usage: vosk_bench [--runs N] [--idle SECONDS] [--idle-runs N] "
        "[--together N] [--only FIGURES] [--door PATH] [--smoke]\n");
    return 2;
  }
  const Programs programs{settings->door, REFERENCE_SCREEN, REFERENCE_PAGES,
                          REFERENCE_IDLE, settings->smoke ? "" : VALGRIND};
  std::printf(
      "vosk_bench: %s, %d runs a figure (median [lowest-highest]), %ld CPUs\n",
      programs.door.c_str(), settings->runs, ::sysconf(_SC_NPROCESSORS_ONLN));
  Line("figure", "vosk11d", "floor", "ratio", "target", "");
  WriteBack(programs);

  const std::string screen = settings->Takes("start-up")
                                 ? StartUpRows(*settings, programs)
                                 : std::string();
  if (settings->Takes("idle")) IdleRows(*settings, programs);
  const Delivery delivery = settings->Takes("delivery")
                                ? DeliveryRows(*settings, programs, screen)
                                : Delivery();
  if (!screen.empty() && settings->Takes("memory"))
    MemoryRows(*settings, programs, delivery, screen);
  if (settings->smoke) CheckVisitWhole(delivery);

  std::printf(
      "\n%d figure(s) failed; targets: %zu met, %zu NOT MET%s\n", failures,
      targets_met.size(), targets_missed.size(),
      settings->smoke ? " (a smoke run: its figures mean nothing)" : "");
  for (const std::string& target : targets_met)
    std::printf("  met      %s\n", target.c_str());
  for (const std::string& target : targets_missed)
    std::printf("  NOT MET  %s\n", target.c_str());
  return failures == 0 ? 0 : 1;
}
