// libraryscanner.h - the device link library's step-wise scan, checks and
// set-up, in the calling process (the window on Windows, where the capture
// driver needs no right per program).
#ifndef LIBRARYSCANNER_H
#define LIBRARYSCANNER_H

#include "devicescanner.h"

class LibraryScanner : public DeviceScanner
{
public:
    explicit LibraryScanner(ScannerLog log);

    bool Begin() override;
    int Step(int maxWaitMs, FoundDevice *found) override;
    void Cancel() override;
    void GetStatus(scan_status *status) override;
    bool PollLateAnswer(FoundDevice *found) override;
    int CheckSetup(const device_info &request, setup_check *check) override;
    bool Configure(const device_info &request, bool despiteFindings) override;
    int CheckSetupBatch(const std::vector<device_info> &requests,
                        std::vector<setup_check> *checks) override;
    int ConfigureBatch(const std::vector<device_info> &requests, bool despiteFindings,
                       std::vector<setup_check> *checks, std::vector<bool> *sent) override;
    void Close() override;

private:
    bool BatchSizeAllowed(size_t count);

    ScannerLog m_log;
};

#endif // LIBRARYSCANNER_H
