// The display messages editor's window (see MessagesDialog.h).
#include "plugins/DllVelmar/ui/MessagesDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/CodePages.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/DllVelmar/ui/CharacterChooser.h"
#include "plugins/DllVelmar/ui/DeviceChooser.h"

namespace velmar {
namespace {

// The buttons: label, hint.
constexpr const char* kButtons[][2] = {{"&New", "Create a new entry panel"},
                                       {"&Delete", "Delete the current entry panel"},
                                       {"&Edit", nullptr},
                                       {"C&opy", nullptr},
                                       {"&Save", nullptr},
                                       {"&Cancel", nullptr},
                                       {"E&xit", nullptr}};

// The characters a page list entry shows without scrolling.
constexpr int kPageListColumns = 44;

// A fixed-pitch font gives each column the same width, so the constructor can size the page list
// by measuring a run of W characters.
wxFont DeviceFont() { return wxFont(wxFontInfo(12).Family(wxFONTFAMILY_TELETYPE)); }

// Paints pixel by pixel from the preview that RenderPreview works out: plain grey when there is no
// picture, otherwise black dots on a green background. A null page skips the rendering and uses a
// default TPicturePreview.
wxBitmap PreviewBitmap(const TMessagePage* page) {
  TPicturePreview preview;
  if (page) preview = RenderPreview(*page);
  wxImage image(kPreviewWidth, kPreviewHeight);
  for (int y = 0; y < kPreviewHeight; ++y) {
    for (int x = 0; x < kPreviewWidth; ++x) {
      if (!preview.IsPicture)
        image.SetRGB(x, y, 0x80, 0x80, 0x80);
      else if (preview.At(x, y))
        image.SetRGB(x, y, 0, 0, 0);
      else
        image.SetRGB(x, y, 0, 0x80, 0);
    }
  }
  return wxBitmap(image);
}

}  // namespace

// Builds the widgets and wires their events, but loads nothing: logic_ stays null until Prepare,
// which is why the handlers test it first. The raw widget pointers are not deleted here, since
// wxWidgets destroys child windows with their parent.
TDlgMessages::TDlgMessages(wxWindow* parent, TMainInterface& main)
    : wxDialog(parent, wxID_ANY, ToWx(main.Translate("Messages")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      main_(main) {
  // The buttons follow the order of kOccasionCaptions, and RdoGrpTipoClick turns a button index
  // into an occasion by adding 1, so the two orders must stay in step.
  wxArrayString occasions;
  for (const char* caption : kOccasionCaptions) occasions.Add(ToWx(main.Translate(caption)));
  types_ = new wxRadioBox(this, wxID_ANY, ToWx(main.Translate("Types")), wxDefaultPosition, wxDefaultSize,
                          occasions, 3, wxRA_SPECIFY_COLS);
  types_->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) { RdoGrpTipoClick(); });

  // Wide enough for a page of short lines; a longer entry scrolls sideways.
  pages_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_HSCROLL);
  pages_->SetFont(DeviceFont());
  pages_->SetMinSize(wxSize(pages_->GetTextExtent(wxString('W', kPageListColumns)).GetWidth(), 230));
  pages_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
    // SetCurrent ignores an index outside the list, so a cleared selection (-1) keeps the current
    // page.
    if (logic_) logic_->SetCurrent(pages_->GetSelection());
    ShowPage();
    UpdateButtons();
  });

  // The page panel.
  auto* page = new wxStaticBoxSizer(wxVERTICAL, this);
  // The controls of the page panel take the static box as their parent, as wxWidgets advises for
  // windows placed inside one.
  wxWindow* box = page->GetStaticBox();
  auto* sizeRow = new wxBoxSizer(wxHORIZONTAL);
  sizeRow->Add(new wxStaticText(box, wxID_ANY, ToWx(main.Translate("FONT SIZE"))), 0,
               wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  font_ = new wxChoice(box, wxID_ANY, wxDefaultPosition, wxSize(240, -1));
  font_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { DBLkpFontCloseUp(); });
  sizeRow->Add(font_, 1);
  page->Add(sizeRow, 0, wxALL | wxEXPAND, 4);
  preview_ = new wxStaticBitmap(box, wxID_ANY, PreviewBitmap(nullptr), wxDefaultPosition,
                                wxSize(kPreviewWidth, kPreviewHeight), wxBORDER_SIMPLE);
  page->Add(preview_, 0, wxALL, 4);
  for (int i = 0; i < kMessageLines; ++i) {
    auto* line = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(260, -1));
    line->SetFont(DeviceFont());
    // The index is captured by value, so each handler keeps the number of its own line after the
    // loop has ended.
    line->Bind(wxEVT_CHAR, [this, i](wxKeyEvent& event) { LineChar(i, event); });
    line->Bind(wxEVT_RIGHT_DOWN, [this, i](wxMouseEvent&) { LineMouseDown(i); });
    // Text reaches a line only key by key, through the device code page.
    line->Bind(wxEVT_TEXT_PASTE, [](wxClipboardTextEvent&) {});
    // An empty handler that does not call Skip swallows the event. A native cut would change the
    // control but not the edited page in logic_.
    line->Bind(wxEVT_TEXT_CUT, [](wxClipboardTextEvent&) {});
    page->Add(line, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 4);
    lines_[static_cast<std::size_t>(i)] = line;
  }

  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  middle->Add(pages_, 1, wxEXPAND | wxRIGHT, 6);
  middle->Add(page, 0, wxEXPAND);

  auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
  for (const auto& [label, hint] : kButtons) {
    auto* button = new wxButton(this, wxID_ANY, ToWx(main.Translate(label)));
    if (hint) button->SetToolTip(ToWx(main.Translate(hint)));
    buttonRow->Add(button, 0, wxRIGHT, 4);
    // The untranslated label is stored as the key, so Button() finds a button whatever the
    // interface language is.
    buttons_.emplace_back(label, button);
  }
  Button("&New")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnNewClick(); });
  Button("&Delete")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnDeleteClick(); });
  Button("&Edit")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnEditClick(); });
  Button("C&opy")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnCopyClick(); });
  Button("&Save")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnPostClick(); });
  Button("&Cancel")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnCancelClick(); });
  Button("E&xit")->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnEsciClick(); });
  // Until Prepare runs there is no page being edited to save or cancel; from then on UpdateButtons
  // sets the states.
  Button("&Save")->Disable();
  Button("&Cancel")->Disable();

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(types_, 0, wxALL | wxEXPAND, 6);
  sizer->Add(middle, 1, wxLEFT | wxRIGHT | wxEXPAND, 6);
  sizer->Add(buttonRow, 0, wxALL, 6);
  SetSizerAndFit(sizer);
  Centre();

  // Escape closes the dialog while Exit is offered; the close box likewise.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // The char hook sees the key before the focused control does. Without Skip, the dialog's
    // built-in Escape handling does not run, so SpdBtnEsciClick alone decides whether to close.
    if (event.GetKeyCode() == WXK_ESCAPE)
      SpdBtnEsciClick();
    else
      event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // Exit is disabled while a page is being edited, so the close box is refused then too. A close
    // that cannot be vetoed goes through.
    if (event.CanVeto() && !Button("E&xit")->IsEnabled()) {
      event.Veto();
      return;
    }
    event.Skip();
  });

  // The three choosers are plain function members that can be swapped after construction. Each
  // answers an empty string for no choice, and the callers treat that as nothing to do.
  ChoosePicture = [this]() {
    wxFileDialog dialog(this, wxEmptyString, wxEmptyString, wxEmptyString, "Bin files (*.bin)|*.bin;*.BIN",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? std::string(dialog.GetPath().utf8_str()) : std::string();
  };
  ChooseCharacter = [this](const std::string& fontName) {
    TDlgScegliCarattere chooser(this, main_);
    return chooser.Chiamante(fontName);
  };
  ChooseSourcePanel = [this](int plantCode, const std::string& physicalId) {
    TDlgChiediDispositivo chooser(this, main_);
    return chooser.Execute(plantCode, physicalId) == wxID_OK ? chooser.GetSelectedId() : std::string();
  };
}

