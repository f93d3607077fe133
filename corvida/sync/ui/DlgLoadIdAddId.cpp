// The manual identifier entry; see DlgLoadIdAddId.h.
#include "corvida/sync/ui/DlgLoadIdAddId.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <exception>

#include "corvida/sync/ui/MaskedIdEdit.h"
#include "platform/DebugOutput.h"
#include "platform/wx/WxText.h"

// Lets the user enter a device type, an identifier and a description in a modal dialog, and leaves
// checking and storing to the caller. The caller prepares it with ClearBoxes or ShowRow, calls
// Execute, and reads the texts after wxID_OK. Execute reloads types_, and the chosen entry then
// decides the identifier's mask, length and caret position. A disabled identifier box is itself
// the mark that a row is being edited. DlgLoadId.cpp tests the pointer below to hold back list
// refreshes while the dialog exists.
TDlgLoadIdAddId* DlgLoadIdAddId = nullptr;

TDlgLoadIdAddId::TDlgLoadIdAddId(wxWindow* parent, TMainInterfaceImpl& host)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Add a device ..."), host_(host) {
  SetName("DlgLoadIdAddId");
  auto* panel = new wxPanel(this);
  panel->SetBackgroundColour(wxColour(192, 220, 192));
  CmbBoxDeviceType = new wxComboBox(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1), 0,
                                    nullptr, wxCB_READONLY);
  EdtDeviceId = new TMaskedIdEdit(panel, wxID_ANY);
  EdtDeviceDescription = new wxTextCtrl(panel, wxID_ANY);
  EdtDeviceDescription->SetMaxLength(16);
  const wxFont fixed(wxFontInfo().Family(wxFONTFAMILY_TELETYPE).Bold());
  for (wxWindow* box : {static_cast<wxWindow*>(CmbBoxDeviceType), static_cast<wxWindow*>(EdtDeviceId),
                        static_cast<wxWindow*>(EdtDeviceDescription)})
    box->SetFont(fixed);

  auto* grid = new wxFlexGridSizer(2, 8, 8);
  grid->AddGrowableCol(1);
  auto addRow = [&](const char* label, wxWindow* box) {
    grid->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(box, 1, wxEXPAND);
  };
  addRow("Device kind", CmbBoxDeviceType);
  addRow("S/N or Id code", EdtDeviceId);
  // Fills the label cell of the two-column grid, so that the refusal text lands in the second
  // column, under the identifier box.
  grid->AddSpacer(0);
  LblIdRefused = new wxStaticText(panel, wxID_ANY, wxEmptyString);
  LblIdRefused->SetForegroundColour(*wxRED);
  grid->Add(LblIdRefused, 0, wxEXPAND);
  addRow("Description", EdtDeviceDescription);
  auto* inside = new wxBoxSizer(wxVERTICAL);
  inside->Add(grid, 1, wxEXPAND | wxALL, 12);
  panel->SetSizer(inside);

  BitBtnOk = new wxButton(this, wxID_OK, "&Ok");
  BitBtnAbort = new wxButton(this, wxID_CANCEL, "&Cancel");
  BitBtnOk->SetDefault();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(BitBtnOk, 0, wxRIGHT, 8);
  buttons->Add(BitBtnAbort, 0);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(panel, 1, wxEXPAND);
  column->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizerAndFit(column);

  // A refusal is said where the identifier is typed, and wrapped to the box.
  EdtDeviceId->OnRefused = [this](const std::string& reason) {
    // The same reason again changes nothing, which spares a new layout on each refused key.
    if (IdRefusal == reason) return;
    IdRefusal = reason;
    LblIdRefused->SetLabel(ToWx(reason));
    // Breaks the text at the box's width, so a long reason makes the dialog taller, not wider; the
    // Fit that follows makes room for it.
    LblIdRefused->Wrap(EdtDeviceId->GetSize().GetWidth());
    GetSizer()->Fit(this);
  };
  CmbBoxDeviceType->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { CmbBoxDeviceTypeChange(); });
  EdtDeviceId->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    // Put off until the control has finished with the event, since its own focus and click
    // handling can move the caret afterwards.
    CallAfter([this] { EdtDeviceIdEnter(); });
  });
  EdtDeviceId->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    CallAfter([this] { EdtDeviceIdEnter(); });
  });
  CentreOnScreen();
  Localize();
  DlgLoadIdAddId = this;
}

