# The built-in intro: the generator renders the demo's picture and font, the pack tool packs the
# demo's sources into a content image and writes it out as a C++ array for the retrace program.
set(RETRACE_DEMO_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" CACHE FILEPATH
    "TrueType font the built-in intro's glyphs are rendered from")

add_executable(retrace_demo_generate ${CMAKE_SOURCE_DIR}/demo/generate.cpp)
target_link_libraries(retrace_demo_generate PRIVATE retrace_host_core Freetype::Freetype)

add_executable(retrace_pack_tool ${CMAKE_SOURCE_DIR}/demo/pack_tool.cpp)
target_link_libraries(retrace_pack_tool PRIVATE retrace_host_core)

set(demo_build_dir "${CMAKE_BINARY_DIR}/demo")
file(GLOB demo_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/*.toml ${CMAKE_SOURCE_DIR}/demo/*.txt)
set(builtin_intro_cpp "${RETRACE_GENERATED_DIR}/builtin_intro_image.cpp")
add_custom_command(
  OUTPUT "${builtin_intro_cpp}" "${demo_build_dir}/intro.bin"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${demo_build_dir}" "${RETRACE_GENERATED_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy ${demo_sources} "${demo_build_dir}"
  COMMAND retrace_demo_generate "${demo_build_dir}" "${RETRACE_DEMO_FONT}"
  COMMAND retrace_pack_tool "${demo_build_dir}" "${demo_build_dir}/intro.bin" "${builtin_intro_cpp}"
  DEPENDS retrace_demo_generate retrace_pack_tool ${demo_sources} "${RETRACE_DEMO_FONT}"
  COMMENT "Packing the built-in intro"
  VERBATIM)
