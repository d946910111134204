# The application manifest a Windows program carries in its resources says
# what the program expects of Windows: per-monitor (v2) DPI awareness, so
# that Windows does not stretch its window into a blurred bitmap at 125 %
# or 150 %, and Windows 10/11 as a supported system.
#
#   cmake -DPROGRAM=zmifsetup.exe -P check-manifest.cmake
file(STRINGS "${PROGRAM}" manifest REGEX "<(dpiAware|dpiAwareness|supportedOS|requestedExecutionLevel) ")
file(STRINGS "${PROGRAM}" manifest_values REGEX "(dpiAware|dpiAwareness)[^<]*>[^<]*</")
string(JOIN "\n" text ${manifest} ${manifest_values})
set(expected
  "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>"
  "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"
  # Windows 10 and 11
  "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"
  "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>")
set(failures "")
foreach(line IN LISTS expected)
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND failures "not in the manifest: ${line}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}--- what the program carries:\n${text}")
endif()
message(STATUS "ok: the manifest of ${PROGRAM}")
