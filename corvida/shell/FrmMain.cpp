// The main window's widgets and handlers.
#include "corvida/shell/FrmMain.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <chrono>
#include <exception>

#include "corvida/bus/SessionTrace.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/shell/DlgPreferences.h"
#include "corvida/shell/DlgWait.h"
#include "corvida/shell/FrmPlant.h"
#include "corvida/shell/LoginMode.h"
#include "corvida/sync/ui/ConnectionCommands.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

#if __has_include("corvida/shell/FrmPlants.h") && defined(CORVIDA_HAVE_FRM_PLANTS)
#include "corvida/shell/FrmPlants.h"
#define HAVE_FRM_PLANTS 1
#endif

namespace {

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
constexpr int kStatusWidths[] = {80, 425, 110, -1};
// Position of the Languages menu in the menu bar.
constexpr size_t kLanguagesMenu = 2;

}  // namespace

TFrmMain::TFrmMain(TMainState& state, TDatMdlMain& data, TStartUpHooks hooks)
    : TLocalizableForm<wxFrame>(nullptr, wxID_ANY, "Ostrel", wxDefaultPosition, wxSize(900, 620)),
      state_(state),
      data_(data),
      hooks_(std::move(hooks)) {
  SetSizeHints(wxSize(800, 560), wxSize(1200, 1024));
  BuildMenus();
  BuildToolBar();

  stsBarMain_ = CreateStatusBar(4);
  stsBarMain_->SetStatusWidths(4, kStatusWidths);
  stsBarMain_->SetStatusText("OFFLINE", 0);

  state_.ShowCaption = [this](const std::string& caption) { SetTitle(ToWx(caption)); };
  state_.ShowStatusText = [this](const std::string& text) {
    stsBarMain_->SetStatusText(ToWx(text), 1);
    stsBarMain_->Update();
  };
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (dateTimerRunning_) Gui().StopTimer(dateTimer_);
    dateTimerRunning_ = false;
    event.Skip();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { PlaceChild(); });
  });
  Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
    event.Skip();
    PlaceChild();
  });
  Centre();
  Localize();
}

TFrmMain::~TFrmMain() {
  if (dateTimerRunning_) Gui().StopTimer(dateTimer_);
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
  orderItems_ = {order->AppendRadioItem(kIdOrderNone, "&None"),
                 order->AppendRadioItem(kIdOrderBySerial, "By &serial number or Id code"),
                 order->AppendRadioItem(kIdOrderByType, "By &type"),
                 order->AppendRadioItem(kIdOrderByDescription, "By &description")};
  utility->AppendSubMenu(order, "Devices order on Id &assignment");
  descriptionItem_ = utility->AppendCheckItem(kIdDescriptionOnId, "Set description on Id assignment");
  utility->Append(kIdSaveSession, "Save last session");
  bar->Append(utility, "&Utility");

  languages_ = new wxMenu;
  bar->Append(languages_, "Languages");
  FillLanguagesMenu();

  auto* help = new wxMenu;
  help->Append(kIdHelp, "&Help");
  help->Append(kIdAbout, "&About");
  bar->Append(help, "&?");
  SetMenuBar(bar);

  // Subsystems this program does not hold yet: the chooser and the
  // communication dialog when absent, the clock and help.
  bar->Enable(kIdDatabaseCreate, static_cast<bool>(hooks_.ChooseDatabaseFolder));
  bar->Enable(kIdDatabaseSelect, static_cast<bool>(hooks_.ChooseDatabaseFolder));
  bar->Enable(kIdSerialParameters, static_cast<bool>(hooks_.CommunicationParameters));
  bar->Enable(kIdSetClock, false);  // until the connection form exists (FormShow)
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { ShowSetClock(this, state_); }, kIdSetClock);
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
        if (hooks_.CommunicationParameters) hooks_.CommunicationParameters();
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
          TDlgPersonalizzazioni preferences(this);
          preferences.ShowModal();
        } catch (const std::exception& error) {
          ShowMessage(error.what(), {}, MsgIcon::Error);
        }
      },
      kIdCustomize);
  for (int order = 0; order < 4; ++order) {
    Bind(
        wxEVT_MENU, [this, order](wxCommandEvent&) { DevicesOrderClick(order); }, kIdOrderNone + order);
  }
  Bind(
      wxEVT_MENU,
      [this](wxCommandEvent&) {
        state_.ToggleDescriptionOnIdAssignment();
        descriptionItem_->Check(state_.DescriptionOnIdAssignment);
      },
      kIdDescriptionOnId);
}

