// zmifsetuplayout.cpp - the main window's construction: its rows, its
// events, and its keys.
//
// The keys work wherever the focus is in the window: F5 searches, Escape
// stops, Ctrl+Z undoes, Ctrl+C copies the selected rows (in a text box,
// its text), Ctrl+E edits the selected rows; they are accelerators of the
// whole frame, not of one control.  While a search or a wait runs, the
// controls it disables cannot hold the focus, which would leave the keys
// with no window to reach: the focus goes to Stop, and afterwards back to
// the box it came from, or to the list.
#include "ui/zmifsetupdlg.h"

#include <wx/config.h>
#include <wx/textentry.h>

#include "logic/windowtexts.h"
#include "ui/devicelistctrl.h"
#include "ui/imagebutton.h"
#include "ui/segmentchoice.h"

#include "ui/images/btn_edit_disabled.xpm"
#include "ui/images/btn_edit_focus.xpm"
#include "ui/images/btn_edit_normal.xpm"
#include "ui/images/btn_edit_pressed.xpm"
#include "ui/images/btn_search_disabled.xpm"
#include "ui/images/btn_search_focus.xpm"
#include "ui/images/btn_search_normal.xpm"
#include "ui/images/btn_search_pressed.xpm"
#include "ui/images/btn_stop_disabled.xpm"
#include "ui/images/btn_stop_focus.xpm"
#include "ui/images/btn_stop_normal.xpm"
#include "ui/images/btn_stop_pressed.xpm"

namespace {

// A filter label above its field, both in one column of the filter row.
wxBoxSizer *LabelledColumn(wxWindow *parent, const char *label, wxWindow *field)
{
    wxBoxSizer *column = new wxBoxSizer(wxVERTICAL);
    wxStaticText *text = new wxStaticText(parent, wxID_ANY, Shown(label));
    text->Wrap(-1);
    column->Add(text, 0, wxLEFT | wxRIGHT, 5);
    column->Add(field, 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    return column;
}

// Whether window is one of parent's, or parent itself.
bool IsWithin(const wxWindow *window, const wxWindow *parent)
{
    for (; window != NULL; window = window->GetParent())
        if (window == parent)
            return true;
    return false;
}

} // namespace

// The Segment label and a box that takes a host or offers this computer and
// the hosts used last.
wxSizer *zmifsetupdlg::CreateSegmentRow()
{
    m_segmentCombo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                    wxDefaultSize, 0, NULL, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    m_segmentCombo->SetToolTip(Shown(wintext::kSegmentTip));
    ShowRememberedHosts();
    m_segmentCombo->ChangeValue(SegmentShown(m_segment));
    wxStaticText *label = new wxStaticText(this, wxID_ANY, Shown(wintext::kSegmentLabel));
    wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    row->Add(m_segmentCombo, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    return row;
}

wxSizer *zmifsetupdlg::CreateFilterGroup()
{
    wxStaticBoxSizer *group = new wxStaticBoxSizer(wxVERTICAL, this, Shown(wintext::kFilterGroup));
    wxStaticBox *box = group->GetStaticBox();

    // Read-only: the filter is the chosen entry; a typed text would be
    // ignored without a word.
    m_productCombo = new wxComboBox(box, wxID_ANY, s_productFilters[0].label, wxDefaultPosition,
                                    wxDefaultSize, 0, NULL, wxCB_READONLY);
    for (int entry = 0; entry < s_productFilterCount; entry++)
        m_productCombo->Append(s_productFilters[entry].label);
    m_productCombo->SetSelection(0);
    // Enter in a filter box starts a search.
    m_serialText = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize, wxTE_PROCESS_ENTER);
    m_macText = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_PROCESS_ENTER);

    wxBoxSizer *filterRow = new wxBoxSizer(wxHORIZONTAL);
    filterRow->Add(LabelledColumn(box, wintext::kProductLabel, m_productCombo), 1, wxEXPAND, 0);
    filterRow->Add(LabelledColumn(box, wintext::kSerialLabel, m_serialText), 1, wxEXPAND, 0);
    filterRow->Add(LabelledColumn(box, wintext::kMacLabel, m_macText), 1, wxEXPAND, 0);
    group->Add(filterRow, 1, wxEXPAND, 0);

