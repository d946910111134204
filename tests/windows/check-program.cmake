# Runs one program and checks what it did (a CTest test of the Windows
# build; the program runs under Wine when COMMAND starts with it).
#
#   cmake -DCOMMAND=PROGRAM|ARG|... -DSTATUS=N [-DSTDOUT=REGEX] [-DSTDERR=REGEX]
#         [-DSTDOUT_LINES=N] [-DSTDERR_LINES=N] -P check-program.cmake
#
# COMMAND separates its words with '|'.  Line ends are compared without
# carriage returns, and the regular expressions see each stream without
# its last line end.
#
# The program writes into files, not pipes: a process that Wine starts on
# the program's behalf and that outlives it (the prefix's desktop, its
# services) inherits the program's standard output and error, and a read
# from a pipe would wait for that process too.
string(REPLACE "|" ";" command "${COMMAND}")
# Files of their own: tests run side by side, and string(RANDOM) seeds
# itself from the clock, so two scripts started together drew the same name.
string(TIMESTAMP now "%s%f")
string(SHA1 tag "${COMMAND}|${STATUS}|${STDOUT}|${STDERR}|${now}")
set(out_file "${CMAKE_CURRENT_BINARY_DIR}/check-program-${tag}.out")
set(err_file "${CMAKE_CURRENT_BINARY_DIR}/check-program-${tag}.err")
execute_process(COMMAND ${command}
                RESULT_VARIABLE status
                OUTPUT_FILE "${out_file}"
                ERROR_FILE "${err_file}"
                TIMEOUT 120)
file(READ "${out_file}" out)
file(READ "${err_file}" err)
file(REMOVE "${out_file}" "${err_file}")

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
