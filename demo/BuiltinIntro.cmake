# The built-in intro: the pack tool packs the demo's sources (picture.png and font.png are
# committed) into a content image and writes it out as a C++ array for the retrace program.
# The generator is the tool that drew the two PNGs:
#   build/retrace_demo_generate demo/ /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
set(RETRACE_DEMO_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH
    "TrueType font the demo's glyphs were rendered from, and retrace new renders its starter's from")

add_executable(retrace_demo_generate ${CMAKE_SOURCE_DIR}/demo/generate.cpp)
target_link_libraries(retrace_demo_generate PRIVATE retrace_host_core Freetype::Freetype)

add_executable(retrace_pack_tool ${CMAKE_SOURCE_DIR}/demo/pack_tool.cpp)
target_link_libraries(retrace_pack_tool PRIVATE retrace_host_core)

set(demo_build_dir "${CMAKE_BINARY_DIR}/demo")
file(GLOB demo_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/*.toml ${CMAKE_SOURCE_DIR}/demo/*.txt
     ${CMAKE_SOURCE_DIR}/demo/*.png)
set(builtin_intro_cpp "${RETRACE_GENERATED_DIR}/builtin_intro_image.cpp")
add_custom_command(
  OUTPUT "${builtin_intro_cpp}" "${demo_build_dir}/intro.bin"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${demo_build_dir}" "${RETRACE_GENERATED_DIR}"
  COMMAND retrace_pack_tool "${CMAKE_SOURCE_DIR}/demo" "${demo_build_dir}/intro.bin" "${builtin_intro_cpp}"
  DEPENDS retrace_pack_tool ${demo_sources}
  COMMENT "Packing the built-in intro"
  VERBATIM)