    // The progress line and Stop take the empty band left of Search; Stop
    // shows only while a search or a wait runs.
    m_progressText = new wxStaticText(box, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    const ButtonImages stopImages = {btn_stop_normal_xpm, btn_stop_focus_xpm,
                                     btn_stop_disabled_xpm, btn_stop_pressed_xpm};
    m_stopButton = CreateImageButton(box, stopImages);
    m_stopButton->SetToolTip(Shown(wintext::kStopTip));
    m_stopButton->Hide();
    const ButtonImages searchImages = {btn_search_normal_xpm, btn_search_focus_xpm,
                                       btn_search_disabled_xpm, btn_search_pressed_xpm};
    m_searchButton = CreateImageButton(box, searchImages);
    m_searchButton->SetToolTip(Shown(wintext::kSearchTip));
    // The row is taller than the buttons at its top: the line is centred on
    // the buttons, not on the row.
    const int textTop =
        wxMax(0, (m_searchButton->GetSize().y - m_progressText->GetCharHeight()) / 2);
    wxBoxSizer *line = new wxBoxSizer(wxVERTICAL);
    line->Add(m_progressText, 0, wxEXPAND | wxTOP, textTop);
    wxBoxSizer *buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->Add(line, 1, wxLEFT | wxRIGHT, 5);
    buttonRow->Add(m_stopButton, 0, wxRIGHT | wxBOTTOM, 5);
    buttonRow->Add(m_searchButton, 0, wxRIGHT | wxBOTTOM, 5);
    group->Add(buttonRow, 1, wxEXPAND, 0);
    return group;
}

wxSizer *zmifsetupdlg::CreateListGroup()
{
    wxStaticBoxSizer *group = new wxStaticBoxSizer(wxVERTICAL, this, Shown(wintext::kListGroup));
    wxPanel *panel = new wxPanel(group->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                                 wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    wxBoxSizer *panelSizer = new wxBoxSizer(wxVERTICAL);

    m_listCtrl = new DeviceListCtrl(panel, m_rows);
    panelSizer->Add(m_listCtrl, 1, wxEXPAND | wxALL, 5);

    m_viewLogCheck = new wxCheckBox(panel, wxID_ANY, Shown(wintext::kViewLog));
    m_exportButton = new wxButton(panel, wxID_ANY, Shown(wintext::kExportButton));
    m_exportButton->SetToolTip(Shown(wintext::kExportTip));
    m_exportButton->Enable(false); // nothing listed yet
    const ButtonImages editImages = {btn_edit_normal_xpm, btn_edit_focus_xpm,
                                     btn_edit_disabled_xpm, btn_edit_pressed_xpm};
    m_editButton = CreateImageButton(panel, editImages);
    m_editButton->SetToolTip(Shown(wintext::kEditTip));
    m_editButton->Enable(false);
    // Undo takes the settings of the last change back; as tall as Edit.
    m_undoButton = new wxButton(panel, wxID_UNDO, Shown(wintext::kUndoButton), wxDefaultPosition,
                                wxSize(-1, m_editButton->GetSize().y));
    m_undoButton->Enable(false);

    wxBoxSizer *bottomRow = new wxBoxSizer(wxHORIZONTAL);
    bottomRow->Add(m_viewLogCheck, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 5);
    bottomRow->Add(m_exportButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 10);
    bottomRow->Add(0, 0, 1, wxEXPAND, 5);
    bottomRow->Add(m_undoButton, 0, wxTOP | wxBOTTOM, 5);
    bottomRow->Add(m_editButton, 0, wxALL, 5);
    panelSizer->Add(bottomRow, 0, wxEXPAND, 5);

    panel->SetSizer(panelSizer);
    group->Add(panel, 1, wxEXPAND, 5);
    return group;
}

void zmifsetupdlg::ConnectEvents()
{
    Connect(wxID_ANY, wxEVT_CLOSE_WINDOW, wxCloseEventHandler(zmifsetupdlg::OnClose));
    m_searchButton->Connect(wxID_ANY, wxEVT_BUTTON,
                            wxCommandEventHandler(zmifsetupdlg::OnSearch), NULL, this);
    m_stopButton->Connect(wxID_ANY, wxEVT_BUTTON, wxCommandEventHandler(zmifsetupdlg::OnStop),
                          NULL, this);
    m_listCtrl->Connect(wxID_ANY, wxEVT_LIST_ITEM_DESELECTED,
                        wxListEventHandler(zmifsetupdlg::OnListItemDeselected), NULL, this);
    m_listCtrl->Connect(wxID_ANY, wxEVT_LIST_ITEM_SELECTED,
                        wxListEventHandler(zmifsetupdlg::OnListItemSelected), NULL, this);
    // Some selections come with no event of their own (a Shift range in
    // the Windows list is one notification the toolkit does not pass on),
    // but every one moves the focus or clears the old selection first: the
    // selection is read again once the list has settled.
    m_listCtrl->Bind(wxEVT_LIST_ITEM_FOCUSED, [this](wxListEvent &event) {
        event.Skip();
        ReadSelectionLater();
    });
    m_listCtrl->Connect(wxID_ANY, wxEVT_LIST_ITEM_ACTIVATED,
                        wxListEventHandler(zmifsetupdlg::OnListItemActivated), NULL, this);
    m_editButton->Connect(wxID_ANY, wxEVT_BUTTON,
                          wxCommandEventHandler(zmifsetupdlg::OnEdit), NULL, this);
    m_viewLogCheck->Connect(wxID_ANY, wxEVT_CHECKBOX,
                            wxCommandEventHandler(zmifsetupdlg::OnViewLog), NULL, this);

    m_segmentCombo->Bind(wxEVT_COMBOBOX, &zmifsetupdlg::OnSegmentChosen, this);
    m_segmentCombo->Bind(wxEVT_TEXT_ENTER, &zmifsetupdlg::OnSearch, this);
    m_productCombo->Bind(wxEVT_COMBOBOX, &zmifsetupdlg::OnFilterChanged, this);
    for (wxTextCtrl *box : {m_serialText, m_macText}) {
        box->Bind(wxEVT_TEXT, &zmifsetupdlg::OnFilterChanged, this);
        box->Bind(wxEVT_TEXT_ENTER, &zmifsetupdlg::OnSearch, this);
    }
    m_listCtrl->Bind(wxEVT_LIST_COL_CLICK, &zmifsetupdlg::OnColumnClick, this);
    m_listCtrl->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &zmifsetupdlg::OnRowRightClick, this);
    m_exportButton->Bind(wxEVT_BUTTON, &zmifsetupdlg::OnExport, this);
    m_undoButton->Bind(wxEVT_BUTTON, &zmifsetupdlg::OnUndo, this);
    ConnectKeys();
}

// The frame's keys: one table for the accelerators (where the toolkit
// passes a key on to them) and the key hook (which sees every key of the
// frame first, whichever control has the focus).
struct zmifsetupdlg::FrameKey {
    int modifiers; // wxMOD_NONE or wxMOD_CONTROL
    int code;
    long command;
};

std::vector<zmifsetupdlg::FrameKey> zmifsetupdlg::FrameKeys()
{
    return {
        {wxMOD_NONE, WXK_F5, ID_SEARCH_KEY},  {wxMOD_NONE, WXK_ESCAPE, ID_STOP_KEY},
        {wxMOD_CONTROL, 'Z', wxID_UNDO},      {wxMOD_CONTROL, 'C', wxID_COPY},
        {wxMOD_CONTROL, 'E', wxID_EDIT},
    };
}

void zmifsetupdlg::ConnectKeys()
{
    std::vector<wxAcceleratorEntry> entries;
    for (const FrameKey &key : FrameKeys())
        entries.push_back(wxAcceleratorEntry(
            key.modifiers == wxMOD_CONTROL ? wxACCEL_CTRL : wxACCEL_NORMAL, key.code,
            (int)key.command));
    SetAcceleratorTable(wxAcceleratorTable((int)entries.size(), entries.data()));
    Bind(wxEVT_CHAR_HOOK, &zmifsetupdlg::OnCharHook, this);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnSearchKey, this, ID_SEARCH_KEY);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnStopKey, this, ID_STOP_KEY);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnUndo, this, wxID_UNDO);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnCopy, this, wxID_COPY);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnEdit, this, wxID_EDIT);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnCopyMac, this, ID_COPY_MAC);
    Bind(wxEVT_MENU, &zmifsetupdlg::OnCopyIp, this, ID_COPY_IP);
}

