# ktvcat: the two set-up commands are `make run` and `make test`.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
SAMPLE_MDB := samples/catalogue.mdb
SAMPLE_DB := samples/catalogue.db

.PHONY: all deps configure build test test-asan run bench fuzz screenshot install clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Every test: the normal build, then the library and command-line tests again
# under AddressSanitizer and UndefinedBehaviorSanitizer.
test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

test-asan: deps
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

bench: build
	@bench/run

fuzz: deps
	@scripts/fuzz $(FUZZ_SECONDS)

screenshot: build $(SAMPLE_MDB)
	@scripts/screenshot

install: build
	@cmake --install $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR)
