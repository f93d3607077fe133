// The communication settings dialog: how the program reaches a plant, over a
// local serial port or over a modem line, and which port or line it uses.
// It keeps the settings "Interface", "DataChannelConfiguration" and
// "DialMode" (CommunicationSettings.h holds what it decides). The modem
// lines come from a source the modem layer gives; without one the modem list
// stays empty. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "corvida/bus/ui/DlgSerialSetup.h"

class wxButton;
class wxComboBox;
class wxStaticBox;
class wxStaticText;
class wxToggleButton;

// One modem line: its permanent identifier and the name shown.
struct TModemLine {
  long long Id = 0;
  std::string Name;
};
// Lists the modem lines; an empty function stands for no telephony.
using TModemLineSource = std::function<std::vector<TModemLine>()>;

class TDlgImpostaINI : public wxDialog {
 public:
  // `ports` lists the serial ports (EnumerateSerialPorts by default; only the
  // ports SerialPortUsable accepts are shown); `modems` the modem lines;
  // `disconnect` ends the plant connection before "&Ok" saves (may be empty).
  explicit TDlgImpostaINI(wxWindow* parent, TSerialPortSource ports = {}, TModemLineSource modems = {},
                          std::function<void()> disconnect = {});

  // Loads the settings into the controls (run when the dialog is shown).
  void FormShow();
  // The interface buttons: show the local line or the modem.
  void SpdBtnLocalClick();
  void SpdBtnModemClick();
  // "&Ok": ends the connection, saves the settings and closes with OK; a
  // settings file that cannot be written is reported and the dialog stays.
  void BitBtnOkClick();
  // "&Exit" and Escape: close without saving.
  void BitBtnAbortClick();
  // "Se&ttings...", offered with the modem: the chosen line's configuration.
  void SpdBtnModemSettingsClick();

  // The interface the dialog shows now.
  bool ModemChosen = false;

  wxStaticBox* GroupBox3 = nullptr;
  wxToggleButton* SpdBtnLocal = nullptr;
  wxToggleButton* SpdBtnModem = nullptr;
  wxStaticBox* GrpBoxSerial = nullptr;
  wxStaticText* LblSerialPort = nullptr;
  wxComboBox* CmbBoxSerial = nullptr;
  wxStaticBox* GrpBoxModem = nullptr;
  wxStaticText* LblModem = nullptr;
  wxComboBox* CmbBoxModem = nullptr;
  wxButton* SpdBtnModemSettings = nullptr;
  wxButton* BitBtnOk = nullptr;
  wxButton* BitBtnAbort = nullptr;

 private:
  void LoadSettings();
  void UpdateControls();
  void Finish(int result);

  TSerialPortSource ports_;
  TModemLineSource modems_;
  std::function<void()> disconnect_;
  std::vector<long long> modemIds_;  // parallel to CmbBoxModem's items
};

// The dialog while RunCommunicationSettingsDialog shows it; null otherwise.
extern TDlgImpostaINI* _DlgImpostaINI;

// The program's modem lines (ListModemLines) as the dialog lists them.
std::vector<TModemLine> ModemLineList();

// Shows the dialog modally over `parent` and releases it; true when the user
// saved with "&Ok". The modem list is ModemLineList.
bool RunCommunicationSettingsDialog(wxWindow* parent, std::function<void()> disconnect = {});