// A key of the table runs its command; Escape while no search runs, and
// every other key, goes on to the control it is for.
void zmifsetupdlg::OnCharHook(wxKeyEvent &event)
{
    for (const FrameKey &key : FrameKeys()) {
        if (key.code != event.GetKeyCode() || key.modifiers != event.GetModifiers())
            continue;
        if (key.command == ID_STOP_KEY && m_activity != Activity::Scanning)
            break;
        wxCommandEvent command(wxEVT_MENU, (int)key.command);
        command.SetEventObject(this);
        GetEventHandler()->ProcessEvent(command);
        return;
    }
    event.Skip();
}

void zmifsetupdlg::OnSearchKey(wxCommandEvent &)
{
    DoSearch();
}

void zmifsetupdlg::OnStopKey(wxCommandEvent &)
{
    if (m_activity == Activity::Scanning)
        DoStop();
}

// While busy the focus leaves the controls that go off for Stop; once idle
// it goes back where it was, or to the list when that was a button.
void zmifsetupdlg::KeepFocusUsable(bool busy, wxWindow *focus)
{
    if (!IsActive())
        return; // another window has the keys: leave its focus alone
    if (busy) {
        m_focusBeforeBusy = IsWithin(focus, this) ? focus : NULL;
        m_stopButton->SetFocus();
        return;
    }
    wxWindow *back = m_focusBeforeBusy;
    m_focusBeforeBusy = NULL;
    if (focus != NULL && focus != m_stopButton && IsWithin(focus, this) && focus->IsEnabled())
        return; // the user has moved it meanwhile
    const bool typing = back == m_serialText || back == m_macText || back == m_segmentCombo
                        || back == m_productCombo;
    if (typing && back->IsEnabled())
        back->SetFocus();
    else
        m_listCtrl->SetFocus();
}
