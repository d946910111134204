# Runs one program and checks what it did (a CTest test of the Windows
# build; the program runs under Wine when COMMAND starts with it).
#
#   cmake -DCOMMAND=PROGRAM|ARG|... -DSTATUS=N [-DSTDOUT=REGEX] [-DSTDERR=REGEX]
#         [-DSTDOUT_NOT=REGEX] [-DSTDOUT_LINES=N] [-DSTDERR_LINES=N] -P check-program.cmake
#
# COMMAND separates its words with '|'.  Line ends are compared without
# carriage returns, and the regular expressions see each stream without
# its last line end.
#
# The program writes into files, not pipes (run-to-files.cmake says why).
include(${CMAKE_CURRENT_LIST_DIR}/run-to-files.cmake)
string(REPLACE "|" ";" command "${COMMAND}")
zm_run_to_files(run TIMEOUT 120 TAG "${STATUS}|${STDOUT}|${STDERR}|${STDOUT_NOT}" COMMAND ${command})
set(out "${run_OUT}")
set(err "${run_ERR}")
set(status "${run_STATUS}")

set(failures "")
foreach(stream out err)
  string(REPLACE "\r" "" ${stream} "${${stream}}")
  string(REGEX REPLACE "\n$" "" ${stream}_text "${${stream}}")
  if("${${stream}}" STREQUAL "")
    set(${stream}_lines 0)
  else()
    string(REGEX MATCHALL "\n" ends "${${stream}_text}")
    list(LENGTH ends ${stream}_lines)
    math(EXPR ${stream}_lines "${${stream}_lines} + 1")
  endif()
endforeach()

if(NOT "${status}" STREQUAL "${STATUS}")
  string(APPEND failures "exit status ${status}, expected ${STATUS}\n")
endif()
if(DEFINED STDOUT AND NOT out_text MATCHES "${STDOUT}")
  string(APPEND failures "standard output does not match: ${STDOUT}\n")
endif()
if(DEFINED STDOUT_NOT AND out_text MATCHES "${STDOUT_NOT}")
  string(APPEND failures "standard output has what it must not: ${CMAKE_MATCH_0}\n")
endif()
if(DEFINED STDERR AND NOT err_text MATCHES "${STDERR}")
  string(APPEND failures "standard error does not match: ${STDERR}\n")
endif()
if(DEFINED STDOUT_LINES AND NOT out_lines EQUAL STDOUT_LINES)
  string(APPEND failures "${out_lines} lines on standard output, expected ${STDOUT_LINES}\n")
endif()
if(DEFINED STDERR_LINES AND NOT err_lines EQUAL STDERR_LINES)
  string(APPEND failures "${err_lines} lines on standard error, expected ${STDERR_LINES}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}--- command: ${command}\n"
                      "--- standard output:\n${out}--- standard error:\n${err}---")
endif()
message(STATUS "ok: ${command}")
