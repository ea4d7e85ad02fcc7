# The Debian package, built by CPack from the install rules (`make deb`): runtime library
# dependencies found by dpkg-shlibdeps, the binary stripped, copyright and changelog in
# /usr/share/doc/retrace as Debian policy asks.
set(RETRACE_PACKAGE_MAINTAINER "retrace developers <retrace@retrace.invalid>" CACHE STRING
    "Maintainer named in the Debian package (the default is a placeholder that reaches no one)")

set(package_doc_dir "${CMAKE_BINARY_DIR}/packaging/doc")
file(MAKE_DIRECTORY "${package_doc_dir}")
string(TIMESTAMP package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)  # SOURCE_DATE_EPOCH when set
string(TIMESTAMP package_year "%Y" UTC)
file(WRITE "${package_doc_dir}/changelog"
  "retrace (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Built from the retrace sources.\n\n"
  " -- ${RETRACE_PACKAGE_MAINTAINER}  ${package_date}\n")
file(WRITE "${package_doc_dir}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: retrace\n\n"
  "Files: *\n"
  "Copyright: ${package_year} the retrace developers\n"
  "License: all-rights-reserved\n\n"
  "License: all-rights-reserved\n"
  " No licence has been granted for retrace yet: all rights are reserved by its developers.\n")
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT "${package_doc_dir}/changelog.gz"
  COMMAND "${GZIP_EXECUTABLE}" -9 -n -f -k "${package_doc_dir}/changelog"
  DEPENDS "${package_doc_dir}/changelog"
  VERBATIM)
add_custom_target(retrace_package_doc ALL DEPENDS "${package_doc_dir}/changelog.gz")
install(FILES "${package_doc_dir}/copyright" "${package_doc_dir}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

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
