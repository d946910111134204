// devicescanner.cpp - what both scanners share.
#include "devicescanner.h"

std::string DeviceScanner::FailureText(const scan_status &status)
{
    char text[512];
    if (scan_failure_text(&status, text, sizeof text) != 0)
        return std::string();
    return text;
}

int DeviceScanner::EventDescriptor() const
{
    return -1;
}

std::string DeviceScanner::LinkText()
{
    char text[1024];
    // Only a negative result counts as failure here, unlike FailureText, where anything but 0
    // does.
    if (scan_link_text(text, sizeof text) < 0)
        return std::string();
    return text;
}

std::string BatchKeptBackText(const std::vector<device_info> &requests,
                              const std::vector<setup_check> &checks, bool despiteFindings)
{
    // The shorter list bounds the loop. LibraryScanner::ConfigureBatch takes an empty result after
    // a failed send to mean that no finding kept the batch back, and logs that it could not be
    // checked.
    for (size_t i = 0; i < checks.size() && i < requests.size(); i++) {
        if (setup_may_be_sent(checks[i].verdict, despiteFindings ? 1 : 0))
            continue;
        return std::string("Not sent: ") + requests[i].serial + " (" + requests[i].mac
               + "): " + checks[i].message;
    }
    return std::string();
}
