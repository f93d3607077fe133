// The communication settings dialog's widgets and handlers.
#include "corvida/bus/ui/DlgImpostaINI.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <algorithm>

#include "corvida/bus/ModemLines.h"
#include "corvida/bus/Tapi.h"
#include "corvida/bus/ui/CommunicationSettings.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Shows the stored interface, serial port and modem line, and writes the user's choice back.
// Showing the dialog triggers FormShow, which loads the settings, fills both lists and lets
// UpdateControls match the widgets to ModemChosen. The interface buttons only change ModemChosen
// and refresh; nothing is stored until BitBtnOkClick runs the disconnect callback and saves. The
// ways out end in Finish, whose result RunCommunicationSettingsDialog turns into true or false.
TDlgImpostaINI* _DlgImpostaINI = nullptr;

namespace {

wxString Text(const char* english) { return ToWx(Translate(english)); }

// Sets the background by hand so that a disabled list takes the colour of the button face instead
// of that of an editable field.
void Colour(wxComboBox* list, bool enabled) {
  list->SetBackgroundColour(
      wxSystemSettings::GetColour(enabled ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE));
}

}  // namespace

// An empty `ports` is replaced here, so LoadSettings can call ports_ without a test. `modems` and
// `disconnect` may stay empty and are tested before each call.
TDlgImpostaINI::TDlgImpostaINI(wxWindow* parent, TSerialPortSource ports, TModemLineSource modems,
                               std::function<void()> disconnect)
    : wxDialog(parent, wxID_ANY, Text("Serial Parameters"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      ports_(ports ? std::move(ports) : TSerialPortSource([](const TSerialPortCallback& callback) {
        EnumerateSerialPorts(callback);
      })),
      modems_(std::move(modems)),
      disconnect_(std::move(disconnect)) {
  auto* interfaces = new wxStaticBoxSizer(wxHORIZONTAL, this, Text("Interface"));
  GroupBox3 = interfaces->GetStaticBox();
  // The controls are children of their static box, so enabling or disabling the box reaches them
  // too. The wxWidgets parent owns them; the member pointers must not be deleted.
  SpdBtnLocal = new wxToggleButton(GroupBox3, wxID_ANY, Text("&Local"));
  SpdBtnModem = new wxToggleButton(GroupBox3, wxID_ANY, Text("&Modem"));
  interfaces->Add(SpdBtnLocal, 1, wxALL, 6);
  interfaces->Add(SpdBtnModem, 1, wxALL, 6);

  auto* serial = new wxStaticBoxSizer(wxVERTICAL, this, Text("Local line parameters"));
  GrpBoxSerial = serial->GetStaticBox();
  LblSerialPort = new wxStaticText(GrpBoxSerial, wxID_ANY, Text("Serial port"));
  // Being read-only, the list yields a choice by index. It is also unsorted by the widget, so item
  // positions stay those of the entries appended in LoadSettings.
  CmbBoxSerial = new wxComboBox(GrpBoxSerial, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(320, -1), 0,
                                nullptr, wxCB_READONLY | wxCB_DROPDOWN);
  serial->Add(LblSerialPort, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  serial->Add(CmbBoxSerial, 0, wxEXPAND | wxALL, 8);

  auto* modem = new wxStaticBoxSizer(wxVERTICAL, this, Text("Modem parameters"));
  GrpBoxModem = modem->GetStaticBox();
  LblModem = new wxStaticText(GrpBoxModem, wxID_ANY, Text("Modem"));
  CmbBoxModem = new wxComboBox(GrpBoxModem, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(320, -1), 0,
                               nullptr, wxCB_READONLY | wxCB_DROPDOWN);
  SpdBtnModemSettings = new wxButton(GrpBoxModem, wxID_ANY, Text("Se&ttings..."));
  modem->Add(LblModem, 0, wxLEFT | wxRIGHT | wxTOP, 8);
  modem->Add(CmbBoxModem, 0, wxEXPAND | wxALL, 8);
  modem->Add(SpdBtnModemSettings, 0, wxALL, 8);
  GrpBoxModem->Disable();

  // With wxID_ANY instead of the stock identifiers, wxDialog does not close by itself on these
  // buttons; the handlers decide, which lets a failed save keep the dialog open.
  BitBtnOk = new wxButton(this, wxID_ANY, Text("&Ok"));
  BitBtnAbort = new wxButton(this, wxID_ANY, Text("&Exit"));
  BitBtnOk->SetDefault();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(BitBtnOk, 0, wxRIGHT, 8);
  buttons->Add(BitBtnAbort, 0);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(interfaces, 0, wxEXPAND | wxALL, 8);
  top->Add(serial, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  top->Add(modem, 0, wxEXPAND | wxALL, 8);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  // The modem settings button is still shown while the dialog is measured, so its room is
  // included. UpdateControls must come after this, since it hides the button for the local line.
  SetSizerAndFit(top);
  CentreOnScreen();
  UpdateControls();

  // Skip passes the event on to the default initialisation of wxDialog, which would otherwise not
  // run.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
    FormShow();
    event.Skip();
  });
  SpdBtnLocal->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SpdBtnLocalClick(); });
  SpdBtnModem->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SpdBtnModemClick(); });
  BitBtnOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BitBtnOkClick(); });
  BitBtnAbort->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { BitBtnAbortClick(); });
  SpdBtnModemSettings->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnModemSettingsClick(); });
  // Escape and the close box leave without saving.
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      BitBtnAbortClick();
      return;
    }
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(wxID_CANCEL); });
}