TDlgMessages::~TDlgMessages() = default;

// Finds a button by its exact kButtons label, ampersand included. An unknown label gives null, and
// the callers here use the result without testing it, so a changed label must be changed at every
// call too.
wxButton* TDlgMessages::Button(const char* label) const {
  for (const auto& [name, button] : buttons_)
    if (name == label) return button;
  return nullptr;
}

// Starts each showing with a fresh TMessagesLogic, so no edit state carries over from an earlier
// one. The fonts are read before ImpostaTesti because FillPageList takes the description of a
// picture entry from fonts_.
void TDlgMessages::Prepare(int plantCode, const std::string& physicalId, bool editable) {
  logic_ = std::make_unique<TMessagesLogic>(main_, plantCode, physicalId, editable);
  fonts_ = FontChoices(main_);
  font_->Clear();
  for (const TFontChoice& font : fonts_) font_->Append(ToWx(font.Description));
  // The size choice grows to its longest description.
  font_->InvalidateBestSize();
  font_->SetMinSize(wxSize(std::max(240, font_->GetBestSize().GetWidth()), -1));
  Layout();
  Fit();
  // SetSelection sends no event in wxWidgets, so RdoGrpTipoClick does not run; the pages are
  // loaded by the next call.
  types_->SetSelection(0);
  ImpostaTesti();
  char trace[128];
  // snprintf cuts the text to the buffer, so a long font name shortens the trace instead of
  // overrunning it.
  std::snprintf(trace, sizeof trace, "**** FONT: code %d, name %s", logic_->FontIndex(),
                logic_->FontName().c_str());
  DebugOutput(trace);
  SetFormONBrowse();
  // Cleared last, so that Modified() tells only what the user did during this showing.
  logic_->ClearModified();
}

