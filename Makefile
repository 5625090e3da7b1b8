# The suite's entry points:
#   make demo   two systems on this machine exchange mail through two
#               binkd mailers (demo/run-demo; scratch folder demo/run/)
#   make        build the programs (release) into build/bin/
#   make test   install what the build needs, build, run every test, then
#               run them all again under AddressSanitizer and UBSan
#   make fuzz   build the packet, duplicate-file and scan fuzzers with clang-14 and run
#               each for FUZZ_SECONDS (default 60) from its seed corpus in fuzz/
#   make bench  build the release programs into build-bench/ and time them
#               over a generated corpus (BENCH_N messages, default 50000,
#               over BENCH_K areas, default 20; BENCH_REPS runs each, default
#               3); the report goes to bench/out/report.txt
#   make stress the editor's seeded random key walks at length: STRESS_KEYS
#               keys each (default 100000), in the release and the
#               sanitizer builds; the fault sweeps of the tosser and the
#               scanner at every call number of every mode; then make
#               stress-kill
#   make stress-kill  the real twtoss and twscan killed at random moments
#               (SIGKILL, KILL_COUNT kills each, default 200) over
#               KILL_MESSAGES messages each (default 4000), moments drawn
#               from KILL_SEED (default 1); one line of figures per
#               program: kills, messages, lost, doubled, stranded
#   make fuzz-long  each fuzzer for FUZZ_SECONDS (default 1800 here) under
#               AddressSanitizer and UBSan, going on after crashes; every
#               input that crashed is kept in fuzz/crashes/<corpus>/, which
#               make test replays
#   make install   the programs, their manual pages and the examples under
#               PREFIX (default /usr/local), below DESTDIR when given
#   make uninstall remove them again (the same PREFIX and DESTDIR)
#   make deb    the Debian package of the same files, under /usr:
#               build/tarnwick-ftn_<version>_<arch>.deb
#   make clean  remove the build directories

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test deps asan fuzz fuzz-long bench clean demo stress stress-kill install uninstall deb

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

deps:
	scripts/install-deps

PREFIX ?= /usr/local
DESTDIR ?=

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

uninstall: build
	DESTDIR="$(DESTDIR)" cmake -DBUILD_DIR=build -DPREFIX="$(PREFIX)" -P dist/uninstall.cmake

deb: build
	cd build && cpack -G DEB

demo: deps
	demo/run-demo

test: deps build
	cd build && ctest --output-on-failure -j $(JOBS)
	$(MAKE) asan

asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

STRESS_KEYS ?= 100000

stress: deps build
	cd build && TW_WALK_KEYS=$(STRESS_KEYS) bin/config_tests --gtest_filter='*SeededRandomWalk*'
	cd build && TW_SWEEP_FULL=1 ctest --output-on-failure -j $(JOBS) -R 'Sweep'
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON
	cmake --build build-asan -j $(JOBS) --target config_tests twconfig_program
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  TW_WALK_KEYS=$(STRESS_KEYS) bin/config_tests --gtest_filter='*SeededRandomWalk*'
	$(MAKE) stress-kill

KILL_MESSAGES ?= 4000
KILL_COUNT ?= 200
KILL_SEED ?= 1

stress-kill: deps build
	cd build && TW_KILL_MESSAGES=$(KILL_MESSAGES) TW_KILL_COUNT=$(KILL_COUNT) TW_KILL_SEED=$(KILL_SEED) \
	  bin/interop_tests --gtest_filter='KillTest.*'

FUZZ_SECONDS ?= 60

# New inputs go to build-fuzz/corpus; the seeds in fuzz/corpus stay as they are.
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DTW_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target packet_fuzzer
	mkdir -p build-fuzz/corpus
	build-fuzz/bin/packet_fuzzer -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus fuzz/corpus/packet
	cmake --build build-fuzz -j $(JOBS) --target dupe_fuzzer
	mkdir -p build-fuzz/corpus-dupe
	build-fuzz/bin/dupe_fuzzer -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus-dupe fuzz/corpus/dupe
	cmake --build build-fuzz -j $(JOBS) --target scan_fuzzer
	mkdir -p build-fuzz/corpus-area
	build-fuzz/bin/scan_fuzzer -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus-area fuzz/corpus/area

# The fuzzers at length; FUZZ_SECONDS on the command line shortens them.
fuzz-long: FUZZ_SECONDS = 1800
fuzz-long:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++-14 -DTW_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target packet_fuzzer dupe_fuzzer scan_fuzzer
	scripts/fuzz-long $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS) --target bench_runner
	bench/run-bench

clean:
	rm -rf build build-asan build-fuzz build-bench bench/out demo/run
