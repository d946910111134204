// scanner_default_windows.cpp - on Windows the capture driver needs no
// right per program: the library searches in the program's own process.
#include "libraryscanner.h"

std::unique_ptr<DeviceScanner> CreateDeviceScanner(const ScannerSetup &setup)
{
    return std::unique_ptr<DeviceScanner>(new LibraryScanner(setup.log));
}
