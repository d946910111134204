# The capture library's headers for a Windows build, as target
# zm_pcap_headers.  The program is not linked with wpcap.dll (it loads
# Npcap at run time), so the headers are all it needs of the capture
# library: the Include folder of the Npcap SDK, or, when cross-building on
# Debian, Debian's libpcap headers, which declare the Windows extensions
# (pcap_getevent, pcap_setmintocopy, ...) for _WIN32.
set(ZM_PCAP_INCLUDE_DIR "" CACHE PATH
    "Folder holding pcap/pcap.h for the Windows build (the Npcap SDK's Include folder)")

set(_zm_pcap_include ${ZM_PCAP_INCLUDE_DIR})
if(NOT _zm_pcap_include AND CMAKE_CROSSCOMPILING AND EXISTS /usr/include/pcap/pcap.h)
  # Only the pcap folder is copied: the host's other headers must stay out
  # of a Windows build.
  file(COPY /usr/include/pcap DESTINATION ${CMAKE_BINARY_DIR}/pcap-include)
  set(_zm_pcap_include ${CMAKE_BINARY_DIR}/pcap-include)
endif()
if(NOT EXISTS ${_zm_pcap_include}/pcap/pcap.h)
  message(FATAL_ERROR "pcap/pcap.h not found: set ZM_PCAP_INCLUDE_DIR to the Include "
                      "folder of the Npcap SDK (or install Debian's libpcap-dev when "
                      "cross-building)")
endif()

add_library(zm_pcap_headers INTERFACE)
target_include_directories(zm_pcap_headers INTERFACE ${_zm_pcap_include})
