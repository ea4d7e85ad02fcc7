# Generates a C++ source holding the web player (retrace.wasm and retrace.js) for `retrace web`,
# or, with WASM empty, one that says the program was built without it.
#   -DWASM=<retrace.wasm or empty> -DJS=<retrace.js> -DOUT=<generated .cpp>
set(head "// Generated at build time.\n#include \"host/web/web_page.hpp\"\nnamespace retrace::host {\n")
if(WASM STREQUAL "")
  set(body "std::optional<WebPlayerFiles> builtinWebPlayer() { return std::nullopt; }\n")
else()
  file(READ "${WASM}" wasm HEX)
  file(READ "${JS}" js HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," wasm "${wasm}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," js "${js}")
  string(CONCAT body
    "namespace {\n"
    "const unsigned char kWasm[] = {${wasm}};\n"
    "const unsigned char kModule[] = {${js}};\n"
    "}\n"
    "std::optional<WebPlayerFiles> builtinWebPlayer() {\n"
    "    return WebPlayerFiles{{kWasm, sizeof kWasm}, {reinterpret_cast<const char*>(kModule), sizeof kModule}};\n"
    "}\n")
endif()
file(WRITE "${OUT}.tmp" "${head}${body}}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