void TFrmMain::FillLanguagesMenu() {
  while (languages_->GetMenuItemCount() > 0) languages_->Destroy(languages_->FindItemByPosition(0));
  languageItems_.clear();
  std::vector<std::string> names;
  GetLanguageNames(names);
  int id = kIdLanguageFirst;
  for (const std::string& name : names) {
    languages_->Append(id, ToWx(name));
    languageItems_.emplace_back(id, name);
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
  SwitchLanguage(caption);
  WriteIniString("Language", caption);
  SetHelpFile(caption);
}

void TFrmMain::BuildToolBar() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  pnlToolBar_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 55));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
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

  // The data collection, the bus monitor and the connection are not part of
  // this program yet.
  spdBtnPlant_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SpdBtnPlantClick(); });
  spdBtnFactoryDefault_->Disable();
  spdBtnFactoryDefault_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SpdBtnFactoryDefaultClick(); });
  spdBtnLoadId_->Disable();
  spdBtnDiagnostic_->Disable();
  spdBtnDisconnessione_->Disable();
  spdBtnSetting_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SpdBtnSettingClick(); });
  spdBtnDisconnessione_->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
    spdBtnDisconnessione_->Disable();
    spdBtnDisconnessione_->SetValue(ToggleConnection(state_));
    ShowOnlineStatus();
    spdBtnDisconnessione_->Enable();
  });

  pnlTxRxLed_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(100, 19));
  auto* lamps = new wxBoxSizer(wxHORIZONTAL);
  // RX and TX, and the online lamp without a label.
  comLeds_[lampRx] = new wxStaticText(pnlTxRxLed_, wxID_ANY, "RX");
  comLeds_[lampTx] = new wxStaticText(pnlTxRxLed_, wxID_ANY, "TX");
  comLeds_[lampOnline] = new wxStaticText(pnlTxRxLed_, wxID_ANY, "  ");
  for (wxStaticText* led : comLeds_) lamps->Add(led, 0, wxLEFT | wxRIGHT, 6);
  pnlTxRxLed_->SetSizer(lamps);

  top->Add(pnlToolBar_, 0, wxEXPAND);
  top->AddStretchSpacer(1);
  top->Add(pnlTxRxLed_, 0, wxALIGN_LEFT);
  SetSizer(top);
}

bool TFrmMain::Show(bool show) {
  const bool changed = TLocalizableForm<wxFrame>::Show(show);
  if (show && !shownOnce_) {
    shownOnce_ = true;
    FormShow();
  }
  return changed;
}

bool TFrmMain::OpenDatabase() {
  const bool open = OpenPlantDatabase(data_, state_, hooks_);
  if (!open) {
    Close();
    return false;
  }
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
  ShowOnlineStatus();
  SetFocus();
  if (!dateTimerRunning_) {
    dateTimer_ = Gui().StartTimer(std::chrono::milliseconds(1000), true, [this] { TickDateTime(); });
    dateTimerRunning_ = true;
  }
  TickDateTime();
  state_.SetCaption(Translate("Ostrel - Corvida/IP"));
  const std::uint8_t mode = LoginMode();
  stsBarMain_->SetStatusText(ToWx(LoginModeText(mode)), 2);
  const wxColour colour = mode == 2   ? wxColour(0, 255, 0)
                          : mode == 3 ? wxColour(0, 128, 128)
                                      : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  stsBarMain_->SetBackgroundColour(colour);
  pnlTxRxLed_->SetBackgroundColour(colour);
  UpdateDiagnosticButton(0);
  spdBtnFactoryDefault_->Show(mode == 2 || mode == 3);
  spdBtnDisconnessione_->Show(ReadIniString("Interface") == "MODEM");
  spdBtnDisconnessione_->Enable(FrmSincronizzazione != nullptr);
  GetMenuBar()->Enable(kIdSetClock, FrmSincronizzazione != nullptr);
  pnlToolBar_->Layout();
  SpdBtnSettingClick();
}

