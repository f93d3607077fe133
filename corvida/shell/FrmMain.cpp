// The main window's widgets and handlers.
#include "corvida/shell/FrmMain.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/font.h>
#include <wx/fontenum.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>

#include "corvida/bus/SessionTrace.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/plant/CommandRunner.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/shell/CommandHold.h"
#include "corvida/shell/DlgPreferences.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/shell/LoginMode.h"
#include "corvida/shell/ModalHints.h"
#include "corvida/shell/PlantTreeView.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/ui/ConnectionCommands.h"
#include "corvida/sync/ui/DlgLoadId.h"
#include "corvida/sync/ui/DlgMonitor.h"
#include "corvida/sync/ui/DlgWaitServicePin.h"
#include "platform/CodePages.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

#if __has_include("corvida/shell/FrmPlants.h") && defined(CORVIDA_HAVE_FRM_PLANTS)
#include "corvida/shell/FrmPlants.h"
#include "corvida/shell/PlantList.h"
#include "platform/data/DataSet.h"
// Builds the main window and decides when its commands may run. The client area holds one child
// form at a time: CloseCurrentChild asks the old form to go, and ShowChild puts in the new one.
// buttons_ records which tool buttons are pressed and enabled, and ApplyToolButtons copies that to
// the widgets. The first Show runs FormShow, which needs an accepted login and an open database
// before it sets up the rest. Commands that would disturb a bus operation test BusOperationRunning
// and give up while it is true. state_ carries callbacks into this window, so they are cleared
// when it is destroyed.
#define HAVE_FRM_PLANTS 1
#endif

namespace {

// The four order ids must stay consecutive and in this order, because their handlers are bound as
// kIdOrderNone plus 0 to 3. The language ids count up from kIdLanguageFirst, one for each name, so
// nothing may be numbered above it; the fixed commands end at wxID_HIGHEST + 13.
enum : int {
  kIdExit = wxID_EXIT,
  kIdAbout = wxID_ABOUT,
  kIdDatabaseCreate = wxID_HIGHEST + 1,
  kIdDatabaseSelect,
  kIdDatabaseBackup,
  kIdSerialParameters,
  kIdCustomize,
  kIdSetClock,
  kIdOrderNone,
  kIdOrderBySerial,
  kIdOrderByType,
  kIdOrderByDescription,
  kIdDescriptionOnId,
  kIdSaveSession,
  kIdHelp,
  kIdLanguageFirst = wxID_HIGHEST + 100,
};

// Status-bar panel widths: connection, text, login mode, date and time.
// The status text takes the room the window has; a text longer than that
// ends in "..." inside its field instead of running over the login mode.
constexpr int kStatusWidths[] = {80, -1, 110, 170};
// Position of the Languages menu in the menu bar.
constexpr size_t kLanguagesMenu = 2;
// The settings key (with "Placement") of the window's size and place.
constexpr char kPlacementName[] = "MainWindow";

// The window code page that goes with the user-name character set: 1251 for
// the Cyrillic set (the 866 device font) or a Russian catalogue, else 1252.
int WindowCodePageOfCharset(int charset) {
  constexpr int kCyrillicCharset = 204;
  // A search from position 0 backwards can match only at the very start, so this tests for the
  // prefix "ru".
  if (charset == kCyrillicCharset || GetCurrentLanguage().rfind("ru", 0) == 0) return 1251;
  return 1252;
}

// The plant editor's tree as the place where a device dragged out of the
// Data collect window lands; nothing to drop on while the editor is closed.
class TPlantTreeDropTarget final : public TDeviceDropTarget {
 public:
  bool StartDeviceDrag(const std::string& programId, const std::string& physicalId) override {
    return _FrmPlant && _FrmPlant->Editor().StartDeviceDrag(programId, physicalId);
  }
  bool DragOver(const wxPoint& screen) override {
    wxPoint point;
    return TreePoint(screen, point) && _FrmPlant->TreVewLayoutImpiantoDragOver(point);
  }
  void Drop(const wxPoint& screen) override {
    if (!_FrmPlant) return;
    wxPoint point;
    // A release outside the tree must still end the drag that StartDeviceDrag began in the editor,
    // so that case goes to the end-drag handler.
    if (TreePoint(screen, point)) {
      _FrmPlant->TreVewLayoutImpiantoDragDrop(point);
    } else {
      _FrmPlant->TreVewLayoutImpiantoEndDrag();
    }
  }

 private:
  // `screen` in the tree's client coordinates; false when it is not over the tree.
  static bool TreePoint(const wxPoint& screen, wxPoint& point) {
    // wxDefaultPosition means that there is no position, so it is never converted. After this test
    // `point` is written even when the result is false; callers use it only on true.
    if (!_FrmPlant || screen == wxDefaultPosition) return false;
    wxWindow* tree = _FrmPlant->GetTreeView();
    point = tree->ScreenToClient(screen);
    return tree->GetClientRect().Contains(point);
  }
};

}  // namespace

TDeviceDropTarget& PlantTreeDropTarget() {
  // One target serves the whole program. It holds no state and looks up the editor at each call,
  // so it stays usable when the editor closes and opens again.
  static TPlantTreeDropTarget target;
  return target;
}

