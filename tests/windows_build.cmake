# Makes ready what the Windows tests run: the programs cross-built with
# mingw-w64, the zip CPack makes of them, and a Wine prefix, initialised
# once (its first start takes many seconds and writes to the error stream,
# so no test may be the first).
#
#     cmake -DSOURCE_DIR=dir -DBUILD_DIR=dir -DGIVEN=ON|OFF -DWINE_PREFIX=dir
#           -DCPACK=cpack -P windows_build.cmake
#
# BUILD_DIR is a Windows build folder; unless GIVEN, it is configured here
# with the repository's toolchain file the first time.
include(${CMAKE_CURRENT_LIST_DIR}/skip_or_fail.cmake)

find_program(WINE NAMES wine wine64)
find_program(WINESERVER NAMES wineserver wineserver64 PATHS /usr/lib/wine)
if(NOT WINE OR NOT WINESERVER)
  skip_or_fail("wine is not installed (Debian packages wine and wine64)")
endif()

if(NOT GIVEN AND NOT EXISTS "${BUILD_DIR}/CMakeCache.txt")
  find_program(MINGW_CXX x86_64-w64-mingw32-g++)
  if(NOT MINGW_CXX)
    skip_or_fail("x86_64-w64-mingw32-g++ is not installed (Debian package g++-mingw-w64-x86-64)")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BUILD_DIR}"
                          -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/mingw-w64.cmake
                          -DCMAKE_BUILD_TYPE=Release -DTREVOLK_TESTS=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    file(REMOVE "${BUILD_DIR}/CMakeCache.txt")
    message(FATAL_ERROR "configuring the Windows build failed:\n${out}")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --parallel 4
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building for Windows failed:\n${out}")
endif()
foreach(program trevolk.exe trevolk-list.exe)
  if(NOT EXISTS "${BUILD_DIR}/${program}")
    message(FATAL_ERROR "${BUILD_DIR} holds no ${program}")
  endif()
endforeach()
execute_process(COMMAND ${CPACK} -G ZIP WORKING_DIRECTORY "${BUILD_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G ZIP in ${BUILD_DIR} failed:\n${out}")
endif()

# mscoree and mshtml off: no offer to install Mono or Gecko.
if(NOT EXISTS "${WINE_PREFIX}/system.reg")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all
                          WINEDLLOVERRIDES=mscoree,mshtml= ${WINE} wineboot --init
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${WINE_PREFIX} ${WINESERVER} --wait)
  if(NOT status EQUAL 0 OR NOT EXISTS "${WINE_PREFIX}/system.reg")
    file(REMOVE_RECURSE "${WINE_PREFIX}")
    message(FATAL_ERROR "making the Wine prefix failed (${status}):\n${out}")
  endif()
endif()
# A Wine server for the prefix that outlives the gaps between the tests'
# runs: one that a run starts ends 3 seconds after its last process, and a
# run that starts as it ends can fail before the program starts.
execute_process(COMMAND sh -c "WINEPREFIX='${WINE_PREFIX}' '${WINESERVER}' -p300 </dev/null >/dev/null 2>&1")
message("ready: ${BUILD_DIR}/trevolk.exe and trevolk-list.exe, the zip, Wine prefix ${WINE_PREFIX}")
