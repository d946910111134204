# Runs one program (under Wine) for CTest, with its output in files rather
# than pipes, then shows that output and ends with the program's status.
#
#   cmake -DCOMMAND=PROGRAM|ARG|... [-DTIMEOUT=SECONDS] -P run-program.cmake
#
# A process that Wine starts on the program's behalf and that outlives it
# (the prefix's desktop, its services) inherits the program's standard
# output and error; read through a pipe, the test would wait for that
# process as well (check-program.cmake does the same for its checks).
string(REPLACE "|" ";" command "${COMMAND}")
if(NOT DEFINED TIMEOUT)
  set(TIMEOUT 120)
endif()
# Files of their own: tests run side by side, and string(RANDOM) seeds
# itself from the clock, so two scripts started together drew the same name.
string(TIMESTAMP now "%s%f")
string(SHA1 tag "${COMMAND}|${TIMEOUT}|${now}")
set(out_file "${CMAKE_CURRENT_BINARY_DIR}/run-program-${tag}.out")
set(err_file "${CMAKE_CURRENT_BINARY_DIR}/run-program-${tag}.err")
execute_process(COMMAND ${command}
                RESULT_VARIABLE status
                OUTPUT_FILE "${out_file}"
                ERROR_FILE "${err_file}"
                TIMEOUT ${TIMEOUT})
file(READ "${out_file}" out)
file(READ "${err_file}" err)
file(REMOVE "${out_file}" "${err_file}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}: ${COMMAND}")
endif()
