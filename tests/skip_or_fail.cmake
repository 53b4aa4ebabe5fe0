# For the check scripts run by CTest in script mode (cmake -P): a check whose
# tools are missing reports itself skipped with the reason, except under CI
# (CI=true), where everything a check needs is installed and a check that
# cannot run fails.  Ends the calling script.
macro(skip_or_fail reason)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${reason}, and CI must run this check")
  endif()
  message("SKIPPED: ${reason}")
  return()
endmacro()
