// The gateway host chooser; see DlgSelezionaHost.h.
#include "corvida/sync/ui/DlgSelezionaHost.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "corvida/sync/form/HostList.h"
#include "platform/wx/WxText.h"

// Lets the user pick one gateway from a drop-down list and returns its address. SelectHost fills
// the list, runs the dialog and, on OK, takes the address out of the chosen line's text.
TDlgSelezionaHost::TDlgSelezionaHost(wxWindow* parent)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "DlgSelezionaHost") {
  Label1 = new wxStaticText(this, wxID_ANY, "Choose the device to connect");
  // Read-only, so the text is one of the lines. Sorting can change their order, so a position here
  // says nothing about the position in the host list.
  ComboBox = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(420, -1), 0, nullptr,
                            wxCB_READONLY | wxCB_SORT);
  ComboBox->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE).Bold()));
  BtnOk = new wxButton(this, wxID_OK, "&Ok");
  BtnCancel = new wxButton(this, wxID_CANCEL, "&Cancel");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(BtnOk, 0, wxRIGHT, 8);
  buttons->Add(BtnCancel, 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(Label1, 0, wxALL, 10);
  column->Add(ComboBox, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
  SetSizerAndFit(column);
  Centre(wxBOTH);
  Localize();
}

void TDlgSelezionaHost::FillHosts(const std::string& hostList) {
  ComboBox->Clear();
  for (const std::string& line : HostLines(hostList)) ComboBox->Append(ToWx(line));
}

// Works from the displayed line, since no address is stored beside it. With no line chosen the
// result is empty, which the caller cannot tell from a cancel.
std::string TDlgSelezionaHost::ChosenAddress() const {
  const int chosen = ComboBox->GetSelection();
  if (chosen == wxNOT_FOUND) return {};
  return HostAddressOfLine(FromWx(ComboBox->GetString(static_cast<unsigned>(chosen))));
}

std::string TDlgSelezionaHost::SelectHost(const std::string& hostList) {
  FillHosts(hostList);
  if (ShowModal() != wxID_OK) return {};
  return ChosenAddress();
}
