// The serial set-up dialog's widgets and handlers.
#include "corvida/bus/ui/DlgSerialSetup.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <utility>
#include <vector>

#include "corvida/bus/SerialDataChannel.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Lets the user pick a serial port by name and hands the choice back through PortName.
// RunSerialSetupDialog sets PortName before showing, the initialisation event makes FormShow fill
// the list and select that port, and BitBtnOkClick replaces PortName with the selected name. The
// caller's string changes only after OK. InstallSerialSetupDialog registers this run function as
// the set-up dialog.
TDlgSerialSetup* _DlgSerialSetup = nullptr;

namespace {

wxString Text(const char* english) { return ToWx(Translate(english)); }

}  // namespace

// An empty source is replaced by the default enumeration, so FormShow calls ports_ without a test.
TDlgSerialSetup::TDlgSerialSetup(wxWindow* parent, TSerialPortSource ports)
    : wxDialog(parent, wxID_ANY, Text("Serial Parameters"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      ports_(ports ? std::move(ports) : TSerialPortSource([](const TSerialPortCallback& callback) {
        EnumerateSerialPorts(callback);
      })) {
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, Text("Local line parameters"));
  GrpBoxSerial = group->GetStaticBox();
  LblSerialPort = new wxStaticText(GrpBoxSerial, wxID_ANY, Text("Serial port"));
  CmbBoxSerial = new wxComboBox(GrpBoxSerial, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(320, -1), 0,
                                nullptr, wxCB_READONLY | wxCB_DROPDOWN);
  group->Add(LblSerialPort, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  group->Add(CmbBoxSerial, 0, wxEXPAND | wxALL, 8);

  BitBtnOk = new wxButton(this, wxID_OK, Text("&Ok"));
  // The stock cancel identifier lets wxDialog close the window by itself for this button and for
  // Escape, so no handler is bound and PortName stays untouched.
  BitBtnAbort = new wxButton(this, wxID_CANCEL, Text("&Exit"));
  BitBtnOk->SetDefault();
  SetEscapeId(wxID_CANCEL);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(BitBtnOk, 0, wxRIGHT, 8);
  buttons->Add(BitBtnAbort, 0);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(group, 1, wxEXPAND | wxALL, 8);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);
  CentreOnScreen();

  Bind(wxEVT_INIT_DIALOG, &TDlgSerialSetup::OnInitDialog, this);
  // This handler runs before wxDialog's own treatment of wxID_OK and does not skip the event, so
  // PortName is stored before the dialog closes and the closing is done once.
  BitBtnOk->Bind(wxEVT_BUTTON, &TDlgSerialSetup::BitBtnOkClick, this);
}

void TDlgSerialSetup::OnInitDialog(wxInitDialogEvent& event) {
  FormShow();
  // Lets the default initialisation of wxDialog run as well.
  event.Skip();
}

void TDlgSerialSetup::FormShow() {
  std::vector<TSerialPortInfo> ports;
  // Takes every port the source reports, without the SerialPortUsable test that the communication
  // settings dialog applies.
  ports_([&ports](const TSerialPortInfo& port) { ports.push_back(port); });
  const std::vector<std::string> entries = SortedPortEntries(ports);

  CmbBoxSerial->Clear();
  for (const std::string& entry : entries) CmbBoxSerial->Append(ToWx(entry));
  // PortName must be set before the dialog is shown, as it is read here. The list was filled in
  // the order of `entries`, so the index found fits it.
  CmbBoxSerial->SetSelection(FindPortEntry(entries, PortName));

  LblSerialPort->Enable();
  GrpBoxSerial->Enable();
  CmbBoxSerial->Enable();
  CmbBoxSerial->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
}

void TDlgSerialSetup::BitBtnOkClick(wxCommandEvent&) {
  int selected = CmbBoxSerial->GetSelection();
  // The list shows whole entry texts, so the choice is cut down to the port name before it is
  // stored. Without a selection the result is still OK, with an empty name.
  PortName =
      selected == wxNOT_FOUND ? std::string() : PortNameOfEntry(FromWx(CmbBoxSerial->GetString(selected)));
  // EndModal may be called only while ShowModal runs; a dialog shown modelessly keeps its result
  // as the return code and is hidden.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}

bool RunSerialSetupDialog(std::string& portName) {
  TDlgSerialSetup dialog(nullptr);
  dialog.PortName = portName;
  _DlgSerialSetup = &dialog;
  int result = dialog.ShowModal();
  _DlgSerialSetup = nullptr;
  // Any other result returns before the assignment, so the caller's port name is kept.
  if (result != wxID_OK) return false;
  portName = dialog.PortName;
  return true;
}

void InstallSerialSetupDialog() { SetSerialSetupDialog(RunSerialSetupDialog); }
