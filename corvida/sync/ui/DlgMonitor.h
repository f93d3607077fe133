// The bus monitor window "Diagnostic": a strip with the number of the last
// message and the class check boxes, the log as a virtual list coloured by
// message class (so that a long recording stays fast), and the buttons that
// start and stop recording, clear and export the log and run the monitor's
// bus commands. Made once at start-up and shown modeless by the main window;
// hiding it stops recording. What it decides lives in monitor::TMonitorCore
// (corvida/sync/monitor/MonitorCore.h).
#pragma once

#include <wx/dialog.h>

#include <array>
#include <functional>
#include <memory>

#include "corvida/shell/LocalizableForm.h"
#include "corvida/sync/monitor/MonitorCore.h"

class wxButton;
class wxCheckBox;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;
class TMonitorList;

class TDlgMonitor : public TLocalizableForm<wxDialog>, private monitor::TMonitorView {
 public:
  // The window over `parent` (the main window), with its log over the
  // database named `databaseName`. Hidden.
  explicit TDlgMonitor(wxWindow* parent, const std::string& databaseName = "Ostrel");
  ~TDlgMonitor() override;

  // ---- Services of the decoders and the connection form -----------------------
  void DecodeBusMessage(const std::string& hex) { core_.DecodeBusMessage(hex); }
  void DecodeZqPacket(const std::string& hex) { core_.DecodeZqPacket(hex); }
  std::string AddressName(int address) { return core_.AddressName(address); }
  void LogMessage(int subSecond, const std::string& text) { core_.LogMessage(subSecond, text); }
  monitor::TMonitorCore& Core() { return core_; }

  // ---- Buttons ----------------------------------------------------------------
  void BtnResetClick();
  void BtnStartClick();
  void BtnStopClick();
  void BtnEsportaMessaggiClick();
  // Reset plant.
  void SpeedButton1Click();
  void BtnTestLonClick();
  void BtnInformazioniNodoClick();
  void BtnEsciClick();
  // The display check boxes "LON", "Zq UP", "Zq DOWN", "Repetitions",
  // "Errors UP", "Errors DW" (index 0 to 5).
  void CheckBoxClick(int index);

  // The row of the list that is selected (the first when none is); -1 when
  // the list is empty.
  int CurrentRow() const;

  wxStaticText* LblReceived = nullptr;
  wxTextCtrl* EdtNumeroMessagi = nullptr;
  wxStaticText* LblDisplay = nullptr;
  std::array<wxCheckBox*, 6> CheckBoxes{};
  wxListCtrl* DBCtrlGrdMessages = nullptr;
  wxButton* BtnReset = nullptr;
  wxButton* BtnStart = nullptr;
  wxButton* BtnStop = nullptr;
  wxButton* BtnEsportaMessaggi = nullptr;
  wxButton* BtnResetPlant = nullptr;
  wxButton* BtnTestLon = nullptr;
  wxButton* BtnInformazioniNodo = nullptr;
  wxButton* BtnEsci = nullptr;

 private:
  // monitor::TMonitorView
  void ShowButtons(const monitor::TMonitorButtons& buttons) override;
  void ShowMessageNumber(int number) override;
  void RowsChanged() override;
  void SetHourglass(bool on) override;
  void HideWindow() override;
  bool WaitDialogOpen() override;

  void OnShowChanged(bool shown);

  monitor::TMonitorLog log_;
  monitor::TFormMonitorBus bus_;
  monitor::THostMonitorAddresses addresses_;
  monitor::TMonitorCore core_;
  TMonitorList* list_ = nullptr;  // DBCtrlGrdMessages
  int hourglass_ = 0;
};

// The program's monitor window; null outside start-up's creation and the end.
extern TDlgMonitor* DlgMonitor;

// How the monitor's "Node info" button shows the node-information dialog
// modally over its parent; the button is disabled while none is given.
void SetNodeInformationDialog(std::function<void(wxWindow* parent)> show);

// Start-up, right after the connection form: makes the hidden monitor window
// over `parent` and makes the connection form hand it the device messages
// while it records. Replaces a window made before.
TDlgMonitor& CreateMonitorWindow(wxWindow* parent);
// The main window's "&Diagnostic": shows the monitor modeless.
void ShowMonitorWindow();
// The end: the connection form stops handing messages to it, and it goes.
void DestroyMonitorWindow();
