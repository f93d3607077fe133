// The bus monitor window; see DlgMonitor.h.
#include "corvida/sync/ui/DlgMonitor.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "corvida/plant/CommandRunner.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/ui/ConnectionCommands.h"
#include "corvida/sync/ui/DlgScegliEsportaMessaggi.h"
#include "corvida/sync/ui/DlgWaitServicePin.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Builds the bus monitor window and joins it to the core that decides what it does. Clicks go
// through small handlers into core_, and the core answers through the view overrides, which enable
// buttons, show the message number and refresh the list. The list stores no rows: it reads log_
// whenever one is drawn. Showing or hiding the window tells the core through OnShowChanged.
// CreateMonitorWindow has to run before ShowMonitorWindow has anything to show, and
// DestroyMonitorWindow unhooks the connection form before it deletes the window.
TDlgMonitor* DlgMonitor = nullptr;

namespace {

// A function-local static is made on first use, so the dialog can be set before a monitor window
// exists. It stays empty until SetNodeInformationDialog fills it.
std::function<void(wxWindow*)>& NodeInformationDialog() {
  static std::function<void(wxWindow*)> show;
  return show;
}

// The lowest byte is red, the next green and the third blue: 0x0000FF gives red 255, green 0, blue
// 0.
wxColour FromBgr(std::uint32_t colour) {
  return wxColour(static_cast<unsigned char>(colour & 0xFF), static_cast<unsigned char>((colour >> 8) & 0xFF),
                  static_cast<unsigned char>((colour >> 16) & 0xFF));
}

// The display check boxes: caption, class bit, and the mark whose colour
// the box carries.
struct TClassBox {
  const char* Caption;
  std::uint32_t Bit;
  // Handed to ClassColour in place of a whole message, so a box takes its colour from the same
  // function as the rows.
  const char* Mark;
};
// The position in this table is the index of the box in CheckBoxes and the argument of
// CheckBoxClick. The constructor reads one entry per element of CheckBoxes, so both must keep the
// same length and order.
constexpr TClassBox kClassBoxes[] = {
    {"LON", monitor::kShowLon, " "},
    {"Zq UP", monitor::kShowZqUp, "U"},
    {"Zq DOWN", monitor::kShowZqDown, "D"},
    {"Repetitions", monitor::kShowRepetitions, "u"},
    {"Errors UP", monitor::kShowErrorsUp, "+"},
    {"Errors DW", monitor::kShowErrorsDown, "-"},
};

}  // namespace

// The log as a virtual list: rows are read from the log only when shown.
class TMonitorList : public wxListCtrl {
 public:
  // Keeps a reference to the log, not a copy. With wxLC_VIRTUAL the control knows only a row count
  // and asks for text and colour through the two overrides.
  TMonitorList(wxWindow* parent, const monitor::TMonitorLog& log)
      : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES),
        log_(log) {
    SetName("DBCtrlGrdMessages");
    SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE)));
    AppendColumn("Number", wxLIST_FORMAT_RIGHT, 70);
    AppendColumn("Time", wxLIST_FORMAT_LEFT, 200);
    AppendColumn("Message", wxLIST_FORMAT_LEFT, 900);
  }

  // The list's rows follow the log's visible rows; `follow` shows the last.
  void Follow(bool follow) {
    // A log that is not active counts as empty.
    const long count = log_.Active() ? log_.VisibleCount() : 0;
    if (GetItemCount() != count) SetItemCount(count);
    // Row indexes start at 0, so with 5 rows the last is 4; the count check keeps -1 out.
    if (follow && count > 0) EnsureVisible(count - 1);
    // Rows can change while their number stays the same, so the repaint does not depend on the
    // count.
    Refresh();
  }

 private:
  wxString OnGetItemText(long item, long column) const override {
    // The row count was set at the last Follow and the log may have shrunk since; a row that is
    // gone is drawn empty.
    if (item < 0 || item >= log_.VisibleCount()) return {};
    const monitor::TMonitorRecord& record = log_.Visible(static_cast<int>(item));
    switch (column) {
      case 0:
        // Rounded to an integer first, so that 12.0 shows as "12" and not "12.000000".
        return ToWx(std::to_string(std::llround(record.Number)));
      case 1:
        return ToWx(monitor::DisplayStampText(record.Stamp));
      default:
        // The first character is left out of the text, though OnGetItemAttr still hands it to
        // ClassColour: "+AB" shows as "AB", and "+" alone as an empty cell.
        return record.Message.size() > 1 ? ToWx(record.Message.substr(1)) : wxString();
    }
  }
  wxItemAttr* OnGetItemAttr(long item) const override {
    if (item < 0 || item >= log_.VisibleCount()) return nullptr;
    attr_.SetBackgroundColour(FromBgr(monitor::ClassColour(log_.Visible(static_cast<int>(item)).Message)));
    attr_.SetTextColour(*wxBLACK);
    return &attr_;
  }

  const monitor::TMonitorLog& log_;
  // OnGetItemAttr returns a pointer to this one object, so it stays owned by the list and is
  // overwritten for the next row. It is mutable because that method is const.
  mutable wxItemAttr attr_;
};