int TDlgMessages::ShowEditable(int plantCode, const std::string& physicalId) {
  Prepare(plantCode, physicalId, true);
  return ShowModal();
}

int TDlgMessages::ShowReadOnly(int plantCode, const std::string& physicalId) {
  Prepare(plantCode, physicalId, false);
  return ShowModal();
}

// Reloads the logic first, because the list text is decoded with the code page of the font read
// there. The page panel is not redrawn; Prepare does that through SetFormONBrowse.
void TDlgMessages::ImpostaTesti() {
  if (!logic_) return;
  logic_->ImpostaTesti();
  FillPageList();
}

// Rebuilds the list in the order of logic_->Pages(), so a list row and a page index are the same
// number. Empty lines are left out: page 2 with HELLO, an empty line and DOOR reads "2: HELLO /
// DOOR". Needs logic_ to be set.
void TDlgMessages::FillPageList() {
  pages_->Freeze();
  pages_->Clear();
  const int codePage = logic_->FontCodePage();
  for (const TMessagePage& page : logic_->Pages()) {
    std::string text = std::to_string(page.Page) + ": ";
    // A picture entry shows the description of its size in place of text; if fonts_ has no such
    // size, just the number remains.
    if (page.FontCode == kPictureSize) {
      for (const TFontChoice& font : fonts_)
        if (font.Code == kPictureSize) text += font.Description;
      pages_->Append(ToWx(text));
      continue;
    }
    std::string lines;
    for (const std::string& line : page.Lines) {
      if (line.empty()) continue;
      if (!lines.empty()) lines += " / ";
      lines += line;
    }
    pages_->Append(ToWx(text) + wxString::FromUTF8(DeviceTextToDisplayUtf8(lines, codePage)));
  }
  // With no pages Current() is -1 and nothing is selected.
  if (logic_->Current() >= 0) pages_->SetSelection(logic_->Current());
  pages_->Thaw();
}

