# The version and the commit retrace was built from, for `retrace --version`.
#
# Included from CMakeLists.txt, it defines the library retrace_version. Its source is written by
# this same file run as a script at every build (not only when configuring), so a build after a
# new commit reports that commit; the source is rewritten only when its text changes, so an
# unchanged commit recompiles nothing. Outside git (a source tarball) the commit comes from
# RETRACE_GIT_COMMIT, or reads "unknown".
if(CMAKE_SCRIPT_MODE_FILE)
  # -DSOURCE_DIR=<checkout> -DOUT=<version.cpp> -DVERSION=<x.y.z> [-DCOMMIT=<given commit>]
  set(commit "${COMMIT}")
  find_program(GIT_EXECUTABLE git)
  if(commit STREQUAL "" AND GIT_EXECUTABLE)
    # Only the source's own repository: a tarball unpacked inside another checkout has none.
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${SOURCE_DIR}" source)
    endif()
    if(rc EQUAL 0 AND top STREQUAL source)
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      # --no-optional-locks: never take the index lock of a checkout someone is working in.
      execute_process(COMMAND "${GIT_EXECUTABLE}" --no-optional-locks -C "${SOURCE_DIR}" status --porcelain
                              --untracked-files=no
                      OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT commit STREQUAL "" AND NOT changes STREQUAL "")
        string(APPEND commit "-dirty")
      endif()
    endif()
  endif()
  if(commit STREQUAL "")
    set(commit "unknown")
  endif()
  file(WRITE "${OUT}.tmp"
    "// Written at build time by cmake/Version.cmake.\n"
    "#include \"version.hpp\"\n"
    "namespace retrace {\n"
    "const char* const kVersion = \"${VERSION}\";\n"
    "const char* const kGitCommit = \"${commit}\";\n"
    "}\n")
  file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUT}.tmp")
  return()
endif()

set(RETRACE_GIT_COMMIT "" CACHE STRING "Commit that --version reports when the source is not a git checkout")
set(version_cpp "${RETRACE_GENERATED_DIR}/version.cpp")
add_custom_target(retrace_version_source
  COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${version_cpp} -DVERSION=${PROJECT_VERSION}
          -DCOMMIT=${RETRACE_GIT_COMMIT} -P "${CMAKE_CURRENT_LIST_FILE}"
  BYPRODUCTS "${version_cpp}"
  VERBATIM)
add_library(retrace_version STATIC "${version_cpp}")
add_dependencies(retrace_version retrace_version_source)
target_include_directories(retrace_version PUBLIC "${CMAKE_SOURCE_DIR}/src")
