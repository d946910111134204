# Runs one program (under Wine) for CTest, with its output in files rather
# than pipes, then shows that output and ends with the program's status.
#
#   cmake -DCOMMAND=PROGRAM|ARG|... [-DTIMEOUT=SECONDS] -P run-program.cmake
#
# (run-to-files.cmake says why files.)
include(${CMAKE_CURRENT_LIST_DIR}/run-to-files.cmake)
string(REPLACE "|" ";" command "${COMMAND}")
if(NOT DEFINED TIMEOUT)
  set(TIMEOUT 120)
endif()
zm_run_to_files(run TIMEOUT ${TIMEOUT} COMMAND ${command})
set(out "${run_OUT}")
set(err "${run_ERR}")
set(status "${run_STATUS}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}: ${COMMAND}")
endif()
