# A throw-away Wine prefix for the Windows tests (run by CTest, with
# WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES in the environment).
#
#   cmake -DWINE=wine64 -DWINESERVER=wineserver [-DUNSHARE=unshare|--net|...] -DPREFIX=DIR
#         [-DSTANDIN_DIR=DIR] [-DXVFB=Xvfb] [-DREGISTRY=file.reg] -DMODE=create
#         -P wine-prefix.cmake
#   cmake -DWINESERVER=wineserver [-DUNSHARE=...] -DPREFIX=DIR -DMODE=stop -P wine-prefix.cmake
#
# UNSHARE, its words joined by '|', runs the server, wineboot and the stop
# in a network namespace of their own, as every Wine program of the tests.
#
# create makes the prefix afresh, starts its wine server and, given
# STANDIN_DIR, puts the stand-in wpcap.dll and Packet.dll in its
# System32\Npcap, where Npcap keeps them; given REGISTRY, it imports that
# registry file (a colour scheme, the screen's DPI); stop ends the prefix's
# wine server.
#
# Given XVFB, the prefix gets a virtual display of its own, started before
# anything of Wine and ended by stop; the file PREFIX/display holds its
# number for run-to-files.cmake.  All of the prefix's programs share it: the
# prefix has one desktop, made by whichever program needs it first, and a
# desktop made without a display (by a program of the command line) or on
# the display of a program that has ended left the windows of later
# programs unmade.
string(REPLACE "|" ";" unshare "${UNSHARE}")
set(display_file "${PREFIX}/display")
set(xvfb_pid_file "${PREFIX}.xvfb-pid")

function(stop_display)
  if(EXISTS "${xvfb_pid_file}")
    file(STRINGS "${xvfb_pid_file}" pid LIMIT_COUNT 1)
    if(pid MATCHES "^[0-9]+$")
      execute_process(COMMAND kill ${pid} OUTPUT_QUIET ERROR_QUIET)
    endif()
    file(REMOVE "${xvfb_pid_file}")
  endif()
endfunction()

# Xvfb writes the number of the display it took to the descriptor of
# -displayfd once it accepts clients.
function(start_display)
  execute_process(
    COMMAND sh -c "\"$0\" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
                   3>\"$1\" </dev/null >/dev/null 2>&1 & echo $! >\"$2\""
            "${XVFB}" "${display_file}" "${xvfb_pid_file}"
    RESULT_VARIABLE status TIMEOUT 10)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the virtual display of ${PREFIX} could not be started (${status})")
  endif()
  foreach(attempt RANGE 100)
    if(EXISTS "${display_file}")
      file(STRINGS "${display_file}" display LIMIT_COUNT 1)
      if(display MATCHES "^[0-9]+$")
        set(ENV{DISPLAY} ":${display}")
        return()
      endif()
    endif()
    execute_process(COMMAND sleep 0.1)
  endforeach()
  message(FATAL_ERROR "the virtual display of ${PREFIX} did not start (${XVFB})")
endfunction()

if(MODE STREQUAL "create")
  stop_display()
  file(REMOVE_RECURSE "${PREFIX}")
  file(MAKE_DIRECTORY "${PREFIX}")
  if(XVFB)
    start_display()
  endif()
  # The server is started here, apart from every test's output.  A server
  # that a Wine program starts keeps that program's standard error open
  # while it runs, so the test whose program happened to start it waited
  # for the tests after it and ran into its time limit.  It stays 120 s
  # after its last program, and stop ends it.
  execute_process(COMMAND ${unshare} "${WINESERVER}" -p120
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                  RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the wine server of ${PREFIX} did not start (${status})")
  endif()
  execute_process(COMMAND ${unshare} "${WINE}" wineboot -i
                  RESULT_VARIABLE status
                  OUTPUT_VARIABLE out
                  ERROR_VARIABLE err
                  TIMEOUT 300)
  if(NOT status EQUAL 0 OR NOT EXISTS "${PREFIX}/drive_c/windows/system32")
    message(FATAL_ERROR "wineboot failed (${status}) in ${PREFIX}:\n${out}${err}")
  endif()
  if(REGISTRY)
    string(REPLACE "/" "\\" registry_file "Z:${REGISTRY}")
    execute_process(COMMAND ${unshare} "${WINE}" regedit /S "${registry_file}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "regedit could not import ${REGISTRY} (${status}):\n${out}${err}")
    endif()
  endif()
  if(STANDIN_DIR)
    file(COPY "${STANDIN_DIR}/wpcap.dll" "${STANDIN_DIR}/Packet.dll"
         DESTINATION "${PREFIX}/drive_c/windows/system32/Npcap")
  endif()
elseif(MODE STREQUAL "stop")
  # Nothing to stop is fine: the server may have ended on its own.
  execute_process(COMMAND ${unshare} "${WINESERVER}" -k RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  stop_display()
else()
  message(FATAL_ERROR "MODE must be create or stop")
endif()
