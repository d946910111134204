// devicescanner.cpp - what both scanners share.
#include "devicescanner.h"

std::string DeviceScanner::FailureText(const scan_status &status)
{
    char text[512];
    if (scan_failure_text(&status, text, sizeof text) != 0)
        return std::string();
    return text;
}

std::string DeviceScanner::LinkText()
{
    char text[1024];
    if (scan_link_text(text, sizeof text) < 0)
        return std::string();
    return text;
}
