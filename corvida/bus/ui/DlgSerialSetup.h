// The serial set-up dialog: lets the user pick the local serial port of the
// serial data channel from the ports present on the computer. The window
// holds the widgets; listing, sorting and matching ports live in
// corvida/bus/SerialPortList.h.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

#include "corvida/bus/SerialPortList.h"

class wxButton;
class wxComboBox;
class wxStaticBox;
class wxStaticText;

// Where the dialog's ports come from: calls its argument once per port.
// EnumerateSerialPorts by default; tests give their own.
using TSerialPortSource = std::function<void(const TSerialPortCallback& callback)>;

class TDlgSerialSetup : public wxDialog {
 public:
  explicit TDlgSerialSetup(wxWindow* parent, TSerialPortSource ports = {});

  // Fills the port list (sorted by entry text) and selects the entry of
  // PortName, or nothing when no entry names that port. Runs when the dialog
  // is initialised for showing.
  void FormShow();
  // PortName := the name of the selected entry ("" when none); closes with OK.
  void BitBtnOkClick(wxCommandEvent& event);

  // The port preselected when shown; the port chosen when closed with OK.
  std::string PortName;

  wxStaticBox* GrpBoxSerial = nullptr;
  wxStaticText* LblSerialPort = nullptr;
  wxComboBox* CmbBoxSerial = nullptr;
  wxButton* BitBtnOk = nullptr;
  wxButton* BitBtnAbort = nullptr;

 private:
  void OnInitDialog(wxInitDialogEvent& event);

  TSerialPortSource ports_;
};

// The dialog while it is shown by RunSerialSetupDialog; null otherwise.
extern TDlgSerialSetup* _DlgSerialSetup;

// Shows the dialog modally with `portName` preselected; true, with `portName`
// set to the choice, when the user left it with OK.
bool RunSerialSetupDialog(std::string& portName);

// Makes TSerialDataChannel::Setup show this dialog. The program calls it once
// at start-up, after wxWidgets is initialised.
void InstallSerialSetupDialog();
