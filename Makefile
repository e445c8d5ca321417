# Two commands do all set-up on a fresh Debian machine:
#   make run    builds and starts Quillmere
#   make test   builds everything (benchmarks included) and runs every test
# make bench runs the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc)
PROGRAM := $(BUILD)/Quillmere/Quillmere.app/Contents/MacOS/quillmere

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@bash tools/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(PROGRAM) $(ARGS)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

bench: build
	@set -e; for b in $$(find $(BUILD) -name '*_benchmark' -type f -perm -u+x | sort); do \
	  echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf $(BUILD)
