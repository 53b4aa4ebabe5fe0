# Runs lintian, Debian's package checker, on the package that package_check
# made: any tag it prints, an error, a warning or an informational one, fails
# the check (a tag the package overrides, with its reason, is not printed).
#
#     cmake -DPACKAGE_DIR=dir -P lintian_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/skip_or_fail.cmake)

find_program(LINTIAN lintian)
if(NOT LINTIAN)
  skip_or_fail("lintian is not installed (Debian package lintian)")
endif()

file(GLOB packages "${PACKAGE_DIR}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${PACKAGE_DIR}, found: ${packages}")
endif()
execute_process(COMMAND ${LINTIAN} --display-info --fail-on error,warning,info ${packages}
  RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT tags STREQUAL "")
  message(FATAL_ERROR "lintian (status ${status}) on ${packages}:\n${tags}${errors}")
endif()
message("lintian: no tag on ${packages}")