std::string TFrmMain::GetStatusText() const { return FromWx(stsBarMain_->GetStatusText(1)); }

void TFrmMain::UpdateOnlineState() {
  ShowOnlineStatus();
  spdBtnDisconnessione_->SetValue(state_.PlantConnected());
  const bool modem = TFrmSincronizzazione::IsModemInterface();
  spdBtnDisconnessione_->Show(modem);
  spdBtnDisconnessione_->Enable(modem && FrmSincronizzazione != nullptr);
  pnlToolBar_->Layout();
}

void TFrmMain::SetLamp(TLamp lamp, bool on) {
  lampsOn_[lamp] = on;
  wxStaticText* led = comLeds_[lamp];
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
  // The bus monitor is not part of this program yet: the button stays off.
  spdBtnDiagnostic_->Enable(false);
}

bool TFrmMain::EnableToolBar(bool enable) {
  const bool before = pnlToolBar_->IsEnabled();
  pnlToolBar_->Enable(enable);
  return before;
}

void TFrmMain::TickDateTime() { stsBarMain_->SetStatusText(wxDateTime::Now().Format("%x %X"), 3); }

bool TFrmMain::ShowChild(wxWindow* form) {
  // A data-sheet edit in progress ends before the editor goes; a user who
  // keeps editing keeps the editor.
  if (child_ != nullptr && child_ == _FrmPlant && !_FrmPlant->EndPendingEdit()) return false;
  if (child_ != nullptr) {
    child_->Destroy();
    child_ = nullptr;
    Gui().ProcessMessages();
  }
  child_ = form;
  PlaceChild();
  return true;
}

void TFrmMain::PlaceChild() {
  if (child_ == nullptr) return;
  // The child covers the client area between the tool bar and the lamps, as
  // a child window of a multiple-document frame would.
  const wxPoint topLeft = ClientToScreen(wxPoint(0, pnlToolBar_->GetRect().GetBottom() + 1));
  const wxPoint bottom = ClientToScreen(wxPoint(0, pnlTxRxLed_->GetRect().GetTop()));
  const int width = GetClientSize().GetWidth();
  child_->SetSize(topLeft.x, topLeft.y, width, std::max(100, bottom.y - topLeft.y));
}

void TFrmMain::SpdBtnSettingClick() {
  if (!spdBtnSetting_->IsEnabled()) return;
  if (!ShowChild(nullptr)) return;
  spdBtnSetting_->SetValue(true);
  spdBtnSetting_->Disable();
  spdBtnFactoryDefault_->Disable();
  spdBtnPlant_->SetValue(false);
  spdBtnPlant_->Enable(HostInterface != nullptr);
#ifdef HAVE_FRM_PLANTS
  auto* plants = new TFrmPlants(this, state_, data_.DB, [this](bool enable) { EnableToolBar(enable); });
  ShowChild(plants);
  plants->FormShow();
  plants->Show();
#endif
  GetMenuBar()->EnableTop(kLanguagesMenu, true);
}

