# ktvcat: the two set-up commands are `make run` and `make test`.
# Each target installs what it needs (scripts/install-deps) and nothing more.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
WINDOWS_DIR ?= build-windows
WINDOWS_SONGS ?= 200000
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
SAMPLE_MDB := samples/catalogue.mdb
SAMPLE_DB := samples/catalogue.db

# Whether the test and benchmark libraries are installed: a build for `make run`
# builds the tests and benchmarks too when it can, so that switching between
# targets does not turn them off and on.
installed = $(shell dpkg-query -W -f='$${Status}' $(1) 2>/dev/null | grep -q 'install ok installed' && echo ON || echo OFF)
configure = cmake -S . -B $(BUILD_DIR) -G Ninja $(1) $(CMAKE_FLAGS) >/dev/null

.PHONY: all deps deps-test deps-bench deps-package deps-windows configure build build-for-tests \
        build-for-bench test test-asan run bench fuzz screenshot install package windows \
        configure-windows test-windows fresh-machine clean

all: build

deps:
	@scripts/install-deps --run

deps-test:
	@scripts/install-deps --test

deps-bench:
	@scripts/install-deps --bench

deps-package:
	@scripts/install-deps --package

deps-windows:
	@scripts/install-deps --windows

configure: deps
	@$(call configure,-DKTVCAT_BUILD_TESTS=$(call installed,libgtest-dev) \
	  -DKTVCAT_BUILD_BENCH=$(call installed,libbenchmark-dev))

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-for-tests: deps-test
	@$(call configure,-DKTVCAT_BUILD_TESTS=ON -DKTVCAT_BUILD_BENCH=$(call installed,libbenchmark-dev))
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-for-bench: deps-bench
	@$(call configure,-DKTVCAT_BUILD_TESTS=$(call installed,libgtest-dev) -DKTVCAT_BUILD_BENCH=ON)
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test: the normal build, then the library and command-line tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
test: build-for-tests
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

test-asan: deps-test
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DKTVCAT_SANITIZE=ON -DKTVCAT_BUILD_GUI=OFF \
	  -DKTVCAT_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -LE no-sanitize

$(SAMPLE_MDB): | build
	@mkdir -p samples
	@$(BUILD_DIR)/bin/mdbgen catalogue --songs 2000 --seed 1 $(SAMPLE_MDB)

# Opens the window on the bundled sample catalogue.
run: build $(SAMPLE_MDB)
	@$(BUILD_DIR)/bin/ktvcat-gui $(SAMPLE_DB) $(SAMPLE_MDB)

bench: build-for-bench
	@bench/run

fuzz:
	@scripts/install-deps --fuzz
	@scripts/fuzz $(FUZZ_SECONDS)

screenshot: build $(SAMPLE_MDB)
	@scripts/install-deps --screenshot
	@scripts/screenshot

install: build
	@cmake --install $(BUILD_DIR)

# The Debian packages ktvcat_<version>_<arch>.deb (the command line) and
# ktvcat-gui_<version>_<arch>.deb (the window) in $(BUILD_DIR).
package: deps-package build
	@cd $(BUILD_DIR) && cpack -G DEB

# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64-x86_64.cmake):
# ktvcat.exe and mdbgen.exe, the zip and the NSIS installer in $(WINDOWS_DIR).
configure-windows: deps-windows
	@cmake -S . -B $(WINDOWS_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DKTVCAT_BUILD_TESTS=ON $(CMAKE_FLAGS) >/dev/null

# Wine's own notes (WINEDEBUG) stay out of the build's output: the build runs
# its tools and lists the test cases under wine.
windows: configure-windows
	@WINEDEBUG=-all cmake --build $(WINDOWS_DIR) -j $(JOBS) --target ktvcat mdbgen windows_package

# The Windows tests under wine: the unit tests that apply (CTest, each left-out
# one listed with its reason), then the programs against the Linux build's.
test-windows: configure-windows
	@WINEDEBUG=-all cmake --build $(WINDOWS_DIR) -j $(JOBS)
	@$(call configure,-DKTVCAT_BUILD_TESTS=$(call installed,libgtest-dev) \
	  -DKTVCAT_BUILD_BENCH=$(call installed,libbenchmark-dev))
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target ktvcat mdbgen
	@scripts/windows/run-tests $(WINDOWS_DIR) $(BUILD_DIR) $(JOBS) $(WINDOWS_SONGS)

# The README's commands on a clean Debian 12 root (what CI runs; needs root).
fresh-machine:
	@scripts/install-deps --fresh-machine
	@scripts/fresh-machine

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR) $(WINDOWS_DIR)
