# Builds the Debian package with CPack, unpacks it into a scratch root with
# dpkg -x, and checks what it holds: the two programs and their manual pages
# where Debian puts them, and nothing else; its control fields; and that the
# packaged generator runs the worked example.
#
#     cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DWORK=dir -DVERSION=1.0.0
#           -DEXAMPLES=dir -DMAN_DIR=dir -P package_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/skip_or_fail.cmake)

find_program(DPKG dpkg)
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG OR NOT DPKG_DEB)
  skip_or_fail("dpkg is not installed: not a Debian system")
endif()

function(run_or_fail)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
run_or_fail(${CPACK} -G DEB --config "${CONFIG}" -B "${WORK}/package")
file(GLOB packages "${WORK}/package/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package, found: ${packages}")
endif()
get_filename_component(package_name "${packages}" NAME)
if(NOT package_name MATCHES "^trevolk_${VERSION}_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "package file name: ${package_name}")
endif()

foreach(field_and_value "Package:trevolk" "Version:${VERSION}" "Section:utils")
  string(REPLACE ":" ";" pair "${field_and_value}")
  list(GET pair 0 field)
  list(GET pair 1 expected)
  run_or_fail(${DPKG_DEB} --field "${packages}" ${field})
  string(STRIP "${out}" value)
  if(NOT value STREQUAL expected)
    message(FATAL_ERROR "${field}: '${value}', expected '${expected}'")
  endif()
endforeach()
foreach(field Maintainer Description Depends)
  run_or_fail(${DPKG_DEB} --field "${packages}" ${field})
  string(STRIP "${out}" value)
  if(value STREQUAL "")
    message(FATAL_ERROR "${field} is empty")
  endif()
endforeach()
if(NOT value MATCHES "libc6")
  message(FATAL_ERROR "Depends does not name the C library: ${value}")
endif()

# Every file belongs to root, as installed files must.
run_or_fail(${DPKG_DEB} --contents "${packages}")
string(REGEX MATCHALL "[^\n]+" entries "${out}")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^[-d]rw?[-x]r-[-x]r-[-x] root/root ")
    message(FATAL_ERROR "not a root-owned, world-readable entry: ${entry}")
  endif()
endforeach()

set(root "${WORK}/root")
run_or_fail(${DPKG} -x "${packages}" "${root}")
file(GLOB_RECURSE held RELATIVE "${root}" "${root}/*")
list(SORT held)
set(expected usr/bin/trevolk usr/bin/trevolk-list
  usr/share/man/man1/trevolk-list.1 usr/share/man/man1/trevolk.1)
if(NOT held STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${held}\nexpected\n  ${expected}")
endif()
foreach(page trevolk.1 trevolk-list.1)
  file(SHA256 "${MAN_DIR}/${page}" want)
  file(SHA256 "${root}/usr/share/man/man1/${page}" got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "usr/share/man/man1/${page} differs from the source")
  endif()
endforeach()

# The packaged programs run: the generator writes the worked example's
# script, byte for byte; the list maker starts and answers a wrong command
# line with its usage and status 1.
# (execute_process would turn CR LF into LF in a variable: read the file.)
execute_process(COMMAND "${root}/usr/bin/trevolk" "A:\\" source.lst "C:\\BAK\\" destination.lst
  WORKING_DIRECTORY "${EXAMPLES}" RESULT_VARIABLE status OUTPUT_FILE "${WORK}/SYNC.BAT")
file(READ "${WORK}/SYNC.BAT" script HEX)
set(worked_example
  "copy A:\\DOC\\A.TXT C:\\BAK\\DOC\\A.TXT\r\n"
  "copy A:\\DOC\\B.TXT C:\\BAK\\DOC\\B.TXT\r\n"
  "md C:\\BAK\\NEW\r\n"
  "copy A:\\NEW\\C.TXT C:\\BAK\\NEW\\C.TXT\r\n"
  "del C:\\BAK\\OLD\\D.TXT\r\n"
  "rd C:\\BAK\\OLD\r\n")
string(CONCAT worked_example ${worked_example})
string(HEX "${worked_example}" worked_example)
if(NOT status EQUAL 0 OR NOT script STREQUAL worked_example)
  message(FATAL_ERROR "packaged trevolk (status ${status}) wrote, in hex:\n${script}")
endif()
execute_process(COMMAND "${root}/usr/bin/trevolk-list"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE usage)
if(NOT status EQUAL 1 OR NOT usage MATCHES "trevolk-list")
  message(FATAL_ERROR "packaged trevolk-list (status ${status}) printed:\n${out}${usage}")
endif()
message("${package_name} holds: ${held}")
