// window_probe - the window as the program opens it (zmifsetupapp, its
// log, its agent), pressing Search once and reporting what the rights
// tests need, one "probe:" line each on standard output:
//
//   probe: window CapEff=... CapPrm=...          this process, while the search runs
//   probe: agent uid=... CapEff=... CapPrm=...   its agent, at the same moment
//   probe: rows=N                                 the list when the search ended
//   probe: box: TEXT                              each message box ("\n" for a line end)
//
// The window's own log goes to standard output as well.  The tests copy it
// beside an agent into a folder an unprivileged user reaches, and run it
// as that user inside a private segment (test_rights.cpp).  Exit status 0
// once the search has ended, 1 when it did not end within 40 s.
#include <stdio.h>

#include <chrono>
#include <fstream>
#include <string>

#include <wx/evtloop.h>
#include <wx/modalhook.h>
#include <wx/wx.h>

#include "agentscanner.h"
#include "ui_access.h"
#include "zmifsetupapp.h"

namespace {

const int kSearchLimitMs = 40000;

std::string StatusLine(const std::string &proc, const std::string &name)
{
    std::ifstream status(proc + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, name.size(), name) == 0)
            return line.substr(line.find_first_not_of(" \t", name.size()));
    return "?";
}

std::string Rights(const std::string &proc)
{
    return "CapEff=" + StatusLine(proc, "CapEff:") + " CapPrm=" + StatusLine(proc, "CapPrm:");
}

// Answers every message box with OK, printing its text.
class BoxPrinter : public wxModalDialogHook
{
public:
    BoxPrinter() { Register(); }
    ~BoxPrinter() override { Unregister(); }

protected:
    int Enter(wxDialog *dialog) override
    {
        wxMessageDialog *box = dynamic_cast<wxMessageDialog *>(dialog);
        if (box == nullptr)
            return wxID_CANCEL;
        wxString text = box->GetMessage();
        text.Replace("\n", "\\n");
        printf("probe: box: %s\n", (const char *)text.utf8_str());
        fflush(stdout);
        return wxID_OK;
    }
    void Exit(wxDialog *) override {}
};

} // namespace

int main(int argc, char **argv)
{
    wxApp::SetInstance(new zmifsetupapp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "window_probe: the window could not start\n");
        return 2;
    }
    zmifsetupdlg *window = wxDynamicCast(wxTheApp->GetTopWindow(), zmifsetupdlg);
    zmifsetupdlg_test_access a(window);
    BoxPrinter boxes;
    bool sampled = false;
    const auto start = std::chrono::steady_clock::now();

    a.DoSearch();
    wxGUIEventLoop loop;
    wxTimer check;
    check.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
        AgentScanner *agent = dynamic_cast<AgentScanner *>(a.scanner().get());
        if (!sampled && a.activity() == Activity::Scanning && a.list()->GetItemCount() > 0 &&
            agent != nullptr && agent->AgentPid() > 0) {
            const std::string proc = "/proc/" + std::to_string(agent->AgentPid());
            printf("probe: window %s\n", Rights("/proc/self").c_str());
            printf("probe: agent uid=%s %s\n", StatusLine(proc, "Uid:").c_str(),
                   Rights(proc).c_str());
            fflush(stdout);
            sampled = true;
        }
        if (a.activity() == Activity::Idle ||
            std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kSearchLimitMs))
            loop.Exit();
    });
    check.Start(5);
    loop.Run();
    check.Stop();

    const bool ended = a.activity() == Activity::Idle;
    printf("probe: rows=%d\n", (int)a.list()->GetItemCount());
    fflush(stdout);
    window->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return ended ? 0 : 1;
}
