// wxmsw_smoke.cpp - the cached static wxMSW (scripts/build-wxmsw) makes a
// working Windows program: a frame with a virtual report list and a button
// is shown, the native list asks the program for its rows, a message box is
// answered through wx/testing.h, and the registry config and the
// clipboard keep what they are given; a timer runs the checks and ends the
// run.  Prints one line per check and a summary; the exit status is the
// number of failed checks.
//
//   wxmsw_smoke.exe [--hold MILLISECONDS]
//
// --hold keeps the frame on the screen that long before the checks (to
// take a screenshot).
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/listctrl.h>
#include <wx/testing.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <cstdio>

// What the window uses, and what planned work adds to it (a popup menu, a
// file dialog, a combo box, the clipboard, settings in the registry): a
// wxMSW built without one of them stops the build here.
static_assert(wxUSE_LISTCTRL && wxUSE_BMPBUTTON && wxUSE_CHECKBOX && wxUSE_COMBOBOX &&
                  wxUSE_STATBOX && wxUSE_STATTEXT && wxUSE_TEXTCTRL,
              "controls of the window");
static_assert(wxUSE_MSGDLG && wxUSE_FILEDLG && wxUSE_MENUS && wxUSE_LOGWINDOW && wxUSE_LOGGUI,
              "dialogs, menus and the log window");
static_assert(wxUSE_TIMER && wxUSE_CLIPBOARD && wxUSE_DATAOBJ && wxUSE_CONFIG &&
                  wxUSE_CONFIG_NATIVE && wxUSE_XPM && wxUSE_CMDLINE_PARSER && wxUSE_REGEX &&
                  wxUSE_STD_IOSTREAM && wxUSE_STDPATHS,
              "timers, clipboard, registry config, XPM images, command line, regular "
              "expressions, streams");
static_assert(wxDEBUG_LEVEL >= 1, "wx/testing.h answers dialogs only with wxDEBUG_LEVEL >= 1");

namespace {

const char *const kRows[][2] = {
    {"ONSET", "198.18.1.20"},
    {"TEMPO", "198.18.1.21"},
    {"KX2", "0.0.0.0"},
};

// A virtual report list: the control draws only what it asks for.
class SmokeList : public wxListCtrl
{
public:
    explicit SmokeList(wxWindow *parent)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL)
    {
        AppendColumn("Product", wxLIST_FORMAT_LEFT, 120);
        AppendColumn("IP address", wxLIST_FORMAT_LEFT, 120);
        SetItemCount(WXSIZEOF(kRows));
    }

protected:
    wxString OnGetItemText(long item, long column) const override
    {
        return kRows[item][column];
    }
};

class SmokeFrame : public wxFrame
{
public:
    SmokeFrame() : wxFrame(NULL, wxID_ANY, "wxMSW smoke test")
    {
        wxPanel *panel = new wxPanel(this);
        m_list = new SmokeList(panel);
        m_button = new wxButton(panel, wxID_ANY, "Search");
        wxBoxSizer *sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_list, 1, wxEXPAND | wxALL, 8);
        sizer->Add(m_button, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 8);
        panel->SetSizer(sizer);
        SetClientSize(320, 200);
    }

    SmokeList *m_list;
    wxButton *m_button;
};

class SmokeApp : public wxApp
{
public:
    bool OnInit() override;
    // The exit status is the number of failed checks.
    int OnRun() override
    {
        wxApp::OnRun();
        return m_failed;
    }

private:
    void Check(bool ok, const char *what);
    void DoChecks();
    void OnTimer(wxTimerEvent &event);

    SmokeFrame *m_frame = NULL;
    wxTimer m_timer;
    long m_hold = 0;
    int m_failed = 0;
    int m_passed = 0;
};

bool SmokeApp::OnInit()
{
    if (argc == 3 && argv[1] == "--hold")
        argv[2].ToLong(&m_hold);
    m_frame = new SmokeFrame;
    m_frame->Show();
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, &SmokeApp::OnTimer, this);
    m_timer.StartOnce(m_hold > 0 ? m_hold : 100);
    return true;
}

void SmokeApp::Check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (ok)
        m_passed++;
    else
        m_failed++;
}

// Runs from the timer: a program whose timer never fires never ends, and
// the test's time limit fails it.
void SmokeApp::DoChecks()
{
    Check(m_frame->IsShown(), "the frame is shown");
    SmokeList *list = m_frame->m_list;
    Check(list->GetItemCount() == 3, "the list has three rows");
    Check(list->GetItemText(2, 0) == "KX2" && list->GetItemText(1, 1) == "198.18.1.21",
          "the native list takes its row texts from OnGetItemText");
    Check(m_frame->m_button->GetLabel() == "Search", "the button keeps its label");

    int answer = wxNO;
    wxTEST_DIALOG(answer = wxMessageBox("Continue?", "wxMSW smoke test", wxYES_NO),
                  wxExpectModal<wxMessageDialog>(wxYES));
    Check(answer == wxYES, "a message box is answered through wx/testing.h");

    wxConfig config("wxmsw-smoke", "ZELMOR");
    config.Write("/smoke/value", 42L);
    Check(config.ReadLong("/smoke/value", 0) == 42, "the registry config reads what it wrote");
    config.DeleteAll();

    bool copied = false;
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject("198.18.1.20"));
        wxTextDataObject text;
        copied = wxTheClipboard->GetData(text) && text.GetText() == "198.18.1.20";
        wxTheClipboard->Close();
    }
    Check(copied, "the clipboard gives back the text put on it");
}

void SmokeApp::OnTimer(wxTimerEvent &)
{
    DoChecks();
    std::printf("wxMSW smoke test (%s): %d passed, %d failed\n",
                static_cast<const char *>(wxGetLibraryVersionInfo().GetVersionString().utf8_str()),
                m_passed, m_failed);
    std::fflush(stdout);
    m_frame->Destroy();
    ExitMainLoop();
}

} // namespace

wxIMPLEMENT_APP_CONSOLE(SmokeApp);