void TDlgImpostaINI::FormShow() {
  ModemChosen = false;
  LoadSettings();
}

void TDlgImpostaINI::LoadSettings() {
  const TCommunicationSettings settings = LoadCommunicationSettings();
  ModemChosen = settings.ModemChosen;

  std::vector<TSerialPortInfo> usable;
  // Each port is probed by opening its device, so filling the list touches the hardware. Ports
  // that are busy or refused still pass.
  ports_([&usable](const TSerialPortInfo& port) {
    if (SerialPortUsable(port.Name)) usable.push_back(port);
  });
  const std::vector<std::string> entries = SortedPortEntries(usable);
  CmbBoxSerial->Clear();
  for (const std::string& entry : entries) CmbBoxSerial->Append(ToWx(entry));
  // The index from `entries` fits the list because both have the same order. A result of -1 equals
  // wxNOT_FOUND and leaves nothing selected.
  CmbBoxSerial->SetSelection(PreselectedPortEntry(entries, settings.PortName));

  CmbBoxModem->Clear();
  // Must be emptied and filled together with CmbBoxModem: a list index is used directly as an
  // index into modemIds_.
  modemIds_.clear();
  if (modems_) {
    for (const TModemLine& line : modems_()) {
      CmbBoxModem->Append(ToWx(line.Name));
      modemIds_.push_back(line.Id);
    }
  }
  // The stored value is a line identifier, not a position. With identifiers 7 and 12, a DialMode
  // of 12 selects item 1; an identifier that is no longer listed selects nothing.
  const auto match = std::find(modemIds_.begin(), modemIds_.end(), settings.DialMode);
  CmbBoxModem->SetSelection(match == modemIds_.end() ? wxNOT_FOUND
                                                     : static_cast<int>(match - modemIds_.begin()));
  UpdateControls();
}

// Derives the state of the widgets from ModemChosen alone, so callers set that first. SetValue
// raises no toggle event, so the click handlers are not entered again. Setting both buttons also
// presses a button again when the user clicks the one already down.
void TDlgImpostaINI::UpdateControls() {
  SpdBtnModem->SetValue(ModemChosen);
  SpdBtnLocal->SetValue(!ModemChosen);
  const bool local = SpdBtnLocal->GetValue();
  LblSerialPort->Enable(local);
  GrpBoxSerial->Enable(local);
  CmbBoxSerial->Enable(local);
  Colour(CmbBoxSerial, local);
  LblModem->Enable(!local);
  GrpBoxModem->Enable(!local);
  CmbBoxModem->Enable(!local);
  Colour(CmbBoxModem, !local);
  // The chosen line's configuration is offered with the modem.
  SpdBtnModemSettings->Show(!local);
  SpdBtnModemSettings->Enable(!local);
  // Showing or hiding the settings button changes the space the sizer hands out, so the layout is
  // computed again.
  Layout();
}

