// The preferences dialog's window.
#include "corvida/shell/DlgPreferences.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "corvida/shell/MaskedTimeEdit.h"
#include "platform/MessageBox.h"
#include "platform/wx/WxText.h"

namespace {

// Builds the preferences form and carries values between its editors and a TPreferences record.
// ShowModal opens the window only after LoadSettings has filled the editors; "&Save" runs
// SaveSettings, which gathers a new record, has it checked and only then writes it. The choice
// lists pass their selected position as the value, so the order of their items is part of the
// setting's meaning. Loading and saving both restart the automatic project save, and
// ChkBoxAutoSaveClick keeps the minutes edit in step with its box.
template <std::size_t N>
wxChoice* MakeList(wxWindow* parent, const char* name, const std::array<const char*, N>& items) {
  wxArrayString texts;
  for (const char* item : items) texts.Add(item);
  auto* list = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, texts);
  list->SetName(name);
  return list;
}

// A group box with one labelled editor per row.
wxStaticBoxSizer* Group(wxWindow* parent, const char* caption, wxFlexGridSizer*& grid) {
  auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, caption);
  // Handed back through the reference for the caller to fill. Four columns hold two pairs of label
  // and editor per row, so a weekday's start and stop share a row, while of the three relays the
  // third falls to a second row.
  grid = new wxFlexGridSizer(0, 4, 4, 8);
  box->Add(grid, 0, wxALL | wxEXPAND, 4);
  return box;
}

}  // namespace

