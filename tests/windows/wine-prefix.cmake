# A throw-away Wine prefix for the Windows tests (run by CTest, with
# WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES in the environment).
#
#   cmake -DWINE=wine64 -DWINESERVER=wineserver [-DUNSHARE=unshare|--net|...] -DPREFIX=DIR
#         [-DSTANDIN_DIR=DIR] -DMODE=create -P wine-prefix.cmake
#   cmake -DWINESERVER=wineserver [-DUNSHARE=...] -DPREFIX=DIR -DMODE=stop -P wine-prefix.cmake
#
# UNSHARE, its words joined by '|', runs the server, wineboot and the stop
# in a network namespace of their own, as every Wine program of the tests.
#
# create makes the prefix afresh, starts its wine server and, given
# STANDIN_DIR, puts the stand-in wpcap.dll and Packet.dll in its
# System32\Npcap, where Npcap keeps them; stop ends the prefix's wine server.
string(REPLACE "|" ";" unshare "${UNSHARE}")
if(MODE STREQUAL "create")
  file(REMOVE_RECURSE "${PREFIX}")
  file(MAKE_DIRECTORY "${PREFIX}")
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
  if(STANDIN_DIR)
    file(COPY "${STANDIN_DIR}/wpcap.dll" "${STANDIN_DIR}/Packet.dll"
         DESTINATION "${PREFIX}/drive_c/windows/system32/Npcap")
  endif()
elseif(MODE STREQUAL "stop")
  # Nothing to stop is fine: the server may have ended on its own.
  execute_process(COMMAND ${unshare} "${WINESERVER}" -k RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
else()
  message(FATAL_ERROR "MODE must be create or stop")
endif()
