// scannerbridge.h - the one place where the window adapts the toolkit-free
// scanner seam (devicescanner.h) to the toolkit: the program's folder from
// the toolkit's paths, and the scanner's notes into the window's log.
#ifndef SCANNERBRIDGE_H
#define SCANNERBRIDGE_H

#include <memory>
#include <string>

#include "devicescanner.h"

// The scanner of this platform for the window: it looks for its agent
// beside the window's executable and writes its notes into the log.
// remoteHost ("[USER@]HOST[:PORT]") makes it reach that host's segment
// through ssh instead; null where the platform cannot
// (RemoteSegmentsAvailable).  Nothing is started before the first search.
std::unique_ptr<DeviceScanner> CreateWindowScanner(const std::string &remoteHost = std::string());

// A note of the scanner in the window's log: errors as errors (the user
// sees them), warnings as warnings, details as verbose messages.
void LogScannerNote(ScannerNote note, const std::string &text);

#endif // SCANNERBRIDGE_H
