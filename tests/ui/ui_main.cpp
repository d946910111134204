// ui_main.cpp - runs the window tests inside the real application object,
// started as the program starts it, under a virtual display.
#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/memconf.h>
#include <wx/wx.h>

#include "zmifsetupapp.h"

namespace {

// An unexpected toolkit assertion or dialog must fail the test instead of
// only printing to standard error.
void FailOnAssert(const wxString &file, int line, const wxString &func, const wxString &cond,
                  const wxString &msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion in " << func.utf8_str() << ": "
                                          << cond.utf8_str() << " " << msg.utf8_str();
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new zmifsetupapp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (no display?)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    // What the windows remember (the segment) stays in memory, never in
    // the files of the user who runs the tests.
    delete wxConfigBase::Set(new wxMemoryConfig);
    if (!wxTheApp->CallOnInit()) {
        fprintf(stderr, "application start-up failed\n");
        wxEntryCleanup();
        return 1;
    }
    int result = RUN_ALL_TESTS();
    if (wxTheApp->GetTopWindow() != NULL)
        wxTheApp->GetTopWindow()->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
