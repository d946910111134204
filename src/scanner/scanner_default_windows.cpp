// scanner_default_windows.cpp - on Windows the capture driver needs no
// right per program: the library searches in the program's own process.
// The agent, and with it the way to another machine's segment, is not
// built there.
#include "libraryscanner.h"

std::unique_ptr<DeviceScanner> CreateDeviceScanner(const ScannerSetup &setup)
{
    if (!setup.remoteHost.empty())
        return std::unique_ptr<DeviceScanner>();
    return std::unique_ptr<DeviceScanner>(new LibraryScanner(setup.log));
}

bool RemoteSegmentsAvailable()
{
    return false;
}
