// scanner_default_linux.cpp - on Linux a program searches through
// zmifsetup-agent, which alone holds the capture right.
#include "agentscanner.h"

std::unique_ptr<DeviceScanner> CreateDeviceScanner(const ScannerSetup &setup)
{
    return std::unique_ptr<DeviceScanner>(
        new AgentScanner(setup.programDir, setup.log, setup.remoteHost));
}

bool RemoteSegmentsAvailable()
{
    return true;
}
