# Generates a C++ source holding the collection site's shared files, site.js and site.css.
#   -DSCRIPT=<site.js> -DSTYLE=<site.css> -DOUT=<generated .cpp>
function(as_bytes file out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()
as_bytes("${SCRIPT}" script)
as_bytes("${STYLE}" style)
file(WRITE "${OUT}.tmp"
  "// Generated at build time.\n#include \"host/web/site_assets.hpp\"\nnamespace retrace::host {\nnamespace {\n"
  "const unsigned char kScript[] = {${script}};\nconst unsigned char kStyle[] = {${style}};\n}\n"
  "const std::string_view kSiteScript(reinterpret_cast<const char*>(kScript), sizeof kScript);\n"
  "const std::string_view kSiteStyle(reinterpret_cast<const char*>(kStyle), sizeof kStyle);\n}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
