# The Debian package, built by CPack from the install rules (`make deb`): runtime library
# dependencies found by dpkg-shlibdeps, the binary stripped, copyright and changelog in
# /usr/share/doc/retrace as Debian policy asks.
set(RETRACE_PACKAGE_MAINTAINER "retrace developers <retrace@retrace.invalid>" CACHE STRING
    "Maintainer named in the Debian package (the default is a placeholder that reaches no one)")

set(package_doc_dir "${CMAKE_BINARY_DIR}/packaging/doc")
file(MAKE_DIRECTORY "${package_doc_dir}")
# The changelog and the files' time come from the commit, not the build clock: two builds of
# one commit give the same bytes.
add_custom_target(retrace_package_date
  COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DDOC_DIR=${package_doc_dir}
          -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${RETRACE_PACKAGE_MAINTAINER}"
          -P "${CMAKE_SOURCE_DIR}/cmake/PackageDate.cmake"
  BYPRODUCTS "${package_doc_dir}/changelog" "${package_doc_dir}/cpack_date.cmake"
  VERBATIM)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT "${package_doc_dir}/changelog.gz"
  COMMAND "${GZIP_EXECUTABLE}" -9 -n -f -k "${package_doc_dir}/changelog"
  DEPENDS "${package_doc_dir}/changelog" retrace_package_date
  VERBATIM)
add_custom_target(retrace_package_doc ALL DEPENDS "${package_doc_dir}/changelog.gz")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" "${package_doc_dir}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_PROJECT_CONFIG_FILE "${package_doc_dir}/cpack_date.cmake")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME retrace)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${RETRACE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}/packages")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Linked libraries come from dpkg-shlibdeps; these are files retrace opens. SDL 2 (windows),
# FFmpeg (videos) and libarchive (archives as inputs) are loaded when first wanted, so they are
# recommended, not required: libarchive alone would bring some 40 MB of dependencies.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
string(REGEX MATCH "^[0-9]+" avformat_major "${FFMPEG_libavformat_VERSION}")
string(REGEX MATCH "^[0-9]+" avcodec_major "${FFMPEG_libavcodec_VERSION}")
string(REGEX MATCH "^[0-9]+" avutil_major "${FFMPEG_libavutil_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libarchive13, libsdl2-2.0-0, libavformat${avformat_major}, libavcodec${avcodec_major}, libavutil${avutil_major}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for DOS-era VGA intros, pixel- and frame-exact")
# Lines of at most 80 characters, as dpkg shows them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
retrace plays DOS-era VGA intros on today's machines, without a DOS
emulator. An intro is one content image: a 320x200 picture with its
palette, a font sheet, a scroll script, the choice of transitions and a
text-mode end screen.
retrace runs the intro's player on a small emulated PC, exact to the pixel
and the frame, and plays it in a window or in the terminal, records it as a
video, GIF, APNG or PNG frames, shows what it holds, and unpacks it into
editable sources and packs it back.]])
include(CPack)
