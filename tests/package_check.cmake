# Builds the Debian package with CPack, unpacks it into a scratch root with
# dpkg -x, and checks what it holds: the two programs, their manual pages
# gzipped, the licence and the changes where Debian puts them, and nothing
# else; its control fields; and that the packaged generator runs the worked
# example. Whether Debian's own checker passes it is lintian_check.cmake's
# question.
#
#     cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DWORK=dir -DVERSION=1.0.0
#           -DEXAMPLES=dir -DSOURCE_DIR=dir -P package_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/skip_or_fail.cmake)

find_program(DPKG dpkg)
find_program(DPKG_DEB dpkg-deb)
find_program(GZIP gzip)
if(NOT DPKG OR NOT DPKG_DEB OR NOT GZIP)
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
if(NOT package_name MATCHES "^trevolk_${VERSION}-1_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "package file name: ${package_name}")
endif()

foreach(field_and_value "Package:trevolk" "Version:${VERSION}-1" "Section:utils")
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
  usr/share/doc/trevolk/changelog.Debian.gz usr/share/doc/trevolk/changelog.gz
  usr/share/doc/trevolk/copyright usr/share/lintian/overrides/trevolk
  usr/share/man/man1/trevolk-list.1.gz usr/share/man/man1/trevolk.1.gz)
if(NOT held STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${held}\nexpected\n  ${expected}")
endif()

# Each gzipped file as gzip -9n writes it: the header holds no name and no
# time (flags and time zero) and says the best compression (2); inside, the
# text it was made from.
function(check_gzipped packaged source)
  file(READ "${root}/${packaged}" header LIMIT 10 HEX)
  if(NOT header MATCHES "^1f8b08000000000002")
    message(FATAL_ERROR "${packaged} is not as gzip -9n writes it: header ${header}")
  endif()
  execute_process(COMMAND ${GZIP} -dc "${root}/${packaged}" OUTPUT_FILE "${WORK}/unpacked"
    RESULT_VARIABLE status)
  file(SHA256 "${WORK}/unpacked" got)
  file(SHA256 "${source}" want)
  if(NOT status EQUAL 0 OR NOT got STREQUAL want)
    message(FATAL_ERROR "${packaged} does not unpack to ${source} (gzip status ${status})")
  endif()
endfunction()
check_gzipped(usr/share/man/man1/trevolk.1.gz "${SOURCE_DIR}/man/trevolk.1")
check_gzipped(usr/share/man/man1/trevolk-list.1.gz "${SOURCE_DIR}/man/trevolk-list.1")
check_gzipped(usr/share/doc/trevolk/changelog.gz "${SOURCE_DIR}/CHANGELOG.md")
execute_process(COMMAND ${GZIP} -dc "${root}/usr/share/doc/trevolk/changelog.Debian.gz"
  OUTPUT_VARIABLE debian_changes)
if(NOT debian_changes MATCHES "^trevolk \\(${VERSION}-1\\) ")
  message(FATAL_ERROR "changelog.Debian.gz does not begin with this revision:\n${debian_changes}")
endif()

# The copyright file in the machine-readable form, with the licence's own
# words: the copyright line of LICENSE and its terms, each line indented by
# one space, an empty one written as a full stop.
file(READ "${root}/usr/share/doc/trevolk/copyright" copyright)
file(READ "${SOURCE_DIR}/LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)\n\n(.*)" line "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms "${terms}")
string(CONCAT want_copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: trevolk\n\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  " ${terms}\n")
if(NOT holder OR NOT copyright STREQUAL want_copyright)
  message(FATAL_ERROR "usr/share/doc/trevolk/copyright reads\n${copyright}\nexpected\n${want_copyright}")
endif()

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