TFrmMain::TFrmMain(TMainState& state, TDatMdlMain& data, TStartUpHooks hooks)
    : TLocalizableForm<wxFrame>(nullptr, wxID_ANY, "Ostrel", wxDefaultPosition, wxSize(900, 620)),
      state_(state),
      data_(data),
      hooks_(std::move(hooks)) {
  KeepHintsAsideWhileModal();
  // No largest size: a maximized window fills the screen.
  SetSizeHints(wxSize(800, 560));
  BuildMenus();
  BuildToolBar();
  // This factory runs later, either in idle time (OnIdleCheckBusy) or when the editor is opened
  // (SpdBtnPlantClick). It dereferences HostInterface, so both places test that pointer first.
  spareEditor_ = std::make_unique<TSpareEditor>([this] {
    return new TFrmPlant(
        pnlClient_, *HostInterface, [this](bool enable) { return EnableToolBar(enable); },
        TFrmPlant::TAhead{});
  });

  stsBarMain_ = CreateStatusBar(4, wxSTB_DEFAULT_STYLE);  // long texts end in "..."
  stsBarMain_->SetStatusWidths(4, kStatusWidths);
  stsBarMain_->SetStatusText("OFFLINE", 0);

  state_.ShowCaption = [this](const std::string& caption) { SetTitle(ToWx(caption)); };
  state_.ShowStatusText = [this](const std::string& text) {
    stsBarMain_->SetStatusText(ToWx(text), 1);
    // Paints the text at once; a long operation on the GUI thread may not return to the event loop
    // for a while.
    stsBarMain_->Update();
  };
  // While a bus operation runs the program does not end: the operation
  // works on the windows that closing would take away.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that cannot be vetoed goes through even during a bus operation.
    if (event.CanVeto() && BusOperationRunning()) {
      event.Veto();
      return;
    }
    // The timer's tick writes to the status bar, so it stops before the window goes. The flag
    // keeps the destructor from stopping it a second time.
    if (dateTimerRunning_) Gui().StopTimer(dateTimer_);
    dateTimerRunning_ = false;
    RememberPlacement();
    event.Skip();
  });
  Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
    event.Skip();
    OnIdleCheckBusy();
  });
  Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
    event.Skip();
    // The font is installed at the first paint and only once. The flag is cleared before the work,
    // so the repaints requested below do not start it again.
    if (!programFontPending_) return;
    programFontPending_ = false;
    if (InstallProgramFont()) {
      for (wxWindow* window : wxTopLevelWindows) window->Refresh();
    }
  });
  // Any one of these four conditions makes the bus busy. They are read afresh at each call, so no
  // flag has to be kept in step with them.
  state_.BusBusy = [] {
    return engine::State().EngineBusy || DeviceCommandState().ProgrammingActive ||
           DlgWaitServicePin != nullptr || CommandRunner().Running();
  };
  commandHold_ = std::make_unique<TCommandHold>();
  placement_ = ReadWindowPlacement(kPlacementName);
  if (placement_.Known) {
    SetSize(placement_.Left, placement_.Top, placement_.Width, placement_.Height);
    if (placement_.Maximized) Maximize();
    // A window manager puts a new window where it likes as it maps it: once
    // the window is on the screen it takes its kept place again.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
      event.Skip();
      if (!event.IsShown() || placed_) return;
      // Only the first showing restores the place; a later hide and show must not undo a move the
      // user has made since.
      placed_ = true;
      if (!placement_.Maximized)
        SetSize(placement_.Left, placement_.Top, placement_.Width, placement_.Height);
    });
  } else {
    Centre();
  }
  Localize();
}

TFrmMain::~TFrmMain() {
  if (dateTimerRunning_) Gui().StopTimer(dateTimer_);
  // state_ belongs to the caller and can outlive this window. The last two callbacks hold a
  // pointer to it and would otherwise be called on a destroyed object.
  state_.BusBusy = nullptr;
  state_.ShowCaption = nullptr;
  state_.ShowStatusText = nullptr;
}

