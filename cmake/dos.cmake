# The DOS programs: .COM files made by clang for the 386 in real mode and
# linked by ld.lld with the DOS runtime in dos/ (see dos/README.md).
#
#   add_dos_program(TARGET OUTPUT NAME.COM SOURCES file... [DEFINITIONS d...] [INCLUDES dir...])
#
# builds OUTPUT in the build folder from the sources and the runtime, each
# compiled with the flags below, as the target TARGET, part of the default
# build. Where clang, ld.lld or the 32-bit C and C++ headers are missing,
# TREVOLK_DOS_FOUND is off and the caller says so.

find_program(TREVOLK_DOS_CLANG NAMES clang++-14 clang++)
find_program(TREVOLK_DOS_LLD NAMES ld.lld-14 ld.lld)

set(trevolk_dos_flags
  --target=i386-linux-gnu -m16 -march=i386 -Os -std=c++17
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-pic -fno-stack-protector
  -ffunction-sections -fdata-sections -U_FORTIFY_SOURCE
  -Wall -Wextra -DTREVOLK_DOS -DTREVOLK_PORTABLE)
set(trevolk_dos_runtime_sources
  ${PROJECT_SOURCE_DIR}/dos/start.S
  ${PROJECT_SOURCE_DIR}/dos/dos.cpp
  ${PROJECT_SOURCE_DIR}/dos/libc.cpp
  ${PROJECT_SOURCE_DIR}/dos/stdio.cpp)

set(TREVOLK_DOS_FOUND OFF)
set(trevolk_dos_missing "clang++ not found")
if(TREVOLK_DOS_CLANG AND NOT TREVOLK_DOS_LLD)
  set(trevolk_dos_missing "ld.lld not found")
elseif(TREVOLK_DOS_CLANG)
  # The C and C++ headers for 32-bit x86, which the shared code includes.
  set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/dos_probe.cpp)
  file(WRITE ${probe} "#include <cstdio>\n#include <cstring>\n#include <memory>\n#include <charconv>\n")
  execute_process(COMMAND ${TREVOLK_DOS_CLANG} ${trevolk_dos_flags} -fsyntax-only ${probe}
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(TREVOLK_DOS_FOUND ON)
  else()
    set(trevolk_dos_missing "no 32-bit C and C++ headers for clang")
  endif()
endif()

function(add_dos_program target)
  cmake_parse_arguments(PARSE_ARGV 1 dos "" "OUTPUT" "SOURCES;DEFINITIONS;INCLUDES")
  set(objects)
  set(flags ${trevolk_dos_flags})
  foreach(definition IN LISTS dos_DEFINITIONS)
    list(APPEND flags -D${definition})
  endforeach()
  foreach(folder IN LISTS dos_INCLUDES)
    list(APPEND flags -I${folder})
  endforeach()
  list(APPEND flags -I${PROJECT_SOURCE_DIR}/dos)
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.dir)
  foreach(source IN LISTS dos_SOURCES trevolk_dos_runtime_sources)
    get_filename_component(name ${source} NAME)
    set(object ${object_dir}/${name}.o)
    set(extra)
    # The library's own loops must not become calls of the functions they are.
    if(name STREQUAL "libc.cpp")
      set(extra -fno-builtin)
    endif()
    set(depends DEPENDS ${source})
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.20)
      list(APPEND depends DEPFILE ${object}.d)
    endif()
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
      COMMAND ${TREVOLK_DOS_CLANG} ${flags} ${extra} -MD -MF ${object}.d -c ${source} -o ${object}
      ${depends}
      COMMENT "DOS: compiling ${name}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(script ${PROJECT_SOURCE_DIR}/dos/com.ld)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${dos_OUTPUT})
  add_custom_command(OUTPUT ${output}
    COMMAND ${TREVOLK_DOS_LLD} -T ${script} --gc-sections --oformat=binary
            -Map=${output}.map -o ${output} ${objects}
    DEPENDS ${objects} ${script}
    COMMENT "DOS: linking ${dos_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  set_target_properties(${target} PROPERTIES DOS_PROGRAM ${output})
endfunction()
