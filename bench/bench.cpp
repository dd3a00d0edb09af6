// SPDX-License-Identifier: MIT
// vosk_bench: what the door costs a BBS and a caller, each figure beside
// the reference that bounds it, measured on this machine in this run.
//
//   vosk_bench [--runs N] [--idle SECONDS] [--together N] [--smoke]
//
// Every figure is the median of its runs, with the smallest and largest
// value after it. --smoke makes one short pass that checks the figures can
// be taken at all; the test suite runs it.

#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/caller.h"

namespace {

struct Settings {
  int runs = 7;       // start-up runs: three times this many
  int visits = 7;     // paper 83 read whole, door and references
  int idle_runs = 3;  // each of remote and local, side by side
  double idle_seconds = 30;
  int simultaneous = 32;
  bool smoke = false;
};

// The two pauses that every received byte costs, in milliseconds.
constexpr double kByteFloorMs = 20;

struct Spread {
  double median = 0, low = 0, high = 0;
  bool ok = false;
};

Spread Of(std::vector<double> values) {
  Spread s;
  values.erase(std::remove_if(values.begin(), values.end(),
                              [](double v) { return v < 0; }),
               values.end());
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.low = values.front();
  s.high = values.back();
  s.ok = true;
  return s;
}

std::string Shown(const Spread& s, const char* format) {
  if (!s.ok) return "-";
  char text[96];
  std::string f = std::string(format) + " [" + format + "-" + format + "]";
  std::snprintf(text, sizeof text, f.c_str(), s.median, s.low, s.high);
  return text;
}

int failures = 0;
int targets_missed = 0;

// One row: the door's figure, its reference, the ratio, the target.
void Row(const char* what, const Spread& door, const Spread& reference,
         const char* format, double ratio_limit, const char* target) {
  std::string ratio = "-";
  std::string verdict;
  if (door.ok && reference.ok && reference.median > 0) {
    char text[32];
    const double r = door.median / reference.median;
    std::snprintf(text, sizeof text, "%.2fx", r);
    ratio = text;
    if (ratio_limit > 0) verdict = r <= ratio_limit ? "met" : "NOT MET";
  }
  if (!door.ok) {
    verdict = "FAILED";
    ++failures;
  }
  if (verdict == "NOT MET") ++targets_missed;
  std::printf("%-36s %-28s %-28s %-7s %-14s %s\n", what,
              Shown(door, format).c_str(), Shown(reference, format).c_str(),
              ratio.c_str(), target, verdict.c_str());
}

// A row whose bound is a fixed limit rather than a measured reference.
void LimitRow(const char* what, const Spread& door, const char* format,
              double limit, const char* target) {
  Spread bound;
  bound.median = bound.low = bound.high = limit;
  bound.ok = true;
  std::string verdict =
      door.ok ? (door.median <= limit ? "met" : "NOT MET") : "FAILED";
  if (!door.ok) ++failures;
  if (verdict == "NOT MET") ++targets_missed;
  char limit_text[32];
  std::snprintf(limit_text, sizeof limit_text, format, limit);
  char ratio[32] = "-";
  if (door.ok && limit > 0)
    std::snprintf(ratio, sizeof ratio, "%.2fx", door.median / limit);
  std::printf("%-36s %-28s %-28s %-7s %-14s %s\n", what,
              Shown(door, format).c_str(),
              (std::string("limit ") + limit_text).c_str(), ratio, target,
              verdict.c_str());
}

// A row whose bound is the reference plus margin_ms; a_target: a miss
// counts among the targets not met.
void MarginRow(const char* what, const Spread& door, const Spread& reference,
               double margin_ms, const char* target, bool a_target) {
  std::string verdict = "FAILED";
  char excess[32] = "-";
  if (door.ok && reference.ok) {
    verdict = door.median <= reference.median + margin_ms ? "met" : "NOT MET";
    std::snprintf(excess, sizeof excess, "%+.1fms",
                  door.median - reference.median);
  } else {
    ++failures;
  }
  if (a_target && verdict == "NOT MET") ++targets_missed;
  std::printf("%-36s %-28s %-28s %-7s %-14s %s\n", what,
              Shown(door, "%.2f").c_str(), Shown(reference, "%.2f").c_str(),
              excess, target, verdict.c_str());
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
    } else if (arg == "--together" && has_value) {
      settings.simultaneous = std::max(1, std::atoi(argv[++i]));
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

std::barrier<>* visits_barrier = nullptr;
void WaitForAllVisits() { visits_barrier->arrive_and_wait(); }

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Settings> parsed = ParseArguments(argc, argv);
  if (!parsed) {
    std::fprintf(stderr,
                 "usage: vosk_bench [--runs N] [--idle SECONDS] [--together N] "
                 "[--smoke]\n");
    return 2;
  }
  const Settings& settings = *parsed;
  const Programs programs{VOSK_BINARY, VOSK_TEXT_STORE, REFERENCE_START,
                          REFERENCE_PAGES, REFERENCE_IDLE};

  std::printf(
      "vosk_bench: %s, %d runs a figure (median [lowest-highest]), %ld CPUs\n",
      programs.door.c_str(), settings.runs, ::sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("%-36s %-28s %-28s %-7s %-14s %s\n", "figure", "vosk11d",
              "reference", "ratio", "target", "");

  // --- Start-up: process start to the first byte of the banner. ---
  for (const LineKind kind : {LineKind::kRemote, LineKind::kLocal}) {
    std::vector<double> door, reference;
    // Alternated, so a slow moment of the machine hits both alike.
    for (int i = 0; i < (settings.smoke ? 1 : settings.runs * 3); ++i) {
      door.push_back(StartUpMs(programs, kind, false));
      reference.push_back(StartUpMs(programs, kind, true));
    }
    Row(kind == LineKind::kRemote ? "start-up, remote (TCP line), ms"
                                  : "start-up, local (stdout), ms",
        Of(door), Of(reference), "%.2f", 2.0, "<= 2x");
  }

  // --- Idle: the main menu waiting for a key, beside the bare pause.
  // Measured first, as the delivery's figures use the pause's cost. ---
  const std::size_t idle_runs = static_cast<std::size_t>(settings.idle_runs);
  std::vector<IdleCost> idle_costs(idle_runs * 3);
  SideBySide(settings.idle_runs * 3, [&](int i) {
    const std::size_t at = static_cast<std::size_t>(i);
    if (at % 3 == 2) {
      idle_costs[at] = IdleReference(programs, settings.idle_seconds);
      return;
    }
    VisitPlan idle;
    idle.kind = at % 3 == 0 ? LineKind::kRemote : LineKind::kLocal;
    idle.read_paper = false;
    idle.idle_seconds = settings.idle_seconds;
    idle.hang_up = settings.smoke;
    const VisitResult visit = Visit(programs, idle);
    Report("idle visit", visit.error);
    idle_costs[at] = visit.idle;
  });
  std::vector<double> idle_cpu[3], idle_wakeups[3];
  for (std::size_t i = 0; i < idle_costs.size(); ++i) {
    idle_cpu[i % 3].push_back(idle_costs[i].cpu_fraction * 100);
    idle_wakeups[i % 3].push_back(idle_costs[i].wakeups_per_second);
  }
  // --- Delivery: paper 83 whole, the caller answering at once. ---
  VisitPlan reading;
  reading.hang_up = settings.smoke;
  std::vector<double> door_cpu, door_turns, door_rss;
  // The plain loop, and the plain loop with the door's three pauses a key.
  std::vector<double> plain_cpu, plain_turns, paused_cpu, paused_turns;
  std::vector<Segment> segments;
  std::int64_t delivered = 0;
  std::size_t pages = 0;
  // Door and references in turn, so that a busy moment of the machine
  // weighs on all of them alike.
  for (int i = 0; i < settings.visits; ++i) {
    const VisitResult visit = Visit(programs, reading);
    Report("visit", visit.error);
    if (visit.error.empty()) {
      if (segments.empty()) segments = visit.segments;
      delivered = visit.bytes;
      door_cpu.push_back(CpuSeconds(visit.reaped.usage) * 1e9 /
                         double(visit.bytes));
      door_rss.push_back(double(visit.reaped.usage.ru_maxrss) / 1024);
      pages = 0;
      for (std::size_t t = 0; t < visit.turns_ms.size(); ++t)
        if (visit.segments[t].page) {
          door_turns.push_back(visit.turns_ms[t]);
          ++pages;
        }
    }
    if (segments.empty()) continue;
    for (const int pauses : {0, 3}) {
      const VisitResult replay = ReplayPages(programs, segments, pauses);
      Report("reference pages", replay.error);
      if (!replay.error.empty()) continue;
      (pauses ? paused_cpu : plain_cpu)
          .push_back(CpuSeconds(replay.reaped.usage) * 1e9 /
                     double(replay.bytes));
      for (std::size_t t = 0; t < replay.turns_ms.size(); ++t)
        if (segments[t].page)
          (pauses ? paused_turns : plain_turns).push_back(replay.turns_ms[t]);
    }
  }
  Row("delivery, CPU ns per byte", Of(door_cpu), Of(plain_cpu), "%.1f", 3.0,
      "<= 3x");
  // What the door's three pauses for each key cost on their own: each one
  // leaves the program to wake up cold.
  Row("  against the loop with 3 pauses", Of(door_cpu), Of(paused_cpu), "%.1f",
      3.0, "<= 3x");
  const Spread turns = Of(door_turns);
  Spread floor = Of(plain_turns);
  floor.median += kByteFloorMs;
  floor.low += kByteFloorMs;
  floor.high += kByteFloorMs;
  MarginRow("page turn, ms (floor: 20 + loop)", turns, floor, 2, "<= floor+2ms",
            true);
  // A key sent at once lands in the first poll's pause: the poll's status
  // request came before that pause wrote the prompt out. So the door's turn
  // is three pauses, which the paused loop shows measured.
  MarginRow("  against the loop with 3 pauses", turns, Of(paused_turns), 2,
            "<= it+2ms", false);
  std::printf("%-36s %lld bytes, %zu page turns a visit\n",
              "  delivered a visit", static_cast<long long>(delivered), pages);

  Row("idle, remote, % of one core", Of(idle_cpu[0]), Of(idle_cpu[2]), "%.3f",
      0, "");
  LimitRow("  against the limit", Of(idle_cpu[0]), "%.3f", 0.5, "< 0.5%");
  Row("idle, remote, wake-ups/s", Of(idle_wakeups[0]), Of(idle_wakeups[2]),
      "%.1f", 0, "");
  Row("idle, local, % of one core", Of(idle_cpu[1]), Of(idle_cpu[2]), "%.3f", 0,
      "");
  LimitRow("  against the limit", Of(idle_cpu[1]), "%.3f", 0.5, "< 0.5%");
  Row("idle, local, wake-ups/s", Of(idle_wakeups[1]), Of(idle_wakeups[2]),
      "%.1f", 0, "");

  // --- Memory. ---
  std::vector<double> reference_rss;
  {
    // The start-up reference holds the whole store, as the door does.
    for (int i = 0; i < settings.runs; ++i) {
      Pipe out;
      SpawnOptions options;
      options.stdout_fd = out.write;
      Spawned spawned;
      Spawn({programs.reference_start, programs.store, "stdout"}, options,
            &spawned);
      out.CloseWrite();
      const Reaped reaped = Reap(*spawned.child, 15000);
      if (reaped.code == 0)
        reference_rss.push_back(double(reaped.usage.ru_maxrss) / 1024);
    }
  }
  Row("memory, one visit, peak MiB", Of(door_rss), Of(reference_rss), "%.2f", 0,
      "");
  LimitRow("  against the limit", Of(door_rss), "%.2f", 8.0, "< 8 MiB");
  {
    std::vector<VisitResult> together(
        static_cast<std::size_t>(settings.simultaneous));
    std::barrier<> all(settings.simultaneous);
    visits_barrier = &all;
    VisitPlan plan;
    plan.hang_up = settings.smoke;
    plan.read_paper = !settings.smoke;
    SideBySide(settings.simultaneous, [&](int i) {
      together[std::size_t(i)] = Visit(programs, plan, WaitForAllVisits);
    });
    double peak_sum = 0, pss_sum = 0;
    bool ok = true;
    for (const VisitResult& visit : together) {
      Report("simultaneous visit", visit.error);
      ok = ok && visit.error.empty() && visit.pss_kib >= 0;
      peak_sum += double(visit.reaped.usage.ru_maxrss) / 1024;
      pss_sum += double(visit.pss_kib) / 1024;
    }
    const Spread ref = Of(reference_rss);
    char label[64];
    Spread peak, pss, bound;
    peak.ok = pss.ok = ok;
    peak.median = peak.low = peak.high = peak_sum;
    pss.median = pss.low = pss.high = pss_sum;
    bound.ok = ref.ok;
    bound.median = bound.low = bound.high = ref.median * settings.simultaneous;
    std::snprintf(label, sizeof label, "memory, %d visits, sum of peaks MiB",
                  settings.simultaneous);
    Row(label, peak, bound, "%.1f", 0, "");
    std::snprintf(label, sizeof label, "memory, %d visits, together MiB",
                  settings.simultaneous);
    Row(label, pss, bound, "%.1f", 0, "");
  }

  if (settings.smoke) {
    // The figures are only as good as the visit behind them.
    bool last_page = false;
    for (const Segment& segment : segments)
      last_page = last_page || segment.bytes.ends_with("<Any Key To Continue>");
    if (pages < 20 || !last_page) {
      std::fprintf(
          stderr,
          "vosk_bench: paper 83 was not shown whole (%zu pages, %lld bytes)\n",
          pages, static_cast<long long>(delivered));
      ++failures;
    }
  }
  std::printf("%d figure(s) failed, %d target(s) not met\n", failures,
              targets_missed);
  return failures == 0 ? 0 : 1;
}