void TFrmMain::BuildMenus() {
  auto* bar = new wxMenuBar;
  auto* file = new wxMenu;
  file->Append(kIdExit, "&Exit");
  bar->Append(file, "&File");

  auto* utility = new wxMenu;
  auto* database = new wxMenu;
  database->Append(kIdDatabaseCreate, "&Create");
  database->Append(kIdDatabaseSelect, "&Select");
  database->Append(kIdDatabaseBackup, "&Backup");
  utility->AppendSubMenu(database, "&DataBase");
  utility->Append(kIdSerialParameters, "&Communication parameters");
  utility->Append(kIdCustomize, "&Preferences");
  utility->Append(kIdSetClock, "Set Cloc&k");
  auto* order = new wxMenu;
  // An item's index is its order value: OpenDatabase checks the item at DevicesOrder(), and the
  // click handlers pass the same 0 to 3.
  orderItems_ = {order->AppendRadioItem(kIdOrderNone, "&None"),
                 order->AppendRadioItem(kIdOrderBySerial, "By &serial number or Id code"),
                 order->AppendRadioItem(kIdOrderByType, "By &type"),
                 order->AppendRadioItem(kIdOrderByDescription, "By &description")};
  utility->AppendSubMenu(order, "Devices order on Id &assignment");
  descriptionItem_ = utility->AppendCheckItem(kIdDescriptionOnId, "Set description on Id assignment");
  utility->Append(kIdSaveSession, "Save last session");
  bar->Append(utility, "&Utility");

  languages_ = new wxMenu;
  // The third menu added, hence position 2 in kLanguagesMenu. A menu inserted before it must
  // change that constant, or the wrong menu is turned on and off.
  bar->Append(languages_, "Languages");
  FillLanguagesMenu();

  auto* help = new wxMenu;
  help->Append(kIdHelp, "&Help");
  help->Append(kIdAbout, "&About");
  bar->Append(help, "&?");
  SetMenuBar(bar);

  // While a bus operation runs, the commands that would end the program,
  // replace the child window or start another bus operation are off.
  for (int id : {kIdExit, kIdDatabaseCreate, kIdDatabaseSelect, kIdSerialParameters, kIdSetClock}) {
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event) {
          if (BusOperationRunning()) event.Enable(false);
        },
        id);
  }

  // Subsystems this program does not hold yet: the chooser and the
  // communication dialog when absent, the clock and help.
  bar->Enable(kIdDatabaseCreate, static_cast<bool>(hooks_.ChooseDatabaseFolder));
  bar->Enable(kIdDatabaseSelect, static_cast<bool>(hooks_.ChooseDatabaseFolder));
  bar->Enable(kIdSerialParameters, static_cast<bool>(hooks_.CommunicationParameters));
  bar->Enable(kIdSetClock, false);  // until the connection form exists (FormShow)
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        // The handler asks again itself, since a menu item's look is brought up to date only from
        // time to time and may lag behind the bus.
        if (!BusOperationRunning()) ShowSetClock(this, state_);
      },
      kIdSetClock);
  bar->Enable(kIdHelp, false);

  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, kIdExit);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { About1Click(); }, kIdAbout);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { DatabaseBackupClick(); }, kIdDatabaseBackup);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { ChooseDatabase(true); }, kIdDatabaseCreate);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { ChooseDatabase(false); }, kIdDatabaseSelect);
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        if (BusOperationRunning()) return;
        if (hooks_.CommunicationParameters) hooks_.CommunicationParameters();
        // The communication dialog may have changed the interface, which decides whether the
        // connect button is shown.
        UpdateOnlineState();
      },
      kIdSerialParameters);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { SaveSessionClick(); }, kIdSaveSession);
  // "&Preferences": the dialog reports a setting it cannot read itself; any
  // other failure is reported here and the window goes on.
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        try {
          // The dialog is built inside the try block, so a failure in its constructor is reported
          // like one while it is open.
          TDlgPersonalizzazioni preferences(this);
          preferences.ShowModal();
        } catch (const std::exception& error) {
          ShowMessage(error.what(), {}, MsgIcon::Error);
        }
        // This also runs after a cancel or a failure; it returns at once when the code page is
        // unchanged.
        ApplyUserNameCharset();
      },
      kIdCustomize);
  for (int order = 0; order < 4; ++order) {
    // The order is captured by value, so each of the four handlers keeps its own number after the
    // loop has moved on.
    Bind(
        wxEVT_MENU, [this, order](wxCommandEvent&) { DevicesOrderClick(order); }, kIdOrderNone + order);
  }
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        state_.ToggleDescriptionOnIdAssignment();
        // The tick is set from the stored setting and not left to the menu's own toggling, so the
        // two cannot drift apart.
        descriptionItem_->Check(state_.DescriptionOnIdAssignment);
      },
      kIdDescriptionOnId);
}

void TFrmMain::FillLanguagesMenu() {
  while (languages_->GetMenuItemCount() > 0) languages_->Destroy(languages_->FindItemByPosition(0));
  languageItems_.clear();
  std::vector<std::string> installed;
  GetLanguageNames(installed);
  // Ids follow the order of the names: three languages get kIdLanguageFirst, the next id and the
  // one after that.
  int id = kIdLanguageFirst;
  for (const std::string& name : LanguageMenuNames(installed)) {
    languages_->Append(id, ToWx(name));
    languageItems_.emplace_back(id, name);
    // The handler keeps its own copy of the name, because the list being looped over is gone when
    // the loop ends.
    Bind(
        wxEVT_MENU, [this, name](wxCommandEvent&) { SelectLanguage(name); }, id);
    ++id;
  }
}

std::vector<std::string> TFrmMain::LanguageCaptions() const {
  std::vector<std::string> captions;
  for (const auto& item : languageItems_) captions.push_back(item.second);
  return captions;
}

void TFrmMain::SelectLanguage(const std::string& caption) {
  // The switch comes first, so a language whose switch throws is not stored as the setting.
  SwitchLanguage(caption);
  WriteIniString("Language", caption);
  SetHelpFile(caption);
}

