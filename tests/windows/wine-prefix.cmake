# A throw-away Wine prefix for the Windows tests (run by CTest, with
# WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES in the environment).
#
#   cmake -DWINE=wine64 -DPREFIX=DIR [-DSTANDIN_DIR=DIR] -DMODE=create -P wine-prefix.cmake
#   cmake -DWINESERVER=wineserver -DPREFIX=DIR -DMODE=stop -P wine-prefix.cmake
#
# create makes the prefix afresh and, given STANDIN_DIR, puts the stand-in
# wpcap.dll and Packet.dll in its System32\Npcap, where Npcap keeps them;
# stop ends the prefix's wine server.
if(MODE STREQUAL "create")
  file(REMOVE_RECURSE "${PREFIX}")
  file(MAKE_DIRECTORY "${PREFIX}")
  execute_process(COMMAND "${WINE}" wineboot -i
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
  execute_process(COMMAND "${WINESERVER}" -k RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
else()
  message(FATAL_ERROR "MODE must be create or stop")
endif()
