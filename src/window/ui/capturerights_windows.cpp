// capturerights_windows.cpp - Npcap asks no right of the process that
// captures, so the window never holds one to warn about.  (Reading a
// /proc file here would read the host's under Wine, and warn falsely.)
#include "ui/capturerights.h"

std::string CaptureRightsOfThisProcess()
{
    return std::string();
}