void TFrmMain::BuildToolBar() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  pnlToolBar_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 55));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Makes one toggle button in the row and returns it for its member. These are toggles so that
  // ApplyToolButtons can show one as pressed; "Data collect" only opens a window and is a plain
  // button.
  auto addToggle = [&](const char* caption, const char* hint) {
    auto* button = new wxToggleButton(pnlToolBar_, wxID_ANY, caption);
    button->SetToolTip(hint);
    row->Add(button, 0, wxALL | wxEXPAND, 4);
    return button;
  };
  spdBtnSetting_ = addToggle("&Sites", "Edit site information");
  spdBtnPlant_ = addToggle("S&tructure", "Edit site layout");
  spdBtnFactoryDefault_ = addToggle("&Factory default", "Reset a device to his factory setting");
  spdBtnLoadId_ = new wxButton(pnlToolBar_, wxID_ANY, "Data &collect");
  spdBtnLoadId_->SetToolTip("Collect data");
  row->Add(spdBtnLoadId_, 0, wxALL | wxEXPAND, 4);
  spdBtnDiagnostic_ = addToggle("&Diagnostic", "Monitor messages of bus Vyr and Qy/Zq");
  spdBtnDisconnessione_ = addToggle("Connect", "Connect/Disconnect");
  pnlToolBar_->SetSizer(row);

  // The bus monitor and the connection are not part of this program yet.
  spdBtnPlant_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SpdBtnPlantClick(); });
  // This button and the other three disabled below start off. They are turned on later, once the
  // page, window or interface each depends on is there.
  spdBtnFactoryDefault_->Disable();
  spdBtnFactoryDefault_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SpdBtnFactoryDefaultClick(); });
  spdBtnLoadId_->Disable();
  spdBtnLoadId_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnLoadIdClick(); });
  spdBtnDiagnostic_->Disable();
  spdBtnDiagnostic_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SpdBtnDiagnosticClick(); });
  spdBtnDisconnessione_->Disable();
  spdBtnSetting_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SpdBtnSettingClick(); });
  spdBtnDisconnessione_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnLine1Click(); });

  // The client area: the child window shown fills it.
  pnlClient_ = new wxPanel(this, wxID_ANY);
  pnlClient_->SetName("ClientArea");
  pnlClient_->SetBackgroundColour(wxColour(128, 128, 128));
  // ShowChild adds a form to this sizer with stretch factor 1, which is what makes the form fill
  // the area and follow its size.
  pnlClient_->SetSizer(new wxBoxSizer(wxVERTICAL));

  pnlTxRxLed_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(100, 19));
  auto* lamps = new wxBoxSizer(wxHORIZONTAL);
  // RX and TX, and the online lamp without a label.
  comLeds_[lampRx] = new wxStaticText(pnlTxRxLed_, wxID_ANY, "RX");
  comLeds_[lampTx] = new wxStaticText(pnlTxRxLed_, wxID_ANY, "TX");
  // The two blanks give the lamp a width to colour, since SetLamp shows its state through the
  // background alone.
  comLeds_[lampOnline] = new wxStaticText(pnlTxRxLed_, wxID_ANY, "  ");
  for (wxStaticText* led : comLeds_) lamps->Add(led, 0, wxLEFT | wxRIGHT, 6);
  pnlTxRxLed_->SetSizer(lamps);

  top->Add(pnlToolBar_, 0, wxEXPAND);
  top->Add(pnlClient_, 1, wxEXPAND);
  top->Add(pnlTxRxLed_, 0, wxALIGN_LEFT);
  SetSizer(top);
}

bool TFrmMain::Show(bool show) {
  const bool changed = TLocalizableForm<wxFrame>::Show(show);
  if (show && !shownOnce_) {
    // Set before the call, so a Show made from within FormShow does not start it a second time.
    // The base has already shown the window by then.
    shownOnce_ = true;
    FormShow();
  }
  return changed;
}

bool TFrmMain::OpenDatabase() {
  const bool open = OpenPlantDatabase(data_, state_, hooks_);
  // False tells FormShow that the window is closing and that it must do nothing more.
  if (!open) {
    Close();
    return false;
  }
  // A stored order outside 0 to 3 would index past the items, so it leaves the radio group as it
  // is.
  if (state_.DevicesOrder() >= 0 && state_.DevicesOrder() < static_cast<int>(orderItems_.size())) {
    orderItems_[static_cast<size_t>(state_.DevicesOrder())]->Check(true);
  }
  descriptionItem_->Check(state_.DescriptionOnIdAssignment);
  return true;
}

void TFrmMain::FormShow() {
  if (!loginAccepted_) {
    Close();
    return;
  }
  if (!OpenDatabase()) return;
  // RememberPlacement compares against these at closing to tell whether the user moved or resized
  // the window.
  initialSize_ = GetSize();
  initialPosition_ = GetPosition();
  ShowOnlineStatus();
  SetFocus();
  if (!dateTimerRunning_) {
    dateTimer_ = Gui().StartTimer(std::chrono::milliseconds(1000), true, [this] { TickDateTime(); });
    dateTimerRunning_ = true;
  }
  // The timer first fires after a second; this fills the date panel until then.
  TickDateTime();
  state_.SetCaption(Translate("Ostrel - Corvida/IP"));
  const std::uint8_t mode = LoginMode();
  stsBarMain_->SetStatusText(ToWx(LoginModeText(mode)), 2);
  // Mode 2 is shown in green and mode 3 in teal; any other mode keeps the plain button colour.
  const wxColour colour = mode == 2   ? wxColour(0, 255, 0)
                          : mode == 3 ? wxColour(0, 128, 128)
                                      : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  stsBarMain_->SetBackgroundColour(colour);
  pnlTxRxLed_->SetBackgroundColour(colour);
  // This sets diagnosticAllowed_, which ApplyToolButtons below reads, so it has to come first.
  UpdateDiagnosticButton(0);
  spdBtnFactoryDefault_->Show(mode == 2 || mode == 3);
  // Off at first; only SpdBtnPlantClick turns it on, for plant code 0 in mode 2 or 3.
  buttons_[tbFactoryDefault].Enabled = false;
  ApplyToolButtons();
  spdBtnDisconnessione_->Show(ReadIniString("Interface") == "MODEM");
  spdBtnDisconnessione_->Enable(FrmSincronizzazione != nullptr);
  GetMenuBar()->Enable(kIdSetClock, FrmSincronizzazione != nullptr);
  // Collecting needs the host and the connection form, and only one collect window may be open at
  // a time.
  spdBtnLoadId_->Enable(HostInterface != nullptr && FrmSincronizzazione != nullptr && DlgLoadId == nullptr);
  pnlToolBar_->Layout();
  // Opens the first page the way a click on "Sites" would, so start-up and clicking share one
  // path.
  SpdBtnSettingClick();
  ApplyUserNameCharset();
}

