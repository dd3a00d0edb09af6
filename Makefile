# The two commands a new machine needs: make run, make test.

BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all build run test clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

# Starts the door in local mode in a run directory of its own.
run: build
	mkdir -p $(BUILD)/run
	cd $(BUILD)/run && ../vosk11d LOCL

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)

clean:
	rm -rf $(BUILD)
