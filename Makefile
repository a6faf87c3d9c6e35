# Meridian's front door.
#   make run    set up, build, and play the client against the bundled development server
#   make test   set up, build, and run every test (also under ASan + UBSan, and the threaded ones under TSan)
#   make bench  build and run the benchmarks
#   make soak   the client playing by itself among a crowd for SOAK_SECONDS, memory and frame times watched
#   make fuzz   build and run the fuzz targets, each for FUZZ_SECONDS
#   make install, make package   install into PREFIX (/usr/local), or build the two .debs in build/release/package
#   make format  apply the committed format (.clang-format); make test checks it
#   make lint    clang-tidy's checks that find real faults (.clang-tidy) over the programs' sources
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_DIR ?= build
RELEASE := $(BUILD_DIR)/release
ASAN := $(BUILD_DIR)/asan
TSAN := $(BUILD_DIR)/tsan
FUZZ := $(BUILD_DIR)/fuzz
FUZZ_SECONDS ?= 60
# Targets run at once; make test's short runs take about 20 s each.
FUZZ_JOBS ?= 2
FUZZ_TEST_SECONDS ?= 20
CTEST_FLAGS ?= --output-on-failure --no-tests=error

.PHONY: all deps configure build build-asan build-tsan build-fuzz run test test-release test-asan test-tsan test-fuzz \
        fuzz bench soak clean format format-check lint

all: build

# What scripts/install-deps sets up: building and playing, and for the targets of the
# tests (and whatever they build first) what the tests add.
DEPS_SETS := --run
test test-release test-asan test-tsan test-fuzz build-asan build-tsan build-fuzz fuzz format format-check lint: \
  DEPS_SETS := --run --test
deps:
	@scripts/install-deps $(DEPS_SETS)

configure: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(RELEASE) -j $(JOBS)

build-asan: deps
	@cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMERIDIAN_SANITIZE=ON -DMERIDIAN_BENCH=OFF >/dev/null
	@cmake --build $(ASAN) -j $(JOBS) --target meridian_tests

test-release: configure
	@cmake --build $(RELEASE) -j $(JOBS) --target meridian_tests
	ctest --test-dir $(RELEASE) -j $(JOBS) $(CTEST_FLAGS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(ASAN) -j $(JOBS) $(CTEST_FLAGS)

# Only the areas with threads of their own: the network, the applications and the server.
build-tsan: deps
	@cmake -S . -B $(TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMERIDIAN_TSAN=ON -DMERIDIAN_BENCH=OFF >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target meridian_threaded_tests

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	ctest --test-dir $(TSAN) -j $(JOBS) -L '^(net|app|server)$$' $(CTEST_FLAGS)

# The libFuzzer targets under fuzz/, built with clang and ASan + UBSan, alone.
build-fuzz: deps
	@cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DMERIDIAN_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target meridian_fuzz_targets

# Short runs from the seed corpus; what they find beyond it is thrown away.
test-fuzz: build-fuzz
	fuzz/run $(FUZZ) $(FUZZ_TEST_SECONDS) $(FUZZ_JOBS)

# Longer runs; the corpus they grow is kept in build/fuzz/corpus for the next.
fuzz: build-fuzz
	fuzz/run $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ)/corpus

test: format-check test-release test-asan test-tsan test-fuzz

# Every C++ source tracked, against .clang-format (clang-format 14, Debian's).
SOURCES_TO_FORMAT = git ls-files -z '*.h' '*.cpp'
format-check: deps
	@$(SOURCES_TO_FORMAT) | xargs -0 clang-format --dry-run -Werror
format: deps
	@$(SOURCES_TO_FORMAT) | xargs -0 clang-format -i

# clang-tidy reads a build of its own, file by file (no unity batches), of the libraries
# and the applications.
LINT := $(BUILD_DIR)/lint
lint: deps
	@cmake -S . -B $(LINT) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DMERIDIAN_UNITY=OFF -DMERIDIAN_PCH=OFF -DMERIDIAN_BENCH=OFF >/dev/null
	run-clang-tidy -p $(LINT) -j $(JOBS) -quiet '$(CURDIR)/(src|server|app)/'

run: configure
	@cmake --build $(RELEASE) -j $(JOBS) --target meridian-client meridian-server
	@scripts/play

# Installing (DESTDIR works too) and the Debian package, both from the release build.
.PHONY: install package
PREFIX ?= /usr/local
# Only the programs and what is installed with them, not the tests and benchmarks.
INSTALLED_TARGETS := meridian-client meridian-server meridian_install_files
install: configure
	@cmake --build $(RELEASE) -j $(JOBS) --target $(INSTALLED_TARGETS)
	cmake --install $(RELEASE) --prefix $(PREFIX)

# meridian-client and meridian-server, in build/release/package.
package: configure
	@cmake --build $(RELEASE) -j $(JOBS) --target $(INSTALLED_TARGETS)
	cd $(RELEASE) && cpack -G DEB

bench: build
	@scripts/bench $(RELEASE)

# The client playing by itself among a crowd for SOAK_SECONDS (default 10 minutes).
SOAK_SECONDS ?= 600
SOAK_MONSTERS ?= 300
soak: configure
	@cmake --build $(RELEASE) -j $(JOBS) --target meridian-soak
	$(RELEASE)/meridian-soak --seconds $(SOAK_SECONDS) --monsters $(SOAK_MONSTERS)

clean:
	rm -rf $(BUILD_DIR)