std::string TFrmMain::GetStatusText() const { return FromWx(stsBarMain_->GetStatusText(1)); }

void TFrmMain::UpdateOnlineState() {
  ShowOnlineStatus();
  // The toggle shows the real connection and not the last click: pressed means connected.
  spdBtnDisconnessione_->SetValue(state_.PlantConnected());
  const bool modem = TFrmSincronizzazione::IsModemInterface();
  spdBtnDisconnessione_->Show(modem);
  spdBtnDisconnessione_->Enable(modem && FrmSincronizzazione != nullptr);
  // Showing or hiding the button changes the row, so it is laid out again.
  pnlToolBar_->Layout();
}

void TFrmMain::SetLamp(TLamp lamp, bool on) {
  lampsOn_[lamp] = on;
  wxStaticText* led = comLeds_[lamp];
  // A lamp that is off takes the panel's own colour and so blends in. The state is kept in
  // lampsOn_ as well, because a colour could not tell LampOn reliably.
  led->SetBackgroundColour(on ? wxColour(0, 255, 0) : pnlTxRxLed_->GetBackgroundColour());
  led->Refresh();
}

bool TFrmMain::LampOn(TLamp lamp) const { return lampsOn_[lamp]; }

void TFrmMain::ShowOnlineStatus() {
  stsBarMain_->SetStatusText(state_.PlantConnected() ? "ONLINE" : "OFFLINE", 0);
  stsBarMain_->Update();
}

void TFrmMain::UpdateDiagnosticButton(std::uint8_t mode) {
  const bool enabled = DiagnosticEnabled(state_.PlantKind(), mode);
  spdBtnDiagnostic_->SetToolTip(ToWx(DiagnosticHint(enabled)));
  // The verdict on plant kind and mode is remembered separately from the page's button state, so
  // that ApplyToolButtons can combine the two later without knowing the mode.
  diagnosticAllowed_ = enabled;
  spdBtnDiagnostic_->Enable(enabled && buttons_[tbDiagnostic].Enabled && DlgMonitor != nullptr);
}

bool TFrmMain::EnableToolBar(bool enable) {
  // The earlier state is returned so that a caller can put it back, leaving a bar that was already
  // off switched off.
  const bool before = pnlToolBar_->IsEnabled();
  pnlToolBar_->Enable(enable);
  return before;
}

void TFrmMain::TickDateTime() { stsBarMain_->SetStatusText(wxDateTime::Now().Format("%x %X"), 3); }

bool TFrmMain::CloseCurrentChild() {
  wxWindow* current = child_.get();
  if (current == nullptr) return true;
  // Close(false) lets the form refuse. The result is then false, the form stays in place, and the
  // caller must drop its command.
  if (!current->Close(false)) return false;
  // A form that was not released by its close goes now.
  if (child_.get() == current) ShowChild(nullptr);
  return true;
}

void TFrmMain::ShowChild(wxWindow* form) {
  if (wxWindow* current = child_.get()) {
    // Cleared before closing, so code that runs while the old form goes no longer sees it as the
    // current child.
    child_ = nullptr;
    pnlClient_->GetSizer()->Detach(current);
    // A form releases itself once when it closes (TChildForm); one that is
    // already going is not closed again.
    auto* childForm = dynamic_cast<TChildForm*>(current);
    if (childForm == nullptr || !childForm->Going()) current->Close(true);
    // A window that is not a TChildForm does not release itself when closed, so it is destroyed
    // here.
    if (childForm == nullptr) current->Destroy();
    // Lets events queued by the closing be handled before the new form is put in.
    Gui().ProcessMessages();
  }
  child_ = form;
  if (form != nullptr) {
    pnlClient_->GetSizer()->Add(form, 1, wxEXPAND);
    pnlClient_->Layout();
  } else {
    // Without a child no page button stays pressed on its account. When a form is given, its
    // caller has already set the buttons.
    buttons_.NoChild();
    ApplyToolButtons();
  }
}

wxToggleButton* TFrmMain::ToolButton(TToolButton button) const {
  switch (button) {
    case tbSites:
      return spdBtnSetting_;
    case tbStructure:
      return spdBtnPlant_;
    case tbDiagnostic:
      return spdBtnDiagnostic_;
    case tbFactoryDefault:
      return spdBtnFactoryDefault_;
    // tbCount is not a button and gives null; the callers here do not pass it on.
    case tbCount:
      break;
  }
  return nullptr;
}

void TFrmMain::SetToolButtons(TToolButton button) {
  // tbCount marks the start or end of a long operation and not a page. The diagnostic and
  // factory-default handlers pass it once before and once after their work, and leaving one out
  // would put the buttons out of step.
  if (button == tbCount) {
    // A form counts only when it is the current child; an editor that exists without being shown
    // in the client area gives None.
    const TChildKind child = _FrmPlant != nullptr && child_.get() == _FrmPlant ? TChildKind::PlantEditor
#ifdef HAVE_FRM_PLANTS
                             : FrmPlants != nullptr && child_.get() == FrmPlants ? TChildKind::PlantList
#endif
                                                                                 : TChildKind::None;
    buttons_.ToggleLongOperation(child, state_.PlantCode());
  } else {
    buttons_.ShowPage(button);
  }
  ApplyToolButtons();
}

