# Front door. `make demo` and `make test` install what is missing, build and run.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Seconds each fuzz target runs under `make fuzz`; `make fuzz-ci` runs a fixed
# seed and number of runs instead, so CI repeats the same inputs every time.
FUZZ_SECONDS ?= 300

.PHONY: all deps build install test test-asan demo docs-pictures bench fuzz-build fuzz fuzz-ci clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCALLIGO_WERROR=ON $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Installs the programs, the library with its header, pkg-config file and
# CMake package, and the Python package under PREFIX.
PREFIX ?= /usr/local
install: build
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
fuzz-build: deps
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

bench: deps
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DCALLIGO_BENCH=ON -DCALLIGO_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	bash scripts/bench.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz
