# Two commands do all set-up on a fresh Debian machine:
#   make run    builds and starts Quillmere
#   make test   builds everything (benchmarks included) and runs every test
# make bench runs the benchmarks; make fuzz runs the fuzz targets for a while
# (a clang build of its own in build-fuzz).
BUILD ?= build
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
ASAN_BUILD ?= build-asan
TSAN_TARGETS ?= image_fetcher_test image_framecache_test core_parallel_test core_erratic_test \
  tracker_trackframe_test tracker_tracktrackers_test solver_bundlestep_test solver_bundle_test \
  solver_finderratic_test camview_meshvtx_test camview_solidmesh_test camview_meshhit_test \
  app_batch_test app_update_test tracker_vidudawnd_test tracker_vidudalayout_test \
  core_parallel_window_test image_fdemon_test image_saveseq_test solver_chofast_test solver_choles_test \
  solver_symsolve_test solver_bunsimul_test solver_autoseed_test solver_dualseed_test solver_crank_test \
  tracker_finetune_test tracker_cleanup_test tracker_coalesce_test tracker_coaclose_test tracker_linkage_test \
  tracker_megapeel_test tracker_blipmax_test tracker_fruitful_test tracker_keymix_test tracker_trailscan_test \
  tracker_megastereo_test tracker_passframes_test tracker_predict_test graph_errorcurve_test lens_calimap_test lens_files_test \
  prep_prepshot_test image_colormapmgr_test image_colorpass_test ml_nerova_test ml_engine_test ml_plugin_test \
  parlune_engagement_test parlune_events_test
# One group of alternatives from TSAN_TARGETS (CMake's regular expressions
# take at most nine bracketed groups, and the names would drift apart).
empty :=
space := $(empty) $(empty)
TSAN_TESTS ?= ^($(subst $(space),|,$(strip $(TSAN_TARGETS:_test=))))[.]
JOBS ?= $(shell nproc)
PROGRAM := $(BUILD)/Quillmere/Quillmere.app/Contents/MacOS/quillmere

.PHONY: all deps configure build run test bench fuzz-build fuzz fuzz-smoke tsan asan clean

all: build

deps:
	@bash tools/install-deps.sh

# The query for CMake's file API goes first, so the first configure already
# replies with the libraries' links that the floor check reads.
# A CI run only runs the tests: their programs are linked without debug
# information (QM_TEST_DEBUG_INFO), a third less of the build on the disk.
$(BUILD)/build.ninja: CMakeLists.txt | deps
	mkdir -p $(BUILD)/.cmake/api/v1/query && touch $(BUILD)/.cmake/api/v1/query/codemodel-v2
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(CI),-DQM_TEST_DEBUG_INFO=OFF)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(PROGRAM) $(ARGS)

# The floor check (tools/floors.txt) runs first: it takes a moment; the hook
# check (every hook the program calls is installed by the program) follows,
# then the write check (every file written over is written beside and
# renamed, tools/writes.txt), the read check (no loop over a read takes a
# failed read for the end of the file, tools/reads.txt), the thread check (every thread starts through
# the one guarded function, tools/threads.txt), the locale check (numbers in the C form,
# names by ASCII letters, tools/locale.txt) and the close-on-exec check (every
# descriptor the programs open closes at exec, tools/cloexec.txt). The fuzz
# targets get a short run from their seeds next, when clang is there to build
# them; the test summary stays the last thing printed, followed only by the
# lists of tests that needed a second run and of tests that skipped. A test that fails is run once more
# (window tests share the machine with hundreds of private X servers); one
# that fails twice fails the run.
test: build
	bash tools/check-floors . $(BUILD)
	bash tools/check-hooks .
	bash tools/check-writes .
	bash tools/check-reads .
	bash tools/check-threads .
	bash tools/check-locale .
	bash tools/check-cloexec .
	bash tools/check-folders .
	bash tools/check-random .
	@if command -v clang++ >/dev/null 2>&1; then $(MAKE) --no-print-directory fuzz-smoke; \
	else echo "clang++ not found: fuzz smoke run skipped"; fi
	@{ ctest --test-dir $(BUILD) -j $(JOBS) --no-tests=error --output-on-failure --timeout 300 --repeat until-pass:2; \
	  echo $$? > $(BUILD)/ctest.rc; } | tee $(BUILD)/ctest.log
	@bash tools/list-reruns $(BUILD)/ctest.log; exit $$(cat $(BUILD)/ctest.rc)

# A benchmark with a .display file beside it runs under a private X server.
bench: build
	@set -e; for b in $$(find $(BUILD) -name '*_benchmark' -type f -perm -u+x | sort); do \
	  echo "== $$b"; if [ -e $$b.display ]; then tools/xvfb-test $$b --benchmark_min_time=0.2; \
	  else $$b --benchmark_min_time=0.2; fi; done

# The fuzz build: clang, libFuzzer, the address and undefined-behaviour
# sanitizers; only the fuzz targets and what they link are built.
$(FUZZ_BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQM_FUZZ=ON

fuzz-build: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) --target qm_fuzzers -j $(JOBS)

# Each target for 20000 inputs or 20 seconds; what it finds is kept in
# $(FUZZ_BUILD)/fuzz-corpus for the next run, reproducers of failures go to
# $(FUZZ_BUILD)/fuzz-crashes.
fuzz: fuzz-build
	bash tools/run-fuzzers $(FUZZ_BUILD) 20000 20

# 2000 inputs a target, from the seeds alone.
fuzz-smoke: fuzz-build
	bash tools/run-fuzzers $(FUZZ_BUILD) 2000 20 smoke

# The ThreadSanitizer build: the threaded tests (TSAN_TARGETS, run by the
# ctest regex TSAN_TESTS), built with -DQM_TSAN=ON in $(TSAN_BUILD).
$(TSAN_BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_TSAN=ON \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) --target $(TSAN_TARGETS) -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tools/tsan.supp" \
	  ctest --test-dir $(TSAN_BUILD) -j $(JOBS) -R '$(TSAN_TESTS)' --no-tests=error --output-on-failure --timeout 600

# The AddressSanitizer build: every test, built with the address and
# undefined-behaviour sanitizers (-DQM_ASAN=ON) in $(ASAN_BUILD). A leak, an
# overrun or undefined behaviour fails the test; the leaks of the system
# libraries (GTK, Fontconfig, Mesa) are suppressed by tools/lsan.supp. As in
# make test, a failed test runs once more and the log ends with those that
# needed it: the leak checker's own thread now and then crashes while it
# stops a program whose OpenGL driver threads are ending ("Tracer caught
# signal 11"), where a fault of ours fails both runs.
$(ASAN_BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_ASAN=ON \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"

asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@{ ASAN_OPTIONS="detect_leaks=1 abort_on_error=0 strict_init_order=1" \
	  LSAN_OPTIONS="suppressions=$(CURDIR)/tools/lsan.supp print_suppressions=0" \
	  UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --timeout 600 --repeat until-pass:2; \
	  echo $$? > $(ASAN_BUILD)/ctest.rc; } | tee $(ASAN_BUILD)/ctest.log
	@bash tools/list-reruns $(ASAN_BUILD)/ctest.log; exit $$(cat $(ASAN_BUILD)/ctest.rc)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD) $(ASAN_BUILD)