// Members are initialised in the order the class declares them, so log_, bus_ and addresses_ exist
// before core_ takes them. The handlers and the list use core_ and log_, which are ready before
// the body runs.
TDlgMonitor::TDlgMonitor(wxWindow* parent, const std::string& databaseName)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Diagnostic", wxDefaultPosition, wxSize(800, 600),
                                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      log_(databaseName),
      bus_(
          [parent] {
            // A parent that is not a TConnectionWindow, or is null, makes the cast null and simply
            // gets no update.
            if (auto* window = dynamic_cast<TConnectionWindow*>(parent)) window->UpdateOnlineState();
          },
          // Every connection the monitor makes stands under a wait with Abort.
          [this] { return ConnectUnderWait(this); }),
      core_(log_, bus_, addresses_, *this) {
  SetName("DlgMonitor");
  LblReceived = new wxStaticText(this, wxID_ANY, "Received messages");
  EdtNumeroMessagi = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(90, -1),
                                    wxTE_READONLY | wxBORDER_NONE | wxTE_RIGHT);
  EdtNumeroMessagi->SetName("EdtNumeroMessagi");
  LblDisplay = new wxStaticText(this, wxID_ANY, "Display");
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  top->Add(LblReceived, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  top->Add(EdtNumeroMessagi, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 16);
  top->Add(LblDisplay, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  for (std::size_t i = 0; i < CheckBoxes.size(); ++i) {
    const TClassBox& box = kClassBoxes[i];
    wxCheckBox* check = new wxCheckBox(this, wxID_ANY, box.Caption);
    check->SetBackgroundColour(FromBgr(monitor::ClassColour(box.Mark)));
    // SetValue sends no check box event, so setting the initial state does not reach the core.
    check->SetValue((monitor::kInitialDisplayMask & box.Bit) != 0);
    check->Bind(wxEVT_CHECKBOX, [this, i](wxCommandEvent&) { CheckBoxClick(static_cast<int>(i)); });
    top->Add(check, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    CheckBoxes[i] = check;
  }

  list_ = new TMonitorList(this, log_);
  DBCtrlGrdMessages = list_;

  auto* bottom = new wxBoxSizer(wxHORIZONTAL);
  // Makes a button and appends it to the bottom row, so the order of the calls is the order on
  // screen. An empty hint means no tool tip.
  auto addButton = [&](const char* caption, const char* hint, void (TDlgMonitor::*handler)()) {
    auto* button = new wxButton(this, wxID_ANY, caption);
    if (hint[0] != '\0') button->SetToolTip(hint);
    button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    bottom->Add(button, 0, wxALL, 4);
    return button;
  };
  BtnReset = addButton("&Reset messages", "Clear log file", &TDlgMonitor::BtnResetClick);
  BtnStart = addButton("&Start recording", "Start recording", &TDlgMonitor::BtnStartClick);
  BtnStop = addButton("S&top recording", "Stop recording", &TDlgMonitor::BtnStopClick);
  BtnEsportaMessaggi =
      addButton("&Export &messages", "Export messages", &TDlgMonitor::BtnEsportaMessaggiClick);
  BtnResetPlant = addButton("Reset &plant", "Reset plant", &TDlgMonitor::SpeedButton1Click);
  BtnTestLon = addButton("Test &LON", "Test LON network", &TDlgMonitor::BtnTestLonClick);
  BtnInformazioniNodo = addButton("Node &info", "Node information", &TDlgMonitor::BtnInformazioniNodoClick);
  bottom->AddStretchSpacer();
  BtnEsci = addButton("&Exit", "", &TDlgMonitor::BtnEsciClick);

  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(top, 0, wxEXPAND | wxALL, 6);
  column->Add(DBCtrlGrdMessages, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  column->Add(bottom, 0, wxEXPAND | wxALL, 4);
  SetSizer(column);
  // At least 800 x 600, and wide enough for every class box and button.
  wxSize size = column->ComputeFittingWindowSize(this);
  // Raises each dimension on its own: a fitting size of 950 x 560 becomes 950 x 600.
  size.IncTo(wxSize(800, 600));
  SetMinSize(size);
  SetSize(size);
  Layout();

  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    // Only this window's own show event counts; one from another object is passed on without
    // telling the core.
    if (event.GetEventObject() == this) OnShowChanged(event.IsShown());
  });
  // Closing only hides: the window lives for the whole run. Hiding closes
  // the monitor's connection: not while a command runs.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be vetoed is left to the default handling, without asking whether a
    // command runs.
    if (event.CanVeto()) {
      event.Veto();
      if (!RefuseWhileCommandRuns()) Hide();
    } else {
      event.Skip();
    }
  });
  // The hook sees the key before the focused control does, so Esc works from anywhere in the
  // window and takes the same path as Exit.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      BtnEsciClick();
    } else {
      event.Skip();
    }
  });
  Localize();
}

