# The web player inside the native program, for `retrace web`. Where the wasm32 toolchain is
# installed (scripts/install-deps puts it there), the native build builds the web player as
# a build of its own in <build>/web (src/host/web/wasm, cmake/WasmToolchain.cmake) and embeds
# retrace.wasm and retrace.js; without the toolchain it still builds, and `retrace web` says
# that this program was built without the web player. RETRACE_WEB=OFF skips it on purpose.
option(RETRACE_WEB "Build the web player into retrace (needs the wasm32 toolchain)" ON)

set(web_player_cpp "${RETRACE_GENERATED_DIR}/web_player_files.cpp")
set(web_dir "${CMAKE_BINARY_DIR}/web")
set(web_found OFF)
if(RETRACE_WEB)
  find_program(RETRACE_WASM_OPT wasm-opt)
  find_program(RETRACE_WASM_LD wasm-ld)
  find_program(RETRACE_CLANGXX NAMES clang++ clang++-14)
  find_file(RETRACE_WASI_LIBCXX libc++.a PATHS /usr/lib/wasm32-wasi NO_DEFAULT_PATH)
  find_file(RETRACE_WASI_CRT libclang_rt.builtins-wasm32.a
            PATHS /usr/lib/llvm-14/lib/clang/14.0.6/lib/wasi /usr/lib/llvm-14/lib/clang/14/lib/wasi NO_DEFAULT_PATH)
  if(RETRACE_WASM_OPT AND RETRACE_WASM_LD AND RETRACE_CLANGXX AND RETRACE_WASI_LIBCXX AND RETRACE_WASI_CRT)
    set(web_found ON)
  else()
    message(STATUS "retrace web: no wasm32 toolchain found (scripts/install-deps): built without the web player")
  endif()
endif()

if(web_found)
  file(GLOB_RECURSE web_inputs CONFIGURE_DEPENDS src/machine/*.cpp src/machine/*.hpp src/player/*.cpp
       src/player/*.hpp src/host/web/wasm/*)
  list(APPEND web_inputs ${CMAKE_SOURCE_DIR}/src/host/session/key_notation.cpp ${CMAKE_SOURCE_DIR}/src/host/session/key_notation.hpp)
  add_custom_command(
    OUTPUT "${web_dir}/retrace.wasm" "${web_dir}/retrace.js"
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}/src/host/web/wasm -B ${web_dir} -G ${CMAKE_GENERATOR}
            --toolchain ${CMAKE_SOURCE_DIR}/cmake/WasmToolchain.cmake -DCMAKE_BUILD_TYPE=Release
            -DRETRACE_CONSOLE_FONT=${RETRACE_CONSOLE_FONT} -DRETRACE_WERROR=${RETRACE_WERROR}
    COMMAND ${CMAKE_COMMAND} --build ${web_dir}
    DEPENDS ${web_inputs} ${CMAKE_SOURCE_DIR}/cmake/WasmToolchain.cmake ${CMAKE_SOURCE_DIR}/cmake/EmbedConsoleFont.cmake
    COMMENT "Building the web player (wasm32)"
    VERBATIM)
  set(web_wasm "${web_dir}/retrace.wasm")
  set(web_embed_depends "${web_dir}/retrace.wasm" "${web_dir}/retrace.js")
else()
  set(web_wasm "")
  set(web_embed_depends "")
endif()
add_custom_command(
  OUTPUT "${web_player_cpp}"
  COMMAND ${CMAKE_COMMAND} -DWASM=${web_wasm} -DJS=${web_dir}/retrace.js -DOUT=${web_player_cpp}
          -P ${CMAKE_SOURCE_DIR}/cmake/EmbedWebPlayer.cmake
  DEPENDS ${web_embed_depends} ${CMAKE_SOURCE_DIR}/cmake/EmbedWebPlayer.cmake
  COMMENT "Embedding the web player"
  VERBATIM)
# The page writer sits beside what it embeds, above the rest of the host code.
target_sources(retrace_host PRIVATE "${web_player_cpp}")

# The collection site's shared script and style sheet.
set(site_assets_cpp "${RETRACE_GENERATED_DIR}/site_assets.cpp")
add_custom_command(
  OUTPUT "${site_assets_cpp}"
  COMMAND ${CMAKE_COMMAND} -DSCRIPT=${CMAKE_SOURCE_DIR}/src/host/web/site/site.js
          -DSTYLE=${CMAKE_SOURCE_DIR}/src/host/web/site/site.css -DOUT=${site_assets_cpp}
          -P ${CMAKE_SOURCE_DIR}/cmake/EmbedSiteAssets.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/src/host/web/site/site.js ${CMAKE_SOURCE_DIR}/src/host/web/site/site.css
          ${CMAKE_SOURCE_DIR}/cmake/EmbedSiteAssets.cmake
  COMMENT "Embedding the site's script and style"
  VERBATIM)
target_sources(retrace_host PRIVATE "${site_assets_cpp}")
