// scanoutcome.cpp - the rules of a scan's outcome that every program shares.
#include "scanoutcome.h"

AwaitedDevices::AwaitedDevices(std::initializer_list<device_info> requests)
{
    for (const device_info &request : requests)
        Add(request);
}

void AwaitedDevices::Add(const device_info &request)
{
    // The three members change together: m_heard[i] belongs to m_awaited[i], and m_unheard counts
    // the flags still false.
    m_awaited.push_back(request);
    m_heard.push_back(false);
    m_unheard++;
}

bool AwaitedDevices::Heard(const device_info &device)
{
    if (m_unheard == 0)
        return false;
    for (size_t i = 0; i < m_awaited.size(); i++) {
        // Skipping heard entries keeps a repeated answer from counting twice. With two devices
        // awaited, the first answer lowers m_unheard to 1 and gives false, the second to 0 and
        // gives true.
        if (m_heard[i] || same_device(&m_awaited[i], &device) != 1)
            continue;
        m_heard[i] = true;
        return --m_unheard == 0;
    }
    return false;
}

bool ScanMayMissDevices(const scan_status &status)
{
    char text[512];
    return scan_warning_text(&status, text, sizeof text) == 0;
}

std::vector<std::string> AdaptersWithoutLink(const std::string &linkText)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < linkText.size()) {
        size_t end = linkText.find('\n', start);
        if (end == std::string::npos)
            end = linkText.size();
        // Empty lines are dropped: "a\n\nb" gives "a" and "b", then start becomes 5, past the size
        // of 4, which ends the loop.
        if (end > start)
            lines.push_back(linkText.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
