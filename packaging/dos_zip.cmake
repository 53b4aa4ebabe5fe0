# Makes the DOS zip, as a DOS user copies it to a disk:
#
#     cmake -DOUT=trevolk-1.0.0-dos.zip -DGENERATOR=TREVOLK.COM -DLIST_MAKER=TREVLIST.COM
#           -DREADME=README-dos.txt -DSTAGE=folder -P dos_zip.cmake
#
# The two programs and README.TXT, 8.3 names in capitals; the README in
# CR LF and ASCII, with no byte-order mark, as DOS's TYPE and editors read
# it. Every file is dated 1980-01-02, a date DOS shows, not the build's.
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
file(READ "${README}" text)
if(NOT text MATCHES "^[\t\n\r -~]*$")
  message(FATAL_ERROR "${README} holds a byte that is not ASCII")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${STAGE}/README.TXT" "${text}")
configure_file("${GENERATOR}" "${STAGE}/TREVOLK.COM" COPYONLY)
configure_file("${LIST_MAKER}" "${STAGE}/TREVLIST.COM" COPYONLY)
file(REMOVE "${OUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${OUT}" --format=zip "--mtime=1980-01-02 00:00:00 UTC"
    TREVOLK.COM TREVLIST.COM README.TXT
  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the zip ${OUT} could not be made")
endif()
