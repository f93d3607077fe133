// The program's main window: the tool bar of page buttons, the menus, the
// lamps and the four-panel status bar, and the one child window it hosts at a
// time in its client area (the plant list or the plant editor). Commands of
// subsystems that are not part of this program yet are shown disabled. What
// the window decides lives in TMainState and TToolButtons
// (MainWindowLogic.h). GUI thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/shell/MainWindowLogic.h"
#include "corvida/shell/StartUp.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"

class TCommandHold;
class TDatMdlMain;
class TDeviceDropTarget;
class TSpareEditor;
class wxButton;
class wxGauge;
class wxMenu;
class wxMenuItem;
class wxPanel;
class wxStaticText;
class wxStatusBar;
class wxToggleButton;

class TFrmMain : public TLocalizableForm<wxFrame>, public TConnectionWindow {
 public:
  // The main window over `state` and the main data module `data` (both
  // outlive it), hidden. `hooks` are the dialogs the database opening calls.
  // Fills the Languages menu.
  TFrmMain(TMainState& state, TDatMdlMain& data, TStartUpHooks hooks);
  ~TFrmMain() override;

  // Showing the window the first time runs FormShow once.
  bool Show(bool show = true) override;

  // Whether start-up accepted the login; FormShow closes the window when not.
  void SetLoginAccepted(bool accepted) { loginAccepted_ = accepted; }

  // The database opening of start-up (StartUp.h); on false the window has
  // been closed.
  bool OpenDatabase();

  // First showing: database opening again, status panels, tool buttons, and
  // the plant list.
  void FormShow();

  // Status panels: 0 connection, 1 text, 2 login mode, 3 date and time.
  std::string GetStatusText() const;
  void ShowOnlineStatus();
  // The Diagnostic button by plant kind; `mode` 1 forces it on, 2 off.
  void UpdateDiagnosticButton(std::uint8_t mode);
  // The connection form's view of this window: the online panel, the
  // Connect/Disconnect button and the three lamps (RX, TX, online).
  void UpdateOnlineState() override;
  void SetLamp(TLamp lamp, bool on) override;
  bool LampOn(TLamp lamp) const override;
  // Enables or disables the tool bar; returns its state before the call.
  bool EnableToolBar(bool enable);
  // With a page button (tbSites, tbStructure): that page shown. With
  // tbCount (none): a long operation begins, or, when all four buttons are
  // disabled, ends (TToolButtons).
  void SetToolButtons(TToolButton button);
  // True while a bus operation or a long operation of this window runs.
  bool BusOperationRunning() const { return state_.BusOperationRunning(); }

  // The status bar's progress indicator: made (at 0) when there is none, set
  // (0 to 100), removed. Each of the first two lets pending messages run.
  void ShowProgressBar();
  void SetProgress(int position);
  void HideProgressBar();
  // ImpDiscover of the current plant's row; false when there is none or it
  // cannot be read.
  bool GetPlantDiscover();
  // The user-name character set (Preferences) for the texts of the plant
  // editor, this window, its status bar and the plant list: the window code
  // page becomes 1251 for the Cyrillic set, else 1252.
  void ApplyUserNameCharset();
  // The hidden "&OnLine" entry and the Connect/Disconnect button.
  void OnLine1Click();

  // "&Sites": shows the plant list as the child window.
  void SpdBtnSettingClick();
  // "S&tructure": shows the plant editor on the current plant as the child
  // window (nothing while it exists or without the host's service object).
  void SpdBtnPlantClick();
  // "&Factory default" (only while enabled and the plant editor exists):
  // after a warning and the service-pin instruction, resets the device whose
  // service pin is pressed (TDeviceCommands::ResetToFactoryDefault).
  void SpdBtnFactoryDefaultClick();
  // "Data &collect" (only while enabled): disables itself and shows the Data
  // collect window modeless, which enables it again when it closes.
  void SpdBtnLoadIdClick();
  // "&Diagnostic" (only while enabled): shows the bus monitor modeless.
  void SpdBtnDiagnosticClick();
  // Languages menu: switches to the language of the item's caption.
  void SelectLanguage(const std::string& caption);
  // "&About".
  void About1Click();

