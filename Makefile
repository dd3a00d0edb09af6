# SPDX-License-Identifier: MIT
# The two commands a new machine needs: make run, make test.

# ARCH=arm64 or ARCH=armhf (the targets of cmake/cross-arches): the same
# for a Raspberry Pi class board, built here with Debian's cross compilers
# into build-ARCH, every program of it (the tests' too) run under qemu-user.
ARCH ?=
ifneq ($(ARCH),)
  ifeq ($(shell awk '$$1 == "$(ARCH)"' cmake/cross-arches),)
    $(error ARCH is one of: $(shell awk '/^[^\# ]/ {print $$1}' cmake/cross-arches); unset for this machine)
  endif
  BUILD ?= build-$(ARCH)
  CROSS_FLAGS := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/cross.cmake -DVOSK_ARCH=$(ARCH)
endif
BUILD ?= build
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
JOBS := $(shell nproc)

PREFIX ?= /usr/local

.PHONY: all build door run test install package try pictures asan fuzz bench \
  format format-check tidy cxx-files clean

all: build

$(BUILD)/build.ninja:
ifneq ($(ARCH),)
	@missing=$$(tools/cross_needs.sh $(ARCH)); if [ -n "$$missing" ]; then \
	  echo "ARCH=$(ARCH) needs: apt-get install" $$missing >&2; exit 1; fi
endif
	cmake -S . -B $(BUILD) -G Ninja $(CROSS_FLAGS) $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

# The door and what it installs (its text store, man page, launcher), and
# nothing of the tests: a C++ compiler, CMake and Ninja are all it needs.
door: $(BUILD)/build.ninja
	cmake --build $(BUILD) --target door

# Starts the door in local mode in a run directory of its own.
run: door
	mkdir -p $(BUILD)/run
	cd $(BUILD)/run && $$(cat ../emulator) ../vosk11d LOCL

# A build configured where GoogleTest was missing looks for it again.
test: build
	@[ -e $(BUILD)/unit_tests ] || { cmake $(BUILD) >/dev/null && cmake --build $(BUILD); }
	@[ -e $(BUILD)/unit_tests ] || { echo "make test needs GoogleTest:" \
	  "apt-get install libgtest-dev (Debian, Ubuntu)," \
	  "dnf install gtest-devel (Fedora), or its sources in /usr/src/googletest" >&2; exit 1; }
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# PREFIX/lib/vosk11d/ holds the program and its text store, PREFIX/bin/vosk11d
# links to it; DESTDIR=... stages the install elsewhere.
install: door
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian source and binary packages (debian/, by dpkg-buildpackage and
# debhelper, the tests included unless DEB_BUILD_OPTIONS=nocheck), in
# $(BUILD)/package/.
package:
	tools/package.sh $(BUILD)/package "$(ARCH)" $(JOBS)

# The door as a remote caller sees it, on this terminal, with no BBS.
try: build
	tools/try.sh $(BUILD)

# docs/screen-*.png, drawn from the bytes of a scripted visit (needs ansilove).
pictures: build
	tools/pictures.sh $(BUILD) docs

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DVOSK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

# Each fuzz target for FUZZ_SECONDS, starting from its committed seeds.
fuzz:
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ \
	  -DVOSK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz
	tests/fuzz/run build-fuzz/fuzz $(FUZZ_SECONDS)

# Start-up, delivery, idle cost and memory on a release build, each beside
# its reference; takes about two minutes. BENCH_FLAGS: see bench/bench.cpp.
bench:
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
	cmake --build build-bench --target vosk_bench
	build-bench/bench/vosk_bench $(BENCH_FLAGS)

# clang-format over every C++ file in git: format rewrites them in place,
# format-check only names those that differ and fails if any does.
CLANG_FORMAT ?= clang-format
CXX_FILES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)

format: cxx-files
	$(CLANG_FORMAT) -i $(CXX_FILES)

format-check: cxx-files
	$(CLANG_FORMAT) --dry-run --Werror $(CXX_FILES)

# The checks of .clang-tidy over every source file of the build; a few
# minutes, and not part of make test. The build's GCC-only warning options
# mean nothing to clang, nor do GCC's link-time optimisation flags.
tidy: build
	run-clang-tidy -p $(BUILD) -quiet -j $(JOBS) \
	  -extra-arg=-Wno-unknown-warning-option \
	  -extra-arg=-Wno-ignored-optimization-argument \
	  '^$(CURDIR)/(bench|callerinfo|control|doorio|errorlog|menus|platform|tests|texts|tools)/'

# Outside a git checkout the list is empty: say so rather than pass on nothing.
cxx-files:
	@test -n "$(CXX_FILES)" || { echo "no C++ files known to git here" >&2; exit 2; }

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-bench