// Shows the working copy while editing, otherwise the current page, otherwise blanks. The lines
// hold device code page bytes, so they are converted for display each time.
void TDlgMessages::ShowLines() {
  const TMessagePage* page = nullptr;
  if (logic_ && logic_->Editing())
    page = &logic_->EditedPage();
  else if (logic_ && logic_->Current() >= 0)
    page = &logic_->Pages()[static_cast<std::size_t>(logic_->Current())];
  const int codePage = logic_ ? logic_->FontCodePage() : kCodePageOem437;
  for (int i = 0; i < kMessageLines; ++i) {
    const std::string text = page ? page->Lines[static_cast<std::size_t>(i)] : std::string();
    // ChangeValue, unlike SetValue, sends no text event.
    Line(i)->ChangeValue(wxString::FromUTF8(DeviceTextToDisplayUtf8(text, codePage)));
  }
}

void TDlgMessages::ShowPage() {
  const TMessagePage* page = nullptr;
  if (logic_ && logic_->Editing())
    page = &logic_->EditedPage();
  else if (logic_ && logic_->Current() >= 0)
    page = &logic_->Pages()[static_cast<std::size_t>(logic_->Current())];
  // Cleared first, so a page whose size is not in fonts_ shows no size instead of the previous
  // page's.
  font_->SetSelection(wxNOT_FOUND);
  if (page) {
    for (std::size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i].Code == page->FontCode) font_->SetSelection(static_cast<int>(i));
  }
  preview_->SetBitmap(PreviewBitmap(page));
  ShowLines();
}

// Copies the answer of logic_->Controls() onto the widgets, so the enabling rules live in one
// place. It must run after each change of mode, page or size.
void TDlgMessages::UpdateButtons() {
  const TMessageControls c = logic_ ? logic_->Controls() : TMessageControls{};
  Button("&New")->Enable(c.New);
  Button("&Delete")->Enable(c.Delete);
  Button("&Edit")->Enable(c.Edit);
  Button("C&opy")->Enable(c.Copy);
  Button("&Save")->Enable(c.Save);
  Button("&Cancel")->Enable(c.Cancel);
  Button("E&xit")->Enable(c.Exit);
  types_->Enable(c.Types);
  // Pages stands for the page panel, so the list is enabled exactly when the panel is not; the
  // selection cannot move during an edit.
  pages_->Enable(!c.Pages);
  font_->Enable(c.Pages && c.FontChoice);
  for (int i = 0; i < kMessageLines; ++i) {
    const auto index = static_cast<std::size_t>(i);
    Line(i)->Enable(c.Pages && c.LineEnabled[index]);
    Line(i)->SetMaxLength(static_cast<unsigned long>(c.LineLength[index]));
  }
}

// Sets no mode itself: the logic already knows whether it is editing, and this redraws the page
// and the controls to match, as SetFormONEdit does.
void TDlgMessages::SetFormONBrowse() {
  ShowPage();
  UpdateButtons();
}

void TDlgMessages::SetFormONEdit() {
  ShowPage();
  UpdateButtons();
}

void TDlgMessages::RdoGrpTipoClick() {
  if (!logic_) return;
  pages_->Freeze();
  // The third button has index 2 and gives occasion 3, BUSY.
  logic_->SetOccasion(types_->GetSelection() + 1);
  FillPageList();
  pages_->Thaw();
  SetFormONBrowse();
}

void TDlgMessages::DBLkpFontCloseUp() {
  if (!logic_ || !logic_->Editing()) return;
  const int index = font_->GetSelection();
  if (index < 0 || index >= static_cast<int>(fonts_.size())) return;
  const int code = fonts_[static_cast<std::size_t>(index)].Code;
  if (logic_->ChooseFont(code) && code == kPictureSize) LoadPicture();
  // Runs after a refused size as well, because the choice already shows the user's pick and must
  // go back to the size the page really has.
  SetFormONEdit();
}

void TDlgMessages::LoadPicture() {
  const std::string path = ChoosePicture ? ChoosePicture() : std::string();
  // No file chosen: the page keeps the picture bytes it had.
  if (path.empty()) return;
  std::string bytes, error;
  if (!LoadPictureFile(path, bytes, error)) {
    ShowMessage(error);
    return;
  }
  logic_->SetPicture(bytes);
  ShowPage();
}