void TDlgImpostaINI::SpdBtnModemSettingsClick() {
  const int modem = CmbBoxModem->GetSelection();
  // The button is hidden for the local line, but this public method can also be called directly.
  if (!ModemChosen) return;
  if (modem == wxNOT_FOUND) {
    // The settings belong to a modem line: say which is missing.
    ShowMessage(CmbBoxModem->GetCount() == 0 ? Translate("There is no modem line on this computer to set up")
                                             : Translate("Choose the modem line to set up first"),
                {}, MsgIcon::Information);
    return;
  }
  TTapi tapi;
  tapi.ConfigureLine(modemIds_[static_cast<std::size_t>(modem)]);
}

void TDlgImpostaINI::SpdBtnLocalClick() {
  ModemChosen = false;
  UpdateControls();
  // Focus comes after UpdateControls because a disabled list cannot take it; the list was disabled
  // while the modem was chosen.
  CmbBoxSerial->SetFocus();
}

void TDlgImpostaINI::SpdBtnModemClick() {
  ModemChosen = true;
  UpdateControls();
  CmbBoxModem->SetFocus();
}

void TDlgImpostaINI::BitBtnOkClick() {
  if (!BitBtnOk->IsEnabled()) return;
  // Runs before the save, so it has already run when saving fails, and it runs again on the next
  // press.
  if (disconnect_) disconnect_();
  const int port = CmbBoxSerial->GetSelection();
  const int modem = CmbBoxModem->GetSelection();
  std::string error;
  // Both selections are passed whichever interface is chosen, so switching interface does not drop
  // the other one. No selected port gives an empty entry, which leaves the stored port text as it
  // is; no selected modem line clears DialMode.
  const bool saved = SaveCommunicationSettings(
      port == wxNOT_FOUND ? std::string() : FromWx(CmbBoxSerial->GetString(static_cast<unsigned>(port))),
      ModemChosen,
      modem == wxNOT_FOUND ? std::nullopt : std::optional<long long>(modemIds_[static_cast<size_t>(modem)]),
      &error);
  if (!saved) {
    ShowMessage(Translate("The settings could not be saved") + ":\n" + error, {}, MsgIcon::Error);
    return;
  }
  Finish(wxID_OK);
}

void TDlgImpostaINI::BitBtnAbortClick() {
  if (!BitBtnAbort->IsEnabled()) return;
  Finish(wxID_CANCEL);
}

// EndModal is valid only inside ShowModal. Otherwise the result is kept as the return code and the
// window is merely hidden; it is not destroyed here, so its owner still has to release it.
void TDlgImpostaINI::Finish(int result) {
  if (IsModal()) {
    EndModal(result);
  } else {
    SetReturnCode(result);
    Hide();
  }
}

std::vector<TModemLine> ModemLineList() {
  std::vector<TModemLine> lines;
  // A list of its own: listing the lines leaves a call in progress alone.
  for (const TModemLineInfo& line : ListModemLines()) lines.push_back({line.PermanentId, line.Name});
  return lines;
}

bool RunCommunicationSettingsDialog(wxWindow* parent, std::function<void()> disconnect) {
  // The empty port source selects the default enumeration. The dialog lives on the stack, so the
  // global pointer is cleared before it goes out of scope.
  TDlgImpostaINI dialog(parent, {}, ModemLineList, std::move(disconnect));
  _DlgImpostaINI = &dialog;
  const int result = dialog.ShowModal();
  _DlgImpostaINI = nullptr;
  return result == wxID_OK;
}
