# The Wine side of the Windows tests, one script for each step of a CTest run:
#   ACTION=create  a fresh prefix (WINEPREFIX) shared by the run's tests
#   ACTION=run     EXE (and ARGS) under Wine; its output is passed through and
#                  its exit code decides
#   ACTION=stop    ends the prefix's wineserver and whatever still runs in it,
#                  then removes the prefix (some 700 MB, made anew by the
#                  next run's create); the logs beside it stay
# Wine's own processes (wineserver, services) outlive the program they were
# started for; they get a file, not CTest's pipe, for their output, so that
# CTest does not wait for them.
if(NOT DEFINED ENV{WINEPREFIX})
  message(FATAL_ERROR "WINEPREFIX is not set")
endif()
set(prefix "$ENV{WINEPREFIX}")

function(run_logged log)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_FILE "${log}" ERROR_FILE "${log}")
  set(rc "${rc}" PARENT_SCOPE)
endfunction()

if(ACTION STREQUAL "create")
  # A server left over from an earlier run would keep the old prefix alive.
  if(EXISTS "${prefix}")
    execute_process(COMMAND "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
  endif()
  file(REMOVE_RECURSE "${prefix}")
  run_logged("${prefix}.boot.log" "${WINE}" wineboot -i)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${prefix}/drive_c/windows/system32")
    file(READ "${prefix}.boot.log" out)
    message(FATAL_ERROR "wineboot failed (${rc}):\n${out}")
  endif()
  message(STATUS "Wine prefix ready: ${prefix}")
elseif(ACTION STREQUAL "run")
  string(MAKE_C_IDENTIFIER "${EXE}" name)
  set(log "${prefix}.${name}.log")
  separate_arguments(args UNIX_COMMAND "${ARGS}")
  run_logged("${log}" "${WINE}" "${EXE}" ${args})
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${log}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE} failed under Wine: ${rc}")
  endif()
elseif(ACTION STREQUAL "stop")
  execute_process(COMMAND "${WINESERVER}" -k OUTPUT_QUIET ERROR_QUIET)
  # -w returns once the server has gone, so nothing writes into the prefix
  # while it is removed.
  execute_process(COMMAND "${WINESERVER}" -w OUTPUT_QUIET ERROR_QUIET)
  file(REMOVE_RECURSE "${prefix}")
else()
  message(FATAL_ERROR "ACTION must be create, run or stop")
endif()