// Clears both outside pointers to this window, also when it is deleted by something other than
// DestroyMonitorWindow. The global is cleared only if it still points here.
TDlgMonitor::~TDlgMonitor() {
  if (FrmSincronizzazione != nullptr) FrmSincronizzazione->SetMonitor(nullptr);
  if (DlgMonitor == this) DlgMonitor = nullptr;
}

void TDlgMonitor::OnShowChanged(bool shown) {
  if (shown) {
    core_.FormShow();
  } else {
    core_.FormHide();
  }
}

// ---- The view ----------------------------------------------------------------------------

void TDlgMonitor::ShowButtons(const monitor::TMonitorButtons& buttons) {
  BtnStart->Enable(buttons.Start);
  BtnStop->Enable(buttons.Stop);
  BtnReset->Enable(buttons.Reset);
  BtnEsportaMessaggi->Enable(buttons.Export);
  BtnTestLon->Enable(buttons.TestLon);
  BtnResetPlant->Enable(buttons.ResetPlant);
  // Needs the core's consent and a dialog to show. A dialog set later enables the button only at
  // the next ShowButtons.
  BtnInformazioniNodo->Enable(buttons.NodeInfo && NodeInformationDialog() != nullptr);
  BtnEsci->Enable(true);
}

// ChangeValue sets the text without sending a text event.
void TDlgMonitor::ShowMessageNumber(int number) { EdtNumeroMessagi->ChangeValue(std::to_string(number)); }

// While recording, the list scrolls to the newest row; otherwise the user's position is kept.
void TDlgMonitor::RowsChanged() { list_->Follow(core_.IsRecording()); }

// Counts nested requests, so each call with true needs one with false. On, on, off, off gives 1,
// 2, 1, 0: the cursor turns busy at the first and back at the last.
void TDlgMonitor::SetHourglass(bool on) {
  hourglass_ += on ? 1 : -1;
  if (on && hourglass_ == 1) wxBeginBusyCursor();
  if (!on && hourglass_ == 0) wxEndBusyCursor();
}

void TDlgMonitor::HideWindow() { Hide(); }

bool TDlgMonitor::WaitDialogOpen() { return DlgWaitServicePin != nullptr; }

// ---- Buttons ------------------------------------------------------------------------------

void TDlgMonitor::BtnResetClick() {
  // The handlers are public, so each tests its own button instead of relying on a click being
  // impossible.
  if (!BtnReset->IsEnabled()) return;
  if (ShowMessage(Translate("Erase message log file ?"), {}, MsgIcon::Question, MsgButtons::YesNo) != mrYes)
    return;
  core_.ResetMessages();
}

void TDlgMonitor::BtnStartClick() {
  if (BtnStart->IsEnabled()) core_.StartRecording();
}

void TDlgMonitor::BtnStopClick() {
  if (BtnStop->IsEnabled()) core_.StopRecording();
}

int TDlgMonitor::CurrentRow() const {
  if (DBCtrlGrdMessages->GetItemCount() == 0) return -1;
  // Starting from -1 searches from the first row.
  const long selected = DBCtrlGrdMessages->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  return selected >= 0 ? static_cast<int>(selected) : 0;
}

void TDlgMonitor::BtnEsportaMessaggiClick() {
  if (!BtnEsportaMessaggi->IsEnabled() || !log_.Active() || log_.VisibleCount() == 0) return;
  TDlgScegliEsportaMessaggi chooser(this);
  std::string fileName, from, to;
  const int choice = chooser.Execute(fileName, from, to);
  if (choice == 0) return;
  std::string error;
  // Made after the chooser has closed, so the user does not choose under a busy cursor.
  wxBusyCursor hourglass;
  // The chooser's 1, 2 or 3 is cast straight to TExportChoice, so the two must agree. The numbers
  // stay empty unless a range was chosen.
  if (!log_.Export(fileName, static_cast<monitor::TExportChoice>(choice), CurrentRow(), from, to, error)) {
    ShowMessage(error, {}, MsgIcon::Error, MsgButtons::Ok);
  }
}

