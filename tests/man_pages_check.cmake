# The manual pages as mandoc's linter and man -l see them: any message about
# a page fails the check, and so does a footer that does not name this
# release (.Os trevolk VERSION).
#
#     cmake -DPAGES="trevolk.1;trevolk-list.1" -DVERSION=1.0.0 -P man_pages_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/skip_or_fail.cmake)

foreach(page IN LISTS PAGES)
  file(STRINGS ${page} footer REGEX "^\\.Os")
  if(NOT footer STREQUAL ".Os trevolk ${VERSION}")
    message(FATAL_ERROR "${page}: footer '${footer}', expected '.Os trevolk ${VERSION}'")
  endif()
endforeach()

find_program(MANDOC mandoc)
if(NOT MANDOC)
  skip_or_fail("mandoc is not installed (Debian package mandoc)")
endif()

execute_process(COMMAND ${MANDOC} -T lint ${PAGES}
  RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
# A page's own faults carry its name and a line; whether a page named in
# SEE ALSO is installed, or the machine's page index is current, says
# nothing about the page; a footer naming the program and its release, not
# the system, is what a page installed apart from the system's own should
# have, though mandoc counts it a matter of style.
string(REGEX MATCHALL "[^\n]*:[0-9]+:[0-9]+: [^\n]*" faults "${report}")
list(FILTER faults EXCLUDE REGEX "referenced manual not found")
list(FILTER faults EXCLUDE REGEX "STYLE: operating system explicitly specified: Os trevolk ")
if(faults OR status GREATER 2)
  string(REPLACE ";" "\n" faults "${faults}")
  message(FATAL_ERROR "mandoc -T lint (status ${status}):\n${faults}\n${report}")
endif()

find_program(MAN man)
if(MAN)
  foreach(page IN LISTS PAGES)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 MANPAGER=cat
                            ${MAN} --warnings -l ${page}
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
      message(FATAL_ERROR "man --warnings -l ${page} (status ${status}):\n${warnings}")
    endif()
  endforeach()
endif()
message("checked: ${PAGES}")
