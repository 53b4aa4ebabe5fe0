# Makes one document of the Windows zip, as a Windows user opens it:
#
#     cmake -DIN=README-windows.txt -DOUT=README.txt -P windows_file.cmake
#     cmake -DMANDOC=mandoc -DIN=trevolk.1 -DOUT=trevolk.html -P windows_file.cmake
#
# A text file gets CR LF line ends and a UTF-8 byte-order mark, without
# which Notepad reads it in the ANSI code page (932 in Japan) and garbles
# every character past ASCII; a manual page is rendered as HTML for a
# browser, which needs neither.
get_filename_component(out_dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${out_dir}")
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -T html "${IN}" OUTPUT_FILE "${OUT}"
    RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "mandoc -T html ${IN} failed (${status}):\n${errors}")
  endif()
  return()
endif()

file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUT}" "${byte_order_mark}${text}")