TDlgLoadIdAddId::~TDlgLoadIdAddId() {
  if (DlgLoadIdAddId == this) DlgLoadIdAddId = nullptr;
}

int TDlgLoadIdAddId::Execute(const std::string& deviceType) {
  PresetType = deviceType.empty() ? std::string(kDefaultEntryType) : deviceType;
  // Called on every Execute, before the dialog is shown, so a dialog used repeatedly reads the
  // types afresh and takes the new preset each time.
  FormShow();
  return ShowModal();
}

std::string TDlgLoadIdAddId::TypeText() const { return FromWx(CmbBoxDeviceType->GetValue()); }
std::string TDlgLoadIdAddId::IdText() const { return EdtDeviceId->ValueText(); }
std::string TDlgLoadIdAddId::DescriptionText() const { return FromWx(EdtDeviceDescription->GetValue()); }

std::size_t TDlgLoadIdAddId::IdLength() const {
  const TEntryType* type = SelectedType();
  // The 12 also applies when the type list could not be read, because nothing can be selected
  // then.
  return type ? static_cast<std::size_t>(type->IdLength) : 12;
}

void TDlgLoadIdAddId::ShowRow(const std::string& id, const std::string& programId,
                              const std::string& description) {
  // Only remembered here, because the type box is not filled until FormShow.
  lockedType_ = programId;
  EdtDeviceId->SetValueText(id);
  EdtDeviceDescription->ChangeValue(ToWx(description));
  EdtDeviceId->Disable();
  CmbBoxDeviceType->Disable();
}

void TDlgLoadIdAddId::ClearBoxes() {
  EdtDeviceId->SetValueText("");
  EdtDeviceDescription->ChangeValue(wxEmptyString);
}

void TDlgLoadIdAddId::FormShow() {
  // Calls the refusal handler directly with an empty reason, to remove a message left from the
  // previous round.
  EdtDeviceId->OnRefused("");
  CmbBoxDeviceType->Clear();
  try {
    types_ = ReadEntryTypes(host_);
  } catch (const std::exception& error) {
    DebugOutput((std::string("TDlgLoadIdAddId: ") + error.what()).c_str());
    // A failed read is only logged: the dialog still opens, with an empty type box and no
    // selection.
    types_.clear();
  }
  const bool locked = !EdtDeviceId->IsEnabled();
  const std::string selected = locked ? lockedType_ : PresetType;
  // Appended in the order of types_ to a box that does not sort, so a selection index is also an
  // index into types_.
  for (const TEntryType& type : types_) CmbBoxDeviceType->Append(ToWx(type.Text));
  if (!types_.empty()) {
    CmbBoxDeviceType->SetSelection(EntryTypeIndex(types_, selected));
    // SetSelection sends no event, so the handler is called by hand to give the identifier box its
    // mask.
    CmbBoxDeviceTypeChange();
  }
  if (locked) {
    // The description is the one box still enabled when the row is locked.
    EdtDeviceDescription->SetFocus();
  } else {
    CmbBoxDeviceType->SetFocus();
  }
}

const TEntryType* TDlgLoadIdAddId::SelectedType() const {
  const int index = CmbBoxDeviceType->GetSelection();
  // GetSelection answers -1 when nothing is chosen. The pointer returned leads into types_ and
  // lasts until FormShow reloads it.
  if (index < 0 || index >= static_cast<int>(types_.size())) return nullptr;
  return &types_[static_cast<std::size_t>(index)];
}

void TDlgLoadIdAddId::CmbBoxDeviceTypeChange() {
  // Without a chosen type the box keeps the mask it has.
  if (const TEntryType* type = SelectedType()) EdtDeviceId->SetEditMask(EntryIdentifierMask(*type));
}

void TDlgLoadIdAddId::EdtDeviceIdEnter() {
  const TEntryType* type = SelectedType();
  EdtDeviceId->PlaceCaret(type ? EntryCaretPosition(*type) : 0);
}
