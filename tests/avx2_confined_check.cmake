# The tool runs on every x86-64 processor only if no instruction that needs
# AVX stands outside the copy of its scans built over AVX2, which it enters
# only after asking the processor: every such instruction in the program's
# disassembly lies in a function of that copy (namespace scan_avx2).
#
#     cmake -DOBJDUMP=objdump -DTOOL=build/trevolk -P avx2_confined_check.cmake
include(${CMAKE_CURRENT_LIST_DIR}/skip_or_fail.cmake)

if(NOT OBJDUMP)
  skip_or_fail("objdump is not installed (Debian package binutils)")
endif()
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn -C ${TOOL}
  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed: ${errors}")
endif()

# AVX and AVX2 instructions are the VEX-encoded ones, whose names all begin
# with v (vmovdqu, vpcmpeqb, vzeroupper, ...).
string(REPLACE "\n" ";" lines "${listing}")
set(function "")
set(outside "")
set(inside 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
    set(function "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ *[0-9a-f]+:\t+v[a-z0-9]+ ")
    if(function MATCHES "^scan_avx2::")
      math(EXPR inside "${inside} + 1")
    else()
      list(APPEND outside "${function}: ${line}")
    endif()
  endif()
endforeach()
if(outside)
  list(REMOVE_DUPLICATES outside)
  string(REPLACE ";" "\n" outside "${outside}")
  message(FATAL_ERROR "instructions that need AVX outside the AVX2 scan:\n${outside}")
endif()
if(inside EQUAL 0)
  message(FATAL_ERROR "no AVX2 scan found in ${TOOL}")
endif()
message("${inside} instructions that need AVX, all in the AVX2 scan")