void TFrmMain::ApplyToolButtons() {
  for (TToolButton button : {tbSites, tbStructure, tbDiagnostic, tbFactoryDefault}) {
    wxToggleButton* widget = ToolButton(button);
    // Setting the value sends no event, so this cannot start a handler. It also undoes the flip
    // that wx makes at a click, which is why handlers that refuse a click call this method before
    // returning.
    widget->SetValue(buttons_[button].Pressed);
    bool enabled = buttons_[button].Enabled;
    // The bus monitor goes by plant kind and needs its window; the editor
    // needs the host's service object.
    if (button == tbDiagnostic) enabled = enabled && diagnosticAllowed_ && DlgMonitor != nullptr;
    if (button == tbStructure && HostInterface == nullptr) enabled = false;
    widget->Enable(enabled);
  }
}

void TFrmMain::OnIdleCheckBusy() {
  const bool running = BusOperationRunning();
  // Idle time is used to prepare an editor ahead of its opening, but only while the bus is quiet,
  // the window is on screen and no editor exists.
  if (!running && HostInterface != nullptr && _FrmPlant == nullptr && IsShown()) spareEditor_->Prepare();
  // Idle events come often, so the rest runs only when the bus has changed between busy and quiet.
  if (running == busyShown_) return;
  busyShown_ = running;
  // An operation of this window sets the buttons itself.
  if (state_.LongOperations > 0) return;
  // tbCount toggles, so it is sent only when the buttons disagree with the bus. If they were
  // already off when the bus became busy, a second toggle would turn them on again.
  if (running != buttons_.AllDisabled()) SetToolButtons(tbCount);
  const bool modem = TFrmSincronizzazione::IsModemInterface();
  spdBtnDisconnessione_->Enable(!running && modem && FrmSincronizzazione != nullptr);
}

void TFrmMain::SpdBtnSettingClick() {
  if (!spdBtnSetting_->IsEnabled() || BusOperationRunning()) {
    // A refused click has already flipped the toggle; this puts the pressed state back. The same
    // is done below when the current form will not close.
    ApplyToolButtons();
    return;
  }
  if (!CloseCurrentChild()) {
    ApplyToolButtons();
    return;
  }
  // Comes after the old child has closed, because that closing can reset the buttons through
  // NoChild.
  SetToolButtons(tbSites);
  buttons_[tbFactoryDefault].Enabled = false;
  ApplyToolButtons();
#ifdef HAVE_FRM_PLANTS
  auto* plants = new TFrmPlants(pnlClient_, state_, data_.DB, [this](bool enable) { EnableToolBar(enable); });
  ShowChild(plants);
  // The form has its place in the client area before it is filled, and it is shown last, with its
  // contents ready.
  plants->FormShow();
  plants->Show();
#endif
  ApplyUserNameCharset();
  // The language can be changed on this page; SpdBtnPlantClick turns the menu off while the editor
  // is open.
  GetMenuBar()->EnableTop(kLanguagesMenu, true);
}

void TFrmMain::SpdBtnPlantClick() {
  // An editor that is already open also ends here, so a second click on "Structure" only restores
  // the pressed look.
  if (!spdBtnPlant_->IsEnabled() || _FrmPlant || !HostInterface || BusOperationRunning()) {
    ApplyToolButtons();
    return;
  }
#ifdef HAVE_FRM_PLANTS
  if (FrmPlants) {
    // Pending changes in the list are stored before its form closes and the editor opens on the
    // plant.
    FrmPlants->SavePlantRecord(false);
    // A plant list without a plant (a fresh database) leaves nothing to
    // design; the maintenance modes open the physical plant's devices.
    TTable& plants = FrmPlants->List().Rows();
    // A table that is not open counts as having no plant, and it is tested first so that IsEmpty
    // is asked only of an open one.
    if (LoginMode() == 1 && (!plants.Active() || plants.IsEmpty())) {
      ShowMessage(Translate("There is no plant to open yet: create one with \"New project\", or load one "
                            "with \"Project import\" or \"Project examples\""),
                  {}, MsgIcon::Information);
      ApplyToolButtons();
      return;
    }
  }
#endif
  if (!CloseCurrentChild()) {
    ApplyToolButtons();
    return;
  }
  SetToolButtons(tbStructure);
  TFrmPlant* editor = spareEditor_->Take();
  ShowChild(editor);
  UpdateDiagnosticButton(0);
  const std::uint8_t mode = LoginMode();
  // Set after SetToolButtons, which arranges the page's buttons, and before ApplyToolButtons,
  // which shows the result. Plant code 0 in mode 3 turns the button on; plant code 5 in the same
  // mode leaves it off.
  buttons_[tbFactoryDefault].Enabled = state_.PlantCode() == 0 && (mode == 2 || mode == 3);
  ApplyToolButtons();
  ShowProgressBar();
  // The editor fills itself under the progress gauge and is shown only afterwards, so the user
  // does not watch it being built.
  editor->FormShow();
  HideProgressBar();
  editor->Show();
  ApplyUserNameCharset();
  GetMenuBar()->EnableTop(kLanguagesMenu, false);
}

