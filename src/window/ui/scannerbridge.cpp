// scannerbridge.cpp - the scanner seam in the window's terms.
#include "ui/scannerbridge.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "ui/showntext.h"

std::unique_ptr<DeviceScanner> CreateWindowScanner(const std::string &remoteHost)
{
    ScannerSetup setup;
    // The agent lies beside the program (a build tree) or in the
    // installation's libexec folder, both found from the program's own
    // folder.
    setup.programDir =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath().utf8_string();
    setup.log = LogScannerNote;
    setup.remoteHost = remoteHost;
    return CreateDeviceScanner(setup);
}

void LogScannerNote(ScannerNote note, const std::string &text)
{
    const wxString message = PlainText(wxString::FromUTF8(text.c_str()));
    switch (note) {
    case ScannerNote::Error: wxLogError(wxT("%s"), message); break;
    case ScannerNote::Warning: wxLogWarning(wxT("%s"), message); break;
    case ScannerNote::Detail: wxLogVerbose(wxT("%s"), message); break;
    }
}
