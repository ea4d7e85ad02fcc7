# What `cmake --install` puts in place: the retrace program, its man pages (retrace(1), and
# retrace-intro(5) for the sources' notation), bash, zsh and fish
# completions, a desktop entry that opens intros with retrace, the file type of intros named
# for retrace, a thumbnailer that shows an intro's picture in file managers, and the icon.
#
# The man page and the completions are written by retrace_generate_docs from the command line
# the program parses with; the icon is drawn by retrace_generate_icon.
include(GNUInstallDirs)

set(RETRACE_BASH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" CACHE STRING
    "Where bash-completion finds the bash completion")
set(RETRACE_ZSH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions" CACHE STRING
    "Where zsh finds the zsh completion (vendor-completions on Debian, site-functions elsewhere)")
set(RETRACE_FISH_COMPLETION_DIR "${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d" CACHE STRING
    "Where fish finds the fish completion")

add_executable(retrace_generate_docs "${CMAKE_SOURCE_DIR}/packaging/generate_docs.cpp")
target_link_libraries(retrace_generate_docs PRIVATE retrace_cli)
add_executable(retrace_generate_icon "${CMAKE_SOURCE_DIR}/packaging/generate_icon.cpp")
target_link_libraries(retrace_generate_icon PRIVATE PNG::PNG)

set(docs_dir "${CMAKE_BINARY_DIR}/packaging")
file(MAKE_DIRECTORY "${docs_dir}")
set(RETRACE_MAN_PAGE "${docs_dir}/retrace.1")
set(RETRACE_INTRO_MAN_PAGE "${docs_dir}/retrace-intro.5")
set(RETRACE_BASH_COMPLETION "${docs_dir}/retrace.bash")
set(RETRACE_ZSH_COMPLETION "${docs_dir}/_retrace")
set(RETRACE_FISH_COMPLETION "${docs_dir}/retrace.fish")
set(docs_outputs "")
foreach(format_out man:${RETRACE_MAN_PAGE} bash:${RETRACE_BASH_COMPLETION} zsh:${RETRACE_ZSH_COMPLETION}
                   fish:${RETRACE_FISH_COMPLETION} intro-man:${RETRACE_INTRO_MAN_PAGE})
  string(REPLACE ":" ";" format_out "${format_out}")
  list(GET format_out 0 format)
  list(GET format_out 1 out)
  add_custom_command(OUTPUT "${out}"
    COMMAND retrace_generate_docs ${format} "${out}"
    DEPENDS retrace_generate_docs
    COMMENT "Writing the ${format} documentation of retrace"
    VERBATIM)
  list(APPEND docs_outputs "${out}")
endforeach()
# Compressed for installing, as man-db and Debian expect; -n: no name or time stamp inside.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(page "${RETRACE_MAN_PAGE}" "${RETRACE_INTRO_MAN_PAGE}")
  add_custom_command(OUTPUT "${page}.gz"
    COMMAND "${GZIP_EXECUTABLE}" -9 -n -f -k "${page}"
    DEPENDS "${page}"
    VERBATIM)
endforeach()

set(icon_sizes 16 24 32 48 64 128 256)
set(icon_outputs "")
foreach(size ${icon_sizes})
  set(out "${docs_dir}/icons/${size}x${size}/retrace.png")
  add_custom_command(OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${docs_dir}/icons/${size}x${size}"
    COMMAND retrace_generate_icon ${size} "${out}"
    DEPENDS retrace_generate_icon
    VERBATIM)
  list(APPEND icon_outputs "${out}")
endforeach()
add_custom_target(retrace_docs ALL DEPENDS ${docs_outputs} "${RETRACE_MAN_PAGE}.gz" "${RETRACE_INTRO_MAN_PAGE}.gz"
                  ${icon_outputs})

install(TARGETS retrace RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${RETRACE_MAN_PAGE}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${RETRACE_INTRO_MAN_PAGE}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man5")
install(FILES "${RETRACE_BASH_COMPLETION}" DESTINATION "${RETRACE_BASH_COMPLETION_DIR}" RENAME retrace)
install(FILES "${RETRACE_ZSH_COMPLETION}" DESTINATION "${RETRACE_ZSH_COMPLETION_DIR}")
install(FILES "${RETRACE_FISH_COMPLETION}" DESTINATION "${RETRACE_FISH_COMPLETION_DIR}")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/retrace.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/retrace-mime.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages"
        RENAME retrace.xml)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/retrace.thumbnailer" DESTINATION "${CMAKE_INSTALL_DATADIR}/thumbnailers")
foreach(size ${icon_sizes})
  install(FILES "${docs_dir}/icons/${size}x${size}/retrace.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
