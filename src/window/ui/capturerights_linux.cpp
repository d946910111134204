// capturerights_linux.cpp - the capture rights of this process, from the
// kernel's status text of it.
#include "ui/capturerights.h"

#include <fstream>
#include <sstream>

std::string CaptureRightsOfThisProcess()
{
    std::ifstream file("/proc/self/status");
    if (!file)
        return std::string();
    std::ostringstream text;
    text << file.rdbuf();
    return CaptureRightsIn(text.str());
}