void TFrmMain::SpdBtnDiagnosticClick() {
  // This button never stays down: it starts an action, so the flip made by the click is undone
  // first.
  spdBtnDiagnostic_->SetValue(false);
  if (!spdBtnDiagnostic_->IsEnabled() || DlgMonitor == nullptr) return;
  // The first of two toggles around the monitor window; the one at the end brings the buttons
  // back.
  SetToolButtons(tbCount);
  buttons_[tbFactoryDefault].Enabled = false;
  ShowMonitorWindow();
  SetToolButtons(tbCount);
}

void TFrmMain::SpdBtnFactoryDefaultClick() {
  spdBtnFactoryDefault_->SetValue(false);
  if (!spdBtnFactoryDefault_->IsEnabled() || !_FrmPlant || BusOperationRunning()) return;
  // The boxes and the command below handle events, so OnIdleCheckBusy can run in the middle of
  // this. It keeps its hands off the buttons while LongOperations is above zero.
  TLongOperation operation(state_);
  SetToolButtons(tbCount);
  // Both answers are needed, and the second box appears only after a Yes to the first.
  if (ShowMessage(
          Translate("WARNING:\nThis operation will set a device back to its factory preset status.\nAny "
                    "previously programmed data will be lost.\nProceed ?"),
          {}, MsgIcon::Warning, MsgButtons::YesNo) == mrYes &&
      ShowMessage(
          Translate("Connect the device to reset then press service pin.\nHit 'OK' now to continue or "
                    "'ABORT' to abort operation."),
          {}, MsgIcon::Information, MsgButtons::OkCancel) == mrOk) {
    // The editor is tested again because events ran while the boxes were open. Exceptions stop
    // here so that the second SetToolButtons is reached; without it the buttons would stay in
    // their long-operation state.
    try {
      // The command shows its own wait window, with Abort.
      if (_FrmPlant) _FrmPlant->Commands().ResetToFactoryDefault();
    } catch (...) {
      // The command reports its own outcome.
    }
  }
  SetToolButtons(tbCount);
}

void TFrmMain::SpdBtnLoadIdClick() {
  if (!spdBtnLoadId_->IsEnabled() || !HostInterface || !FrmSincronizzazione || DlgLoadId ||
      BusOperationRunning())
    return;
  spdBtnLoadId_->Disable();
  auto* dialog = new TDlgLoadId(this, *HostInterface, *FrmSincronizzazione);
  dialog->SetDropTarget(&PlantTreeDropTarget());
  // The dialog may close after the button has been destroyed. The weak reference is then null and
  // the callback does nothing.
  wxWeakRef<wxButton> button(spdBtnLoadId_);
  dialog->OnClosed = [button] {
    if (button) button->Enable();
  };
  dialog->Show();
}

void TFrmMain::DevicesOrderClick(int order) {
  state_.SetDevicesOrder(order);
  // Checking one radio item clears the others, so no item has to be unchecked here.
  orderItems_[static_cast<size_t>(order)]->Check(true);
}

void TFrmMain::RestartRequired() {
  ShowMessage(Translate("Now you need to restart application"), Translate("Message"));
  Close();
}

void TFrmMain::ChooseDatabase(bool create) {
  if (!hooks_.ChooseDatabaseFolder || BusOperationRunning()) return;
  std::string folder = state_.DatabaseFolder();
  // The current folder goes in as the starting value. A false result leaves everything as it was,
  // and no restart is asked for.
  if (!hooks_.ChooseDatabaseFolder(state_, folder, create)) return;
  // Leaves the editor for the sites page before the restart message appears and the window closes.
  SpdBtnSettingClick();
  RestartRequired();
}

void TFrmMain::OnLine1Click() {
  if (!spdBtnDisconnessione_->IsEnabled() && !spdBtnDisconnessione_->IsShown()) return;
  if (FrmSincronizzazione == nullptr || BusOperationRunning()) {
    // The click has already flipped the toggle although nothing happened, so it is set back to the
    // real connection.
    spdBtnDisconnessione_->SetValue(state_.PlantConnected());
    return;
  }
  // Off while the connection changes, so another click cannot start a second change;
  // UpdateOnlineState decides afterwards whether it comes back on.
  spdBtnDisconnessione_->Disable();
  onLineChecked_ = ToggleConnection(state_);
  UpdateOnlineState();
}

void TFrmMain::ShowProgressBar() {
  // The gauge only accompanies other work, so a failure to make or draw it is ignored and that
  // work goes on.
  try {
    if (progress_ == nullptr) {
      wxRect field;
      // The gauge is laid over the status text field and takes its place and size. It is kept for
      // later calls until HideProgressBar removes it.
      stsBarMain_->GetFieldRect(1, field);
      progress_ = new wxGauge(stsBarMain_, wxID_ANY, 100, field.GetPosition(), field.GetSize());
    }
    progress_->SetValue(0);
    Gui().ProcessMessages();
  } catch (...) {
  }
}

void TFrmMain::SetProgress(int position) {
  if (progress_ == nullptr) return;
  // Positions outside the gauge are held at its ends: 130 shows as 100 and -5 as 0.
  progress_->SetValue(std::clamp(position, 0, 100));
  Gui().ProcessMessages();
}

void TFrmMain::HideProgressBar() {
  if (progress_ == nullptr) return;
  progress_->Destroy();
  // Null tells SetProgress to do nothing and ShowProgressBar to make a new gauge.
  progress_ = nullptr;
}

bool TFrmMain::GetPlantDiscover() {
  // A plant that cannot be read counts as false; the cause goes only to the debug output, not to
  // the user.
  try {
    return ReadPlantDiscover(data_.TblImpianti, state_.PlantCode());
  } catch (const std::exception& error) {
    DebugOutput((std::string("Exception: ") + error.what()).c_str());
    return false;
  }
}

