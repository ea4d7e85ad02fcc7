# Generates a C++ source holding the 256 glyphs (8x16, code page 437 order) of the system's
# console font package, used by the emulated text mode.
#   -DFONT=<path to .psf.gz> -DOUT=<generated .cpp>
find_program(GZIP_EXECUTABLE gzip REQUIRED)
if(NOT EXISTS "${FONT}")
  message(FATAL_ERROR "console font ${FONT} not found: run scripts/install-deps (package console-data)")
endif()
get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")  # also when the folder was removed after configuring
set(raw "${out_dir}/console_font.psf")
execute_process(COMMAND ${GZIP_EXECUTABLE} -dc "${FONT}" OUTPUT_FILE "${raw}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${FONT}")
endif()
file(READ "${raw}" header LIMIT 4 HEX)
string(SUBSTRING "${header}" 0 4 magic)
string(SUBSTRING "${header}" 6 2 charsize)
if(NOT magic STREQUAL "3604" OR NOT charsize STREQUAL "10")
  message(FATAL_ERROR "${FONT} is not an 8x16 PSF1 font")
endif()
file(READ "${raw}" glyphs OFFSET 4 LIMIT 4096 HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${FONT} at build time.\n"
  "#include \"machine/console_font.hpp\"\n"
  "namespace retrace::machine {\n"
  "const std::array<std::uint8_t, 4096> kConsoleFont8x16 = {${glyphs}};\n"
  "}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