  // Closes and releases the child window shown now, if any.
  void CloseChild() { ShowChild(nullptr); }
  // Makes `form` (a child of ClientArea(), or null) the child window shown:
  // the child shown before is closed (it cannot refuse) and released once.
  // With none, "&Sites" and "S&tructure" are enabled and up.
  void ShowChild(wxWindow* form);
  // The child window shown now; null when none.
  wxWindow* CurrentChildForm() const { return child_.get(); }
  // The client area that holds the child window.
  wxWindow* ClientArea() const { return pnlClient_; }
  // The tool buttons, for the window's tests.
  wxToggleButton* ToolButton(TToolButton button) const;
  const TToolButtons& ToolButtons() const { return buttons_; }
  // The captions of the Languages menu, in order.
  std::vector<std::string> LanguageCaptions() const;

 private:
  void BuildMenus();
  void BuildToolBar();
  void FillLanguagesMenu();
  // Asks the child window shown now to close; false when it refused.
  bool CloseCurrentChild();
  void ApplyToolButtons();
  // Follows a bus operation begun or ended elsewhere (the plant editor).
  void OnIdleCheckBusy();
  void RememberPlacement();
  void TickDateTime();
  void DatabaseBackupClick();
  void SaveSessionClick();
  void DevicesOrderClick(int order);
  void RestartRequired();
  void ChooseDatabase(bool create);

  TMainState& state_;
  TDatMdlMain& data_;
  TStartUpHooks hooks_;
  bool loginAccepted_ = true;
  bool shownOnce_ = false;
  wxWeakRef<wxWindow> child_;
  // The next plant editor window, built while idle when no editor is open.
  std::unique_ptr<TSpareEditor> spareEditor_;
  TToolButtons buttons_;
  // The tool buttons were disabled because a bus operation runs.
  bool busyShown_ = false;
  // Holds the windows while a command runs.
  std::unique_ptr<TCommandHold> commandHold_;
  wxGauge* progress_ = nullptr;
  // The size and place the window was given at start (the settings').
  TWindowPlacement placement_;
  // The kept place was taken again once the window was on the screen.
  bool placed_ = false;
  wxPanel* pnlClient_ = nullptr;
  // The size and place the window had when it was first shown.
  wxSize initialSize_;
  wxPoint initialPosition_;
  // The program font is installed on the first painting.
  bool programFontPending_ = true;
  // The hidden "&OnLine" entry's check: on while the plant is connected.
  bool onLineChecked_ = false;
  // The Diagnostic button's plant-kind rule (UpdateDiagnosticButton).
  bool diagnosticAllowed_ = false;
  GuiThreadServices::TimerId dateTimer_{};
  bool dateTimerRunning_ = false;

  wxPanel* pnlToolBar_ = nullptr;
  wxToggleButton* spdBtnSetting_ = nullptr;
  wxToggleButton* spdBtnPlant_ = nullptr;
  wxToggleButton* spdBtnFactoryDefault_ = nullptr;
  wxButton* spdBtnLoadId_ = nullptr;
  wxToggleButton* spdBtnDiagnostic_ = nullptr;
  wxToggleButton* spdBtnDisconnessione_ = nullptr;
  wxPanel* pnlTxRxLed_ = nullptr;
  wxStaticText* comLeds_[3] = {};
  bool lampsOn_[3] = {};
  wxStatusBar* stsBarMain_ = nullptr;
  wxMenu* languages_ = nullptr;
  std::vector<std::pair<int, std::string>> languageItems_;
  std::vector<wxMenuItem*> orderItems_;
  wxMenuItem* onLineItem_ = nullptr;
  wxMenuItem* descriptionItem_ = nullptr;
};

// The plant editor's tree as the drop target of the devices dragged out of
// the Data collect window: a drag starts only while the editor is open, and
// a release outside its tree drops nothing.
TDeviceDropTarget& PlantTreeDropTarget();

// Makes the program's device font known when the face "Ostrel437" is
// missing: adds the font file "Fonts/Ostrel.FON" beside the program. True
// when a font was added; a missing file adds nothing and says nothing.
bool InstallProgramFont();

// The About box: the program's name, version and build date.
class TDlgAbout : public TLocalizableForm<wxDialog> {
 public:
  explicit TDlgAbout(wxWindow* parent);
  std::string ProductNameText() const;
  std::string VersionLabelText() const;

 private:
  wxStaticText* productName_ = nullptr;
  wxStaticText* lblVersion_ = nullptr;
};
