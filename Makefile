# The suite's entry points:
#   make        build the programs (release) into build/bin/
#   make test   install what the build needs, build, run every test, then
#               run them all again under AddressSanitizer and UBSan
#   make clean  remove the build directories

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test deps asan clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

deps:
	scripts/install-deps

test: deps build
	cd build && ctest --output-on-failure -j $(JOBS)
	$(MAKE) asan

asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan
