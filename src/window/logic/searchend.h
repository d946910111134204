// searchend.h - what a search that ended says: the boxes after it (its
// failure, that nothing or nothing the filters pass was found, that the
// list may be incomplete) and its failure in one line.  Plain C++.
#ifndef WINDOW_LOGIC_SEARCHEND_H
#define WINDOW_LOGIC_SEARCHEND_H

#include <string>
#include <vector>

#include "devicescanner.h"
#include "logic/message.h"

// The box that a search that could not begin, or that failed on the way,
// shows: what failed, then the cause (DeviceScanner::FailureText: the
// library's words, or the window's about its agent) as a sentence.
Message ScanFailureMessage(const scan_status &status, const std::string &cause);
// The same in one line, for the status line and the log.
std::string ScanFailureLineText(const scan_status &status, const std::string &cause);

// The boxes a search that ended shows, in order: its failure (with its
// cause, as above), or that nothing (or nothing the filters pass) was
// found, and that the list may be incomplete when the captures dropped
// frames.  When nothing was found and adapters had no link (linkText:
// DeviceScanner::LinkText, one line per adapter), the box names them and
// the likely causes, so that a pulled cable is not taken for an empty
// segment.
std::vector<Message> SearchEndMessages(const scan_status &status, const std::string &cause,
                                       int devices, int rows, const std::string &linkText);

#endif // WINDOW_LOGIC_SEARCHEND_H
