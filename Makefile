# Top-level driver: `make` configures and builds everything into build/,
# `make check` builds and runs the whole test suite.
#   make check SANITIZE=1    the same suite with ASan and UBSan (build-san/)
#   make check TSAN=1        the backtrace library's threaded tests under
#                            ThreadSanitizer (build-tsan/, only what they need);
#                            a race report fails the run
#   make install PREFIX=/usr/local DESTDIR=/tmp/stage
#   make bench               run the benchmark scripts
#   make bench-smoke         every benchmark once at a tiny size (CI)
#   make fuzz / fuzz-run     build and run the libFuzzer targets (build-fuzz/)

JOBS ?= $(shell nproc 2>/dev/null || echo 4)
PREFIX ?= /usr/local
CMAKE ?= cmake
CTEST ?= ctest

ifeq ($(TSAN),1)
BUILD ?= build-tsan
CMAKE_FLAGS += -DQEL_TSAN=ON -DCMAKE_BUILD_TYPE=Debug
endif
ifeq ($(SANITIZE),1)
BUILD ?= build-san
CMAKE_FLAGS += -DQEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
else
BUILD ?= build
endif

.PHONY: all deps fuzz-deps configure check install clean bench fuzz fuzz-run

all: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)

# Missing build and test packages are installed first (as root), or the
# command to install them is printed (see .ci/install-deps).
deps:
	@sh .ci/install-deps

configure: deps $(BUILD)/CMakeCache.txt

$(BUILD)/CMakeCache.txt: | deps
	$(CMAKE) -S . -B $(BUILD) $(CMAKE_FLAGS)

check: all
	$(CTEST) --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

install: all
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

# Benchmarks of the plain build: hash tables, MD5, kest-dump, kest-tool.
bench: all
	$(BUILD)/bench/bench-hashtab
	bench/md5-throughput.sh $(BUILD)/bench/bench-md5-file 200
	bench/dump-bench.sh $(BUILD) 100
	bench/kest-tool-bench.sh $(BUILD)
	bench/drom-macro-bench.sh $(BUILD)
	$(BUILD)/bench/bench-includes
	bench/real-headers-bench.sh $(BUILD)
	$(BUILD)/bench/bench-line-map
	bench/demangle-bench.sh $(BUILD)
	bench/backtrace-bench.sh $(BUILD)
	$(BUILD)/bench/bench-show-locus
	bench/ppdrv-bench.sh $(BUILD)
	bench/warnings-bench.sh $(BUILD)

# The same benchmarks once each at a tiny size, in seconds: each must run,
# print its figures and end with its goal lines (--goals N), so that none
# of them rots unnoticed.  The figures mean nothing at these sizes.
SMOKE = sh bench/smoke.sh
SMOKE_TIME = --benchmark_min_time=0.01
.PHONY: bench-smoke
bench-smoke: all
	$(SMOKE) --goals 4 $(BUILD)/bench/bench-hashtab $(SMOKE_TIME)
	$(SMOKE) --goals 1 bench/md5-throughput.sh $(BUILD)/bench/bench-md5-file 1
	$(SMOKE) --goals 1 bench/dump-bench.sh $(BUILD) 1
	$(SMOKE) --goals 7 bench/kest-tool-bench.sh $(BUILD) 20 5
	$(SMOKE) --goals 6 bench/drom-macro-bench.sh $(BUILD) 20000
	$(SMOKE) --goals 2 $(BUILD)/bench/bench-includes 5 100
	$(SMOKE) bench/real-headers-bench.sh $(BUILD) 2
	$(SMOKE) $(BUILD)/bench/bench-line-map $(SMOKE_TIME)
	$(SMOKE) bench/demangle-bench.sh $(BUILD) 1 0.01
	$(SMOKE) --goals 4 bench/backtrace-bench.sh $(BUILD) 2 20
	$(SMOKE) --goals 1 $(BUILD)/bench/bench-show-locus $(SMOKE_TIME)
	$(SMOKE) --goals 2 bench/ppdrv-bench.sh $(BUILD) 2 1
	$(SMOKE) --goals 1 bench/warnings-bench.sh $(BUILD) 100 400

# Fuzzing (clang with libFuzzer): `make fuzz' builds the targets into
# build-fuzz/, `make fuzz-run' runs each for FUZZ_SECONDS (see the README).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 30

fuzz-deps:
	@sh .ci/install-deps --fuzz

fuzz: fuzz-deps $(FUZZ_BUILD)/CMakeCache.txt
	$(CMAKE) --build $(FUZZ_BUILD) -j $(JOBS)

$(FUZZ_BUILD)/CMakeCache.txt: | fuzz-deps
	$(CMAKE) -S . -B $(FUZZ_BUILD) -DQEL_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

fuzz-run: fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_TARGETS)

clean:
	rm -rf build build-san build-fuzz
	rm -rf build-tsan