void TDlgMessages::SpdBtnNewClick() {
  if (logic_ && logic_->New()) SetFormONEdit();
}

void TDlgMessages::SpdBtnEditClick() {
  if (!logic_ || !logic_->Edit()) return;
  // Editing a picture page asks for a file at once; giving none keeps the stored drawing.
  if (logic_->EditedPage().FontCode == kPictureSize) LoadPicture();
  SetFormONEdit();
}

void TDlgMessages::SpdBtnDeleteClick() {
  if (!logic_ || !logic_->Delete()) return;
  FillPageList();
  SetFormONBrowse();
}

void TDlgMessages::SpdBtnPostClick() {
  // When Save fails the logic is still editing, so returning here leaves the typed page on screen
  // for another try.
  if (!logic_ || !logic_->Save()) return;
  FillPageList();
  SetFormONBrowse();
}

void TDlgMessages::SpdBtnCancelClick() {
  if (!logic_ || !logic_->Cancel()) return;
  // The list is not refilled, since the edit worked on a copy and the loaded pages did not change.
  SetFormONBrowse();
}

void TDlgMessages::SpdBtnCopyClick() {
  if (!logic_ || !logic_->Controls().Copy) return;
  std::string source;
  try {
    source = ChooseSourcePanel ? ChooseSourcePanel(logic_->PlantCode(), logic_->PhysicalId()) : std::string();
  } catch (const std::exception&) {
    // A chooser that fails counts as no panel chosen, so nothing is copied.
    source.clear();
  }
  if (!source.empty()) CopyMessages(source);
}

void TDlgMessages::CopyMessages(const std::string& sourceId) {
  if (!logic_) return;
  pages_->Freeze();
  logic_->CopyMessages(sourceId);
  FillPageList();
  pages_->Thaw();
  SetFormONBrowse();
}

void TDlgMessages::SpdBtnEsciClick() {
  // Escape reaches this method without the button, so the button's state has to be tested here.
  if (!Button("E&xit")->IsEnabled()) return;
  if (IsModal())
    EndModal(wxID_OK);
  else
    Hide();
}

void TDlgMessages::LineMouseDown(int line) {
  if (!logic_ || !logic_->Editing() || !ChooseCharacter) return;
  const std::string character = ChooseCharacter(logic_->FontName());
  // An empty character, the answer for no choice, is ignored by the logic.
  logic_->AppendCharacter(line, character);
  ShowLines();
}

// Applies each key to the edited page and then redraws the lines from it, so the control never
// edits its own text. A key that is not skipped is swallowed, which makes the lines read-only
// outside an edit.
void TDlgMessages::LineChar(int line, wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE) {
    SpdBtnEsciClick();
    return;
  }
  if (!logic_ || !logic_->Editing()) return;
  switch (key) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_HOME:
    case WXK_END:
    case WXK_TAB:
    case WXK_UP:
    case WXK_DOWN:
      // Caret and focus keys change no text, so the control handles them itself.
      event.Skip();
      return;
    default:
      break;
  }
  wxTextCtrl* edit = Line(line);
  std::size_t position = static_cast<std::size_t>(std::max(0L, edit->GetInsertionPoint()));
  if (key == WXK_BACK) {
    // Backspace removes the character before the caret: in ABCD with the caret at 3, index 2 goes,
    // leaving ABD with the caret at 2.
    if (position > 0) logic_->EraseText(line, --position, 1);
  } else if (key == WXK_DELETE) {
    logic_->EraseText(line, position, 1);
  } else {
    const wxChar character = event.GetUnicodeKey();
    // Drops keys without a character, control codes below 32, and combinations with Ctrl or Alt.
    if (character == WXK_NONE || character < 32 || event.ControlDown() || event.AltDown()) return;
    position = logic_->TypeKey(line, position, FromWx(wxString(character)));
  }
  ShowLines();
  // Must follow ShowLines, because replacing the text of the control loses the caret position.
  edit->SetInsertionPoint(static_cast<long>(position));
}

}  // namespace velmar
