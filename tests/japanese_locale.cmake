# Makes the ja_JP.UTF-8 locale that Wine takes code page 932 from, in
# LOCALE_DIR, where the system has none of that name: LOCPATH=LOCALE_DIR
# then finds it, and no root is needed.
#
#     cmake -DLOCALE_DIR=dir -P japanese_locale.cmake
include(${CMAKE_CURRENT_LIST_DIR}/skip_or_fail.cmake)

execute_process(COMMAND locale -a OUTPUT_VARIABLE installed ERROR_QUIET)
if(installed MATCHES "(^|\n)ja_JP\\.(utf8|UTF-8)(\n|$)")
  message("ready: the system's ja_JP.UTF-8")
  return()
endif()
if(EXISTS "${LOCALE_DIR}/ja_JP.UTF-8/LC_CTYPE")
  message("ready: ${LOCALE_DIR}/ja_JP.UTF-8")
  return()
endif()

find_program(LOCALEDEF localedef)
if(NOT LOCALEDEF OR NOT EXISTS /usr/share/i18n/locales/ja_JP)
  skip_or_fail("no ja_JP.UTF-8 locale, and localedef or its sources are missing (Debian package locales)")
endif()
file(MAKE_DIRECTORY "${LOCALE_DIR}")
execute_process(COMMAND ${LOCALEDEF} -i ja_JP -f UTF-8 "${LOCALE_DIR}/ja_JP.UTF-8"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT EXISTS "${LOCALE_DIR}/ja_JP.UTF-8/LC_CTYPE")
  file(REMOVE_RECURSE "${LOCALE_DIR}")
  message(FATAL_ERROR "localedef -i ja_JP -f UTF-8 failed (${status}):\n${out}")
endif()
message("ready: ${LOCALE_DIR}/ja_JP.UTF-8")
