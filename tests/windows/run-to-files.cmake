# zm_run_to_files(<var> TIMEOUT <seconds> [TAG <text>] COMMAND <word>...)
#
# Runs one program (under Wine, for the Windows tests) and sets <var>_STATUS,
# <var>_OUT and <var>_ERR to its exit status and its two output streams.
#
# The program writes into files, not pipes: a process that Wine starts on
# the program's behalf and that outlives it (the prefix's desktop, its
# services) inherits the program's standard output and error, and a read
# from a pipe would wait for that process too.
#
# A prefix made with a display of its own (wine-prefix.cmake) names the file
# that holds the display's number in ZM_WINE_DISPLAY_FILE: every program of
# the prefix gets that display, so the prefix's desktop, made once by
# whichever program comes first, is the same for all of them.
function(zm_run_to_files var)
  cmake_parse_arguments(ARG "" "TIMEOUT;TAG" "COMMAND" ${ARGN})
  if(DEFINED ENV{ZM_WINE_DISPLAY_FILE} AND EXISTS "$ENV{ZM_WINE_DISPLAY_FILE}")
    file(STRINGS "$ENV{ZM_WINE_DISPLAY_FILE}" display LIMIT_COUNT 1)
    set(ENV{DISPLAY} ":${display}")
  endif()
  # Files of their own: tests run side by side, and string(RANDOM) seeds
  # itself from the clock, so two scripts started together drew the same
  # name.  TAG tells apart two tests of the same command.
  string(TIMESTAMP now "%s%f")
  string(SHA1 tag "${ARG_COMMAND}|${ARG_TAG}|${now}")
  set(out_file "${CMAKE_CURRENT_BINARY_DIR}/run-${tag}.out")
  set(err_file "${CMAKE_CURRENT_BINARY_DIR}/run-${tag}.err")
  execute_process(COMMAND ${ARG_COMMAND}
                  RESULT_VARIABLE status
                  OUTPUT_FILE "${out_file}"
                  ERROR_FILE "${err_file}"
                  TIMEOUT ${ARG_TIMEOUT})
  file(READ "${out_file}" out)
  file(READ "${err_file}" err)
  file(REMOVE "${out_file}" "${err_file}")
  set(${var}_STATUS "${status}" PARENT_SCOPE)
  set(${var}_OUT "${out}" PARENT_SCOPE)
  set(${var}_ERR "${err}" PARENT_SCOPE)
endfunction()
