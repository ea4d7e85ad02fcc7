# The package's date, for a package whose bytes depend only on its sources: SOURCE_DATE_EPOCH
# when set, else the time of the commit built (else the epoch). Run as a script at every build,
# it writes the Debian changelog dated then, and a CPack file that gives cpack the same time for
# every file in the package. Both are rewritten only when their text changes.
#
# -DSOURCE_DIR=<checkout> -DDOC_DIR=<folder> -DVERSION=<x.y.z> -DMAINTAINER=<name <mail>>
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch 0)
endif()
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")  # string(TIMESTAMP) takes its time from here
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)

function(write_if_changed path text)
  file(WRITE "${path}.tmp" "${text}")
  file(COPY_FILE "${path}.tmp" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.tmp")
endfunction()

string(CONCAT changelog
  "retrace (${VERSION}) unstable; urgency=medium\n\n"
  "  * Built from the retrace sources.\n\n"
  " -- ${MAINTAINER}  ${date}\n")
write_if_changed("${DOC_DIR}/changelog" "${changelog}")
string(CONCAT cpack_date
  "# Written by cmake/PackageDate.cmake: the time of every file in the package.\n"
  "if(\"\$ENV{SOURCE_DATE_EPOCH}\" STREQUAL \"\")\n  set(ENV{SOURCE_DATE_EPOCH} ${epoch})\nendif()\n")
write_if_changed("${DOC_DIR}/cpack_date.cmake" "${cpack_date}")
