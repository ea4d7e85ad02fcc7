# retrace: the two set-up commands are `make run` and `make test`.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: all deps build build-asan web run test test-release test-asan bench deb fuzz clean

all: build

deps:
	@bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_WERROR=ON \
		-DBUILD_TESTING=ON -DRETRACE_BENCHMARKS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRETRACE_SANITIZE=ON -DRETRACE_WERROR=ON \
		-DBUILD_TESTING=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)

# The web player alone (retrace.wasm and retrace.js in build-web/), a build of its own for
# wasm32; the native build also builds it for `retrace web` when the toolchain is installed.
WEB_DIR ?= build-web
web: deps
	cmake -S src/host/web/wasm -B $(WEB_DIR) -G Ninja --toolchain $(CURDIR)/cmake/WasmToolchain.cmake -DCMAKE_BUILD_TYPE=Release -DRETRACE_WERROR=ON
	cmake --build $(WEB_DIR) -j $(JOBS)

# Plays the built-in intro: in a window where there is a display, in the terminal otherwise.
# Installs and builds only what playing needs, in a build of its own: the program and the
# stand-alone player (and the web player where its toolchain is installed), compiled as a few
# large units, without tests, benchmarks or documentation.
RUN_DIR ?= build-run
run:
	@bash scripts/install-deps run
	cmake -S . -B $(RUN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DRETRACE_BENCHMARKS=OFF \
		-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=12
	cmake --build $(RUN_DIR) -j $(JOBS) --target retrace
	./$(RUN_DIR)/retrace

test-release: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

# Every test, in the normal build and under AddressSanitizer + UndefinedBehaviorSanitizer.
test: test-release test-asan

bench: build
	./$(BUILD_DIR)/bench/retrace_bench

# The Debian package, from a Release build of its own (hardened, stripped, no tests), made as
# others build: CMake's default generator. Two builds of one commit give the same bytes, in any
# folder: $(DEB_DIR)/packages/retrace_VERSION_ARCH.deb
DEB_DIR ?= build-deb
deb: deps
	cmake -S . -B $(DEB_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DRETRACE_BENCHMARKS=OFF \
		-DRETRACE_REPRODUCIBLE=ON
	cmake --build $(DEB_DIR) -j $(JOBS)
	cd $(DEB_DIR) && cpack -G DEB

# Every libFuzzer harness for FUZZ_SECONDS each on its committed corpus (clang, in build-fuzz).
FUZZ_SECONDS ?= 30
fuzz: deps
	JOBS=$(JOBS) bash fuzz/run $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(WEB_DIR) $(DEB_DIR) $(RUN_DIR) build-fuzz
