# A Windows program imports only DLLs that every Windows 10 has: no MinGW
# runtime (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll), no
# wxWidgets DLL, nothing of Npcap (loaded at run time, not imported).
#
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DPROGRAM=file.exe -P check-imports.cmake
#
# Prints the import list; fails on any DLL not in the list below.
set(system_dlls
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll gdiplus.dll imm32.dll iphlpapi.dll
  kernel32.dll msimg32.dll msvcrt.dll ole32.dll oleacc.dll oleaut32.dll rpcrt4.dll shell32.dll
  shlwapi.dll user32.dll uxtheme.dll version.dll winmm.dll winspool.drv ws2_32.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}"
                RESULT_VARIABLE status OUTPUT_VARIABLE headers ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed (${status}): ${err}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${headers}")
if(NOT lines)
  message(FATAL_ERROR "no imports found in ${PROGRAM}: not a Windows program?")
endif()

set(imports "")
set(foreign "")
foreach(line IN LISTS lines)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  list(APPEND imports ${dll})
  list(FIND system_dlls ${dll} at)
  if(at EQUAL -1)
    list(APPEND foreign ${dll})
  endif()
endforeach()
list(JOIN imports " " listed)
message(STATUS "${PROGRAM} imports: ${listed}")
if(foreign)
  list(JOIN foreign " " listed)
  message(FATAL_ERROR "${PROGRAM} imports DLLs that Windows does not bring: ${listed}")
endif()
