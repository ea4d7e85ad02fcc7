# retrace: the two set-up commands are `make run` and `make test`.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps build build-asan web run test test-release test-asan bench fuzz clean

all: build

deps:
	@bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_WERROR=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRETRACE_SANITIZE=ON -DRETRACE_WERROR=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)

# The web player alone (retrace.wasm and retrace.js in build-web/), a build of its own for
# wasm32; the native build also builds it for `retrace web` when the toolchain is installed.
WEB_DIR ?= build-web
web: deps
	cmake -S src/host/web -B $(WEB_DIR) -G Ninja --toolchain $(CURDIR)/cmake/WasmToolchain.cmake -DCMAKE_BUILD_TYPE=Release -DRETRACE_WERROR=ON
	cmake --build $(WEB_DIR) -j $(JOBS)

# Plays the built-in intro: in a window where there is a display, in the terminal otherwise.
run: build
	./$(BUILD_DIR)/retrace

test-release: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# Every test, in the normal build and under AddressSanitizer + UndefinedBehaviorSanitizer.
test: test-release test-asan

bench: build
	./$(BUILD_DIR)/bench/retrace_bench

# Every libFuzzer harness for FUZZ_SECONDS each on its committed corpus (clang, in build-fuzz).
FUZZ_SECONDS ?= 30
fuzz: deps
	JOBS=$(JOBS) bash fuzz/run $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(WEB_DIR) build-fuzz