void TFrmMain::ApplyUserNameCharset() {
  // Texts cross the window boundary in the window code page: the user names
  // of the plant editor, this window's status bar and the plant list are
  // shown through it from now on.
  const int codePage = WindowCodePageOfCharset(GetUserNameCharset());
  // Many commands call this as they finish, so an unchanged code page ends here without a redraw.
  if (codePage == WindowCodePage()) return;
  SetWindowCodePage(codePage);
  Refresh();
}

void TFrmMain::RememberPlacement() {
  // Only a size, place or maximizing the user changed is kept; a maximized
  // window keeps the size it had before.
  TWindowPlacement now;
  now.Maximized = IsMaximized();
  // While maximized, the window's own rectangle is the full screen, so the one noted in FormShow
  // is kept for the next normal showing.
  const wxRect rect = now.Maximized ? wxRect(initialPosition_, initialSize_) : GetRect();
  now.Left = rect.x;
  now.Top = rect.y;
  now.Width = rect.width;
  now.Height = rect.height;
  now.Known = now.Width > 0 && now.Height > 0;
  if (!now.Known) return;
  // The comparison is with the place right after opening. A window opened at 100, 100 and never
  // moved writes nothing; one dragged to 140, 100 is stored.
  if (now.Maximized == placement_.Maximized && rect == wxRect(initialPosition_, initialSize_)) return;
  WriteWindowPlacement(kPlacementName, now);
}

bool InstallProgramFont() {
  // True means that a font was newly added and windows need redrawing. A font already present, a
  // missing file or a toolkit without private fonts all give false.
  if (wxFontEnumerator::IsValidFacename("Ostrel437")) return false;
  const std::string file = ProgramFolder() + "/Fonts/Ostrel.FON";
  // With the error argument an unreadable path gives false here and does not throw during a paint
  // event.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
#if wxUSE_PRIVATE_FONTS
  return wxFont::AddPrivateFont(ToWx(file));
#else
  return false;
#endif
}

void TFrmMain::DatabaseBackupClick() {
  wxFileDialog dialog(this, ToWx(Translate("Save database to ...")), ToWx(data_.DB.Folder()), "plant.tar",
                      "TAR file|*.tar", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  wxBusyCursor busy;
  std::string error;
  const bool done = BackupDatabase(data_.DB.Folder(), FromWx(dialog.GetPath()), &error);
  // The reason is added only to the failure text, on a line of its own, and an empty reason adds
  // no line.
  ShowMessage(done ? Translate(" Done ") : Translate(" FAIL! ") + (error.empty() ? "" : "\n" + error), {},
              done ? MsgIcon::Information : MsgIcon::Error);
}

void TFrmMain::SaveSessionClick() {
  wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString, "Log file|*.log",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  // Only a failure is reported; a saved file needs no message.
  if (!SaveSessionTrace(FromWx(dialog.GetPath()))) {
    ShowMessage(Translate(" FAIL! "), {}, MsgIcon::Error);
  }
}

void TFrmMain::About1Click() {
  TDlgAbout about(this);
  about.ShowModal();
}

TDlgAbout::TDlgAbout(wxWindow* parent) : TLocalizableForm<wxDialog>(parent, wxID_ANY, "About") {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  productName_ = new wxStaticText(this, wxID_ANY, kProductName);
  wxFont font = productName_->GetFont();
  font.MakeBold().MakeLarger();
  productName_->SetFont(font);
  lblVersion_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
  sizer->Add(productName_, 0, wxALL, 10);
  sizer->Add(lblVersion_, 0, wxLEFT | wxRIGHT, 10);
  sizer->Add(new wxStaticText(this, wxID_ANY, "All rights reserved"), 0, wxALL, 10);
  sizer->Add(new wxStaticText(this, wxID_ANY, __DATE__), 0, wxLEFT | wxRIGHT, 10);
  sizer->Add(new wxButton(this, wxID_OK, "&Ok"), 0, wxALL | wxALIGN_CENTER, 10);
  SetSizerAndFit(sizer);
  // Translation can change the length of the texts, so the fit made just above no longer holds and
  // the sizes are worked out again below.
  Localize();
  // Set after translation: the version line is already in the current language.
  lblVersion_->SetLabel(ToWx(VersionText()));
  // Sized to the texts as they are now (the bold title and the version line),
  // and wide enough for the box's own caption. The toolkit may measure a
  // label before its font is in use: the width comes from the font as well.
  for (wxStaticText* label : {productName_, lblVersion_}) {
    // Drops the size cached for the old text and font, so that GetBestSize measures again.
    label->InvalidateBestSize();
    // The larger of the two measures wins, with 8 pixels to spare on the text's own width: a best
    // size of 90 and a text of 100 give a minimum of 108.
    const int textWidth = label->GetTextExtent(label->GetLabel()).x + 8;
    label->SetMinSize(wxSize(std::max(label->GetBestSize().x, textWidth), -1));
  }
  sizer->SetMinSize(wxSize(GetTextExtent(GetTitle()).x + 160, -1));
  // Applies the new minimum sizes to the dialog itself and resizes it to them.
  sizer->SetSizeHints(this);
}

std::string TDlgAbout::ProductNameText() const { return FromWx(productName_->GetLabel()); }
std::string TDlgAbout::VersionLabelText() const { return FromWx(lblVersion_->GetLabel()); }