void TDlgMonitor::SpeedButton1Click() {
  if (BtnResetPlant->IsEnabled()) core_.ResetPlant();
}

void TDlgMonitor::BtnTestLonClick() {
  // The global holds a single wait window, so a scan is refused while one is open.
  if (!BtnTestLon->IsEnabled() || FrmSincronizzazione == nullptr || DlgWaitServicePin != nullptr) return;
  // The connection, the scan and its box are one command.
  core_.RunBusCommand([this] {
    int count = 0;
    {
      // The inner block ends before the result box, which returns the normal cursor in time for
      // it.
      wxBusyCursor hourglass;
      DlgWaitServicePin = new TDlgWaitServicePin(this, *FrmSincronizzazione);
      DlgWaitServicePin->Mode = TWaitServicePinCore::kModeScan;
      std::string nodeId, deviceType, programId;
      try {
        // The pointer is tested first on each round because destroying the window sets it to null.
        // Each node found adds one, and a cancelled scan keeps the count reached so far.
        while (DlgWaitServicePin != nullptr && !DlgWaitServicePin->Cancelled &&
               DlgWaitServicePin->GetNextNode(nodeId, deviceType, programId)) {
          ++count;
        }
      } catch (...) {
        // The window must go before the exception leaves, or WaitDialogOpen would stay true and
        // the next scan would be refused.
        if (DlgWaitServicePin != nullptr) DlgWaitServicePin->Destroy();
        DlgWaitServicePin = nullptr;
        throw;
      }
      if (DlgWaitServicePin != nullptr) DlgWaitServicePin->Destroy();
      DlgWaitServicePin = nullptr;
    }
    char text[160];
    // With 7 nodes the untranslated text reads "Finding network nodes: 7 found". Anything beyond
    // 159 characters is cut.
    std::snprintf(text, sizeof text, TranslateFormat("Finding network nodes: %d found").c_str(), count);
    ShowMessage(text, {}, MsgIcon::Information, MsgButtons::Ok);
  });
}

void TDlgMonitor::BtnInformazioniNodoClick() {
  if (!BtnInformazioniNodo->IsEnabled() || !NodeInformationDialog() || core_.NodeInfoOpen) return;
  // The node information window's scans are commands of their own.
  core_.RunBusCommand(
      [this] {
        wxBusyCursor hourglass;
        // Blocks a second opening while the dialog is up. Both the normal and the exception path
        // must reset it, or the button would do nothing from then on.
        core_.NodeInfoOpen = true;
        try {
          NodeInformationDialog()(this);
        } catch (...) {
          core_.NodeInfoOpen = false;
          throw;
        }
        core_.NodeInfoOpen = false;
      },
      monitor::TMonitorCore::TBodyRuns::AsCommandsOfItsOwn);
}

void TDlgMonitor::BtnEsciClick() {
  if (!RefuseWhileCommandRuns()) core_.Exit();
}

void TDlgMonitor::CheckBoxClick(int index) {
  // A negative index turns into a very large unsigned value, so the one check below rejects it
  // too.
  const std::size_t at = static_cast<std::size_t>(index);
  if (at >= CheckBoxes.size()) return;
  core_.SetClassShown(kClassBoxes[at].Bit, CheckBoxes[at]->GetValue());
}

// ---- The program's window -------------------------------------------------------------------

void SetNodeInformationDialog(std::function<void(wxWindow* parent)> show) {
  NodeInformationDialog() = std::move(show);
}

// The old window goes first: its destructor clears the connection form's monitor and would
// otherwise undo the new hook. The reference returned is valid until DestroyMonitorWindow.
TDlgMonitor& CreateMonitorWindow(wxWindow* parent) {
  DestroyMonitorWindow();
  DlgMonitor = new TDlgMonitor(parent);
  if (FrmSincronizzazione != nullptr) FrmSincronizzazione->SetMonitor(&DlgMonitor->Core());
  return *DlgMonitor;
}

void ShowMonitorWindow() {
  if (DlgMonitor == nullptr) return;
  // Showing a hidden window raises the show event that starts the core's FormShow; a window
  // already visible is only brought to the front.
  DlgMonitor->Show();
  DlgMonitor->Raise();
}

void DestroyMonitorWindow() {
  TDlgMonitor* window = DlgMonitor;
  if (window == nullptr) return;
  // The global and the form's hook are cleared before the delete, so neither leads to a window
  // that is being destroyed.
  DlgMonitor = nullptr;
  if (FrmSincronizzazione != nullptr) FrmSincronizzazione->SetMonitor(nullptr);
  // At once, while the database its log writes to is still open.
  delete window;
}
