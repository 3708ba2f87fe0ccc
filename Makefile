# Front door. `make demo` and `make test` install what is missing, build and run.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Seconds each fuzz target runs under `make fuzz`; `make fuzz-ci` runs a fixed
# seed and number of runs instead, so CI repeats the same inputs every time.
FUZZ_SECONDS ?= 300

.PHONY: all deps build install test test-asan demo docs-pictures bench fuzz-build fuzz fuzz-ci clean

all: build

# Packages for the tests, the demo and the sanitized tests (and what builds);
# `make install` asks only for what builds and runs Calligo, `make bench` and
# the fuzz targets for their own (scripts/install-deps.sh names the groups).
deps:
	@bash scripts/install-deps.sh test

# The developer's tree: everything, tests included. A tree that `make install`
# configured without tests gets them switched on here.
build: deps
	@if ! grep -qs '^CALLIGO_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCALLIGO_WERROR=ON -DCALLIGO_TESTS=ON $(CMAKE_FLAGS); \
	fi
	cmake --build $(BUILD) -j $(JOBS)

# A user install: the programs, the library with its header, pkg-config file
# and CMake package, the Python package, the bash completion, the man page,
# the licence and changelog under PREFIX. Builds only what is installed (the
# target calligo_installed: no tests, no benchmarks) and installs only the
# packages that building and running need. A tree configured before, with or
# without tests, is reused as it is.
PREFIX ?= /usr/local
install:
	@bash scripts/install-deps.sh build
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCALLIGO_TESTS=OFF $(CMAKE_FLAGS); \
	fi
	cmake --build $(BUILD) -j $(JOBS) --target calligo_installed
	cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (undefined behaviour fatal); hosts the tests start are sanitized too.
test-asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALLIGO_SANITIZE=ON -DCALLIGO_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang): the request reader, the whole request run, and
# font files.
fuzz-build:
	@bash scripts/install-deps.sh fuzz
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DCALLIGO_FUZZ=ON -DCALLIGO_TESTS=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target request_reader_fuzzer request_run_fuzzer calligo-fuzz-seeds \
	  font_file_fuzzer calligo-font-seeds

fuzz: fuzz-build
	bash fuzz/run.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

fuzz-ci: fuzz-build
	bash fuzz/run.sh $(BUILD)-fuzz --ci

# The demo writes under out/ only. docs-pictures renders the same and copies
# the pictures the README shows into docs/: run it when they should change.
demo: build
	bash scripts/demo.sh $(BUILD)

docs-pictures: build
	bash scripts/demo.sh $(BUILD) --docs

bench:
	@bash scripts/install-deps.sh bench
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DCALLIGO_BENCH=ON -DCALLIGO_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	bash scripts/bench.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz
