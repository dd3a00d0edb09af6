// SPDX-License-Identifier: MIT
#pragma once
// The bench's caller: it starts the door (or a reference program) on a line
// of the kind a BBS gives, reads everything as fast as it can, answers each
// prompt at once, and times what it sees.

#include <cstdint>
#include <string>
#include <vector>

#include "bench/process.h"
#include "tests/support/loopback_listener.h"

struct Programs {
  std::string door;              // the built vosk11d, its text store beside it
  std::string reference_screen;  // writes a given first screen to the line
  std::string reference_pages;   // writes given pages, a key between them
  std::string reference_idle;    // pauses 10 ms, over and over
  std::string valgrind;          // counts instructions; empty: none here
};

/// Remote: the caller on the driver emulation's TCP line (a door.sys for
/// COM1 and FOSSIL_COM1=tcp:...); local: a door.sys for COM0, the keys on
/// standard input and the screen on standard output, both pipes.
enum class LineKind { kRemote, kLocal };

/// A start, from just before the bench forks to the last byte of the first
/// screen (the door's, up to its first prompt), and what the program cost
/// by then.
struct StartUp {
  std::string error;   // empty when it went as planned
  std::string screen;  // the first screen's bytes
  double wall_ms = -1;
  double cpu_ms = -1;   // the process's own CPU time from the fork on
  long faults = -1;     // page faults from the fork on
  MemorySample memory;  // the floor's, once its screen has gone out
};

/// The door's start: it is killed once its first screen has been seen.
StartUp DoorStartUp(const Programs& programs, LineKind kind);

/// The floor's: reference_screen writing screen to the same kind of line.
/// When barrier is given, the floor waits with its line held until
/// barrier() returns, as Visit does (the simultaneous visits), and its
/// proportional size is taken between two calls of it.
StartUp FloorStartUp(const Programs& programs, LineKind kind,
                     const std::string& screen, void (*barrier)() = nullptr);

struct IdleCost {
  double cpu_fraction = -1;  // of one core
  double wakeups_per_second = -1;
};

/// The idle reference's cost over seconds.
IdleCost IdleReference(const Programs& programs, double seconds);

/// How a visit of the door goes after the banner and the colour screen.
struct VisitPlan {
  LineKind kind = LineKind::kRemote;
  bool keyboard_terminal = false;   // remote: a terminal as the local keyboard
                                    // instead of /dev/null
  bool read_paper = true;           // main menu R, then C: paper 83
  double idle_seconds = 0;          // then wait this long at the main menu
  bool hang_up = false;             // end by dropping the line instead of X
  bool count_instructions = false;  // run under valgrind's callgrind
};

struct Segment {
  std::string bytes;  // received since the previous answer
  char answer = 0;    // the key sent once it was whole (0: the last one)
  bool page = false;  // it ended at the prompt within a paper
};

struct VisitResult {
  std::string error;  // empty when the visit went as planned
  std::vector<Segment> segments;
  /// For each answer: key sent to the last byte of the next segment, ms.
  std::vector<double> turns_ms;
  std::int64_t bytes = 0;
  /// The program's CPU time when its first byte arrived: its start-up.
  std::int64_t startup_cpu_ns = -1;
  Reaped reaped;
  IdleCost idle;        // over the wait at the main menu, when there was one
  MemorySample memory;  // at the last main menu
  /// User instructions the program ran, from callgrind; -1 when not counted.
  std::int64_t instructions = -1;
};

/// One visit of the door. When barrier is given, the visit waits at its
/// last main menu until barrier() returns (the simultaneous visits).
VisitResult Visit(const Programs& programs, const VisitPlan& plan,
                  void (*barrier)() = nullptr);

/// The same segments written by the plain page loop over the same kind of
/// remote line, the same keys answered after each; turns as for Visit.
/// The loop pauses 10 ms that many times for each key, and end_pause_ms
/// once after the last segment.
VisitResult ReplayPages(const Programs& programs,
                        const std::vector<Segment>& segments, int pauses,
                        int end_pause_ms, bool count_instructions = false);
