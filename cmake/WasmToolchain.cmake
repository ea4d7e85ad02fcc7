# Cross-compiling for the web player: clang for wasm32-wasi with Debian's wasi-libc and libc++
# for wasm32 (packages clang, lld, wasi-libc, libc++-dev-wasm32, libclang-rt-dev-wasm32).
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(triple wasm32-wasi)

find_program(RETRACE_WASM_CXX NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_CXX_COMPILER "${RETRACE_WASM_CXX}")
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_SYSROOT /usr)
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor -Wl,--no-entry")
# Compiler checks link a program; the reactor model has no main to run.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