TDlgPersonalizzazioni::TDlgPersonalizzazioni(wxWindow* parent)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Preferences") {
  SetName("DlgPersonalizzazioni");
  auto* top = new wxBoxSizer(wxVERTICAL);

  // Tradesman hours: one row per weekday, start and stop.
  wxFlexGridSizer* grid = nullptr;
  // Each call of Group points `grid` at the new group's grid, so a group's editors must be added
  // before the next call.
  wxStaticBoxSizer* hours = Group(this, "Tradesman hours", grid);
  static const char* const kStartLabels[] = {"Monday start",   "Tuesday start", "Wednesday start",
                                             "Thursday start", "Friday start",  "Saturday start",
                                             "Sunday start"};
  static const char* const kNames[] = {
      "EdtMonStart", "EdtMonStop",  "EdtTueStart", "EdtTueStop",  "EdtWedStart", "EdtWedStop",  "EdtThuStart",
      "EdtThuStop",  "EdtFriStart", "EdtFriStop",  "EdtSatStart", "EdtSatStop",  "EdtSunStart", "EdtSunStop"};
  // The editors are children of the static box itself, the parent wxWidgets recommends for
  // controls inside a wxStaticBoxSizer.
  wxWindow* hoursBox = hours->GetStaticBox();
  for (int day = 0; day < 7; ++day) {
    for (int half = 0; half < 2; ++half) {
      // Start and stop alternate, Monday first: Wednesday stop is day 2, half 1, so 2 * 2 + 1 = 5,
      // which is "EdtWedStop" in kNames. The label, the name, the named pointers below and
      // ServiceTimes all rely on this order.
      const int i = day * 2 + half;
      const char* label = half == 0 ? kStartLabels[day] : "stop";
      grid->Add(new wxStaticText(hoursBox, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
      TimeEdits[i] = new TMaskedTimeEdit(hoursBox, wxID_ANY);
      TimeEdits[i]->SetName(kNames[i]);
      grid->Add(TimeEdits[i], 0);
    }
  }
  // These are second names for the edits in TimeEdits, not further controls. Each index must match
  // the name given in kNames.
  EdtMonStart = TimeEdits[0], EdtMonStop = TimeEdits[1], EdtTueStart = TimeEdits[2],
  EdtTueStop = TimeEdits[3];
  EdtWedStart = TimeEdits[4], EdtWedStop = TimeEdits[5], EdtThuStart = TimeEdits[6],
  EdtThuStop = TimeEdits[7];
  EdtFriStart = TimeEdits[8], EdtFriStop = TimeEdits[9], EdtSatStart = TimeEdits[10],
  EdtSatStop = TimeEdits[11];
  EdtSunStart = TimeEdits[12], EdtSunStop = TimeEdits[13];
  top->Add(hours, 0, wxALL | wxEXPAND, 6);

  wxStaticBoxSizer* block = Group(this, "Max per block", grid);
  grid->Add(new wxStaticText(block->GetStaticBox(), wxID_ANY, "Max users per Garvo"), 0,
            wxALIGN_CENTER_VERTICAL);
  EdtMaxUsrBlock = new wxTextCtrl(block->GetStaticBox(), wxID_ANY);
  EdtMaxUsrBlock->SetName("EdtMaxUsrBlock");
  grid->Add(EdtMaxUsrBlock, 0);
  top->Add(block, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);

  wxStaticBoxSizer* relays = Group(this, "Farsel times", grid);
  // Addresses of the members, so that the loop can create each list and store it in its own field.
  // The order is that of RelayTimes, which LoadSettings and SaveSettings index from 0 to 2.
  wxChoice** relayLists[] = {&CmbBoxRelay1Time, &CmbBoxRelay2Time, &CmbBoxRelay3Time};
  static const char* const kRelayLabels[] = {"Relay 1", "Relay 2", "Relay 3"};
  static const char* const kRelayNames[] = {"CmbBoxRelay1Time", "CmbBoxRelay2Time", "CmbBoxRelay3Time"};
  for (int i = 0; i < 3; ++i) {
    grid->Add(new wxStaticText(relays->GetStaticBox(), wxID_ANY, kRelayLabels[i]), 0,
              wxALIGN_CENTER_VERTICAL);
    *relayLists[i] = MakeList(relays->GetStaticBox(), kRelayNames[i], kRelayTimeItems);
    grid->Add(*relayLists[i], 0);
  }
  top->Add(relays, 0, wxALL | wxEXPAND, 6);

  wxStaticBoxSizer* door = Group(this, "Door open time", grid);
  grid->Add(new wxStaticText(door->GetStaticBox(), wxID_ANY, "Door open time (s)"), 0,
            wxALIGN_CENTER_VERTICAL);
  EdtDoorOpenTime = new wxTextCtrl(door->GetStaticBox(), wxID_ANY);
  EdtDoorOpenTime->SetName("EdtDoorOpenTime");
  grid->Add(EdtDoorOpenTime, 0);
  top->Add(door, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);

  auto* language = new wxStaticBoxSizer(wxVERTICAL, this, "Velmar messages language");
  // The selected position is stored as VelmarLanguage, so moving an item would give an already
  // saved number another language.
  CmbBoxVelmarLanguage = MakeList(language->GetStaticBox(), "CmbBoxVelmarLanguage", kVelmarLanguageItems);
  language->Add(CmbBoxVelmarLanguage, 0, wxALL, 4);
  top->Add(language, 0, wxALL | wxEXPAND, 6);

  auto* plate = new wxStaticBoxSizer(wxVERTICAL, this, "Entry plate name line 1");
  ChkBoxAutoCreateEntryPlateLine1 =
      new wxCheckBox(plate->GetStaticBox(), wxID_ANY, "Auto create from description line");
  ChkBoxAutoCreateEntryPlateLine1->SetName("ChkBoxAutoCreateEntryPlateLine1");
  plate->Add(ChkBoxAutoCreateEntryPlateLine1, 0, wxALL, 4);
  top->Add(plate, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);

  auto* font = new wxStaticBoxSizer(wxVERTICAL, this, "User name font");
  CmbBoxUserNameFont = MakeList(font->GetStaticBox(), "CmbBoxUserNameFont", kUserNameFontItems);
  font->Add(CmbBoxUserNameFont, 0, wxALL, 4);
  top->Add(font, 0, wxALL | wxEXPAND, 6);

  auto* save = new wxStaticBoxSizer(wxHORIZONTAL, this, "Auto save project");
  ChkBoxAutoSave = new wxCheckBox(save->GetStaticBox(), wxID_ANY, "Auto save every ");
  ChkBoxAutoSave->SetName("ChkBoxAutoSave");
  EdtAutoSaveMinutes =
      new wxTextCtrl(save->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
  EdtAutoSaveMinutes->SetName("EdtAutoSaveMinutes");
  LblAutoSaveMinutes = new wxStaticText(save->GetStaticBox(), wxID_ANY, "minutes");
  LblAutoSaveMinutes->SetName("LblAutoSaveMinutes");
  save->Add(ChkBoxAutoSave, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
  save->Add(EdtAutoSaveMinutes, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
  save->Add(LblAutoSaveMinutes, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
  // This event comes only from the user's click; LoadSettings sets the box in code and has to call
  // the handler itself.
  ChkBoxAutoSave->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { ChkBoxAutoSaveClick(); });
  top->Add(save, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  BitBtnOk = new wxButton(this, wxID_OK, "&Save");
  BitBtnOk->SetName("BitBtnOk");
  BitBtnOk->SetDefault();
  BitBtnAbort = new wxButton(this, wxID_CANCEL, "&Exit");
  BitBtnAbort->SetName("BitBtnAbort");
  // The dialog closes only when SaveSettings succeeds. As the event is not skipped, a bad value or
  // a failed write leaves the form open with the user's entries intact.
  BitBtnOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (SaveSettings() && IsModal()) EndModal(wxID_OK);
  });
  buttons->AddStretchSpacer();
  buttons->Add(BitBtnOk, 0, wxALL, 6);
  buttons->Add(BitBtnAbort, 0, wxALL, 6);
  buttons->AddStretchSpacer();
  top->Add(buttons, 0, wxEXPAND | wxTOP, 6);

  // Esc acts as "&Exit": the dialog closes through the built-in wxID_CANCEL handling, without
  // SaveSettings being called.
  SetEscapeId(wxID_CANCEL);
  SetSizerAndFit(top);
  Centre();
  Localize();
}

// Loading at each opening discards what was typed before an earlier "&Exit". A failed load gives
// the same result as leaving the dialog, so a caller needs no extra case for it.
int TDlgPersonalizzazioni::ShowModal() {
  if (!LoadSettings()) return wxID_CANCEL;
  return TLocalizableForm<wxDialog>::ShowModal();
}

bool TDlgPersonalizzazioni::LoadSettings() {
  TPreferences values;
  std::string error;
  // The settings go into a local record first, so a failed load leaves the editors as they were.
  const bool loaded = LoadPreferences(values, &error);
  // Placed before the test of `loaded`, so the restart also happens when the load failed.
  RestartAutoSave();
  if (!loaded) {
    ShowMessage(error, {}, MsgIcon::Error);
    return false;
  }
  for (std::size_t i = 0; i < TimeEdits.size(); ++i) TimeEdits[i]->SetValueText(values.ServiceTimes[i]);
  // ChangeValue, unlike SetValue, sends no text event, so filling the form does not look like
  // typing.
  EdtMaxUsrBlock->ChangeValue(ToWx(values.MaxCallsPerBlock));
  CmbBoxRelay1Time->SetSelection(values.RelayTimes[0]);
  CmbBoxRelay2Time->SetSelection(values.RelayTimes[1]);
  CmbBoxRelay3Time->SetSelection(values.RelayTimes[2]);
  EdtDoorOpenTime->ChangeValue(ToWx(values.DoorOpenTime));
  CmbBoxVelmarLanguage->SetSelection(values.VelmarLanguage);
  ChkBoxAutoCreateEntryPlateLine1->SetValue(values.AutoLine1);
  CmbBoxUserNameFont->SetSelection(values.UserNameFont);
  ChkBoxAutoSave->SetValue(values.AutoSave);
  EdtAutoSaveMinutes->ChangeValue(ToWx(values.AutoSaveMinutes));
  // SetValue on a check box sends no click event, so without this call the minutes edit could stay
  // enabled or disabled from an earlier state.
  ChkBoxAutoSaveClick();
  return true;
}

// Reads the editors in the same order and with the same indexes as LoadSettings fills them; a
// setting added to one must be added to the other. The numbers typed as text stay text in the
// record, so CheckPreferences sees exactly what the user entered.
bool TDlgPersonalizzazioni::SaveSettings() {
  TPreferences values;
  for (std::size_t i = 0; i < TimeEdits.size(); ++i) values.ServiceTimes[i] = TimeEdits[i]->ValueText();
  values.MaxCallsPerBlock = FromWx(EdtMaxUsrBlock->GetValue());
  // A list with nothing selected gives -1 (wxNOT_FOUND), and that number goes into the record as
  // it is.
  values.RelayTimes = {CmbBoxRelay1Time->GetSelection(), CmbBoxRelay2Time->GetSelection(),
                       CmbBoxRelay3Time->GetSelection()};
  values.DoorOpenTime = FromWx(EdtDoorOpenTime->GetValue());
  values.VelmarLanguage = CmbBoxVelmarLanguage->GetSelection();
  values.AutoLine1 = ChkBoxAutoCreateEntryPlateLine1->GetValue();
  values.UserNameFont = CmbBoxUserNameFont->GetSelection();
  values.AutoSave = ChkBoxAutoSave->GetValue();
  // Taken even when the box is off: a disabled edit keeps its text, so the minutes are not lost
  // while automatic saving is switched off.
  values.AutoSaveMinutes = FromWx(EdtAutoSaveMinutes->GetValue());
  std::string error;
  // A bad value is named and nothing is written; the dialog stays open.
  if (!CheckPreferences(values, error)) {
    ShowMessage(error, {}, MsgIcon::Error);
    return false;
  }
  const bool saved = SavePreferences(values, &error);
  // After the write, so that the restart can find the new value; it also runs when the write
  // failed.
  RestartAutoSave();
  if (!saved) ShowMessage(error, {}, MsgIcon::Error);
  return saved;
}

void TDlgPersonalizzazioni::ChkBoxAutoSaveClick() {
  const bool on = ChkBoxAutoSave->GetValue();
  LblAutoSaveMinutes->Enable(on);
  EdtAutoSaveMinutes->Enable(on);
}