void TFrmMain::SpdBtnPlantClick() {
  if (!spdBtnPlant_->IsEnabled() || _FrmPlant || !HostInterface) {
    spdBtnPlant_->SetValue(_FrmPlant != nullptr);
    return;
  }
  spdBtnPlant_->SetValue(true);
  spdBtnPlant_->Disable();
  spdBtnSetting_->SetValue(false);
  spdBtnSetting_->Enable();
#ifdef HAVE_FRM_PLANTS
  if (FrmPlants) FrmPlants->SavePlantRecord(false);
#endif
  auto* editor = new TFrmPlant(this, *HostInterface, [this](bool enable) { return EnableToolBar(enable); });
  ShowChild(editor);
  UpdateDiagnosticButton(0);
  const std::uint8_t mode = LoginMode();
  spdBtnFactoryDefault_->Enable(state_.PlantCode() == 0 && (mode == 2 || mode == 3));
  editor->FormShow();
  editor->Show();
  GetMenuBar()->EnableTop(kLanguagesMenu, false);
}

void TFrmMain::SpdBtnFactoryDefaultClick() {
  spdBtnFactoryDefault_->SetValue(false);
  if (!spdBtnFactoryDefault_->IsEnabled() || !_FrmPlant) return;
  spdBtnFactoryDefault_->Disable();
  if (ShowMessage(
          Translate("WARNING:\nThis operation will set a device back to its factory preset status.\nAny "
                    "previously programmed data will be lost.\nProceed ?"),
          {}, MsgIcon::Warning, MsgButtons::YesNo) == mrYes &&
      ShowMessage(
          Translate("Connect the device to reset then press service pin.\nHit 'OK' now to continue or "
                    "'ABORT' to abort operation."),
          {}, MsgIcon::Information, MsgButtons::OkCancel) == mrOk) {
    auto* wait = new TDlgWait(this);
    DlgWait = wait;
    wait->ShowWait(Translate("Resetting device") + ". " + Translate("Please wait..."));
    try {
      if (_FrmPlant) _FrmPlant->Commands().ResetToFactoryDefault();
    } catch (...) {
      // The command reports its own outcome.
    }
    if (DlgWait == wait) DlgWait = nullptr;
    wait->Destroy();
  }
  // The tool comes back as the editor's opening left it.
  const std::uint8_t mode = LoginMode();
  spdBtnFactoryDefault_->Enable(_FrmPlant && state_.PlantCode() == 0 && (mode == 2 || mode == 3));
}

void TFrmMain::DevicesOrderClick(int order) {
  state_.SetDevicesOrder(order);
  orderItems_[static_cast<size_t>(order)]->Check(true);
}

void TFrmMain::RestartRequired() {
  ShowMessage(Translate("Now you need to restart application"), Translate("Message"));
  Close();
}

void TFrmMain::ChooseDatabase(bool create) {
  if (!hooks_.ChooseDatabaseFolder) return;
  std::string folder = state_.DatabaseFolder();
  if (!hooks_.ChooseDatabaseFolder(state_, folder, create)) return;
  SpdBtnSettingClick();
  RestartRequired();
}

void TFrmMain::DatabaseBackupClick() {
  wxFileDialog dialog(this, ToWx(Translate("Save database to ...")), ToWx(data_.DB.Folder()), "plant.tar",
                      "TAR file|*.tar", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  wxBusyCursor busy;
  std::string error;
  const bool done = BackupDatabase(data_.DB.Folder(), FromWx(dialog.GetPath()), &error);
  ShowMessage(done ? Translate(" Done ") : Translate(" FAIL! ") + (error.empty() ? "" : "\n" + error), {},
              MsgIcon::Information);
}

void TFrmMain::SaveSessionClick() {
  wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString, "Log file|*.log",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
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
  Localize();
  // Set after translation: the version line is already in the current language.
  lblVersion_->SetLabel(ToWx(VersionText()));
  Fit();
}

std::string TDlgAbout::ProductNameText() const { return FromWx(productName_->GetLabel()); }
std::string TDlgAbout::VersionLabelText() const { return FromWx(lblVersion_->GetLabel()); }
