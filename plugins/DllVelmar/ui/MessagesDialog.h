// The display messages editor's window "Messages": the occasions, the list
// of the occasion's pages, the page panel (character size, picture preview,
// four lines in the panel's device font) and the buttons. It holds widgets
// and asks TMessagesLogic for everything it decides.
#pragma once
#include <wx/dialog.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugins/DllVelmar/ui/MessagesLogic.h"

class wxButton;
class wxChoice;
class wxListBox;
class wxRadioBox;
class wxStaticBitmap;
class wxTextCtrl;
class wxKeyEvent;
class TMainInterface;

namespace velmar {

class TDlgMessages : public wxDialog {
 public:
  TDlgMessages(wxWindow* parent, TMainInterface& main);
  ~TDlgMessages() override;

  // Store the panel, set the editable flag and show the dialog modally;
  // answer the modal result. Modified() is read afterwards.
  int ShowEditable(int plantCode, const std::string& physicalId);
  int ShowReadOnly(int plantCode, const std::string& physicalId);
  bool Modified() const { return logic_ && logic_->Modified(); }

  // What a showing does first: reads the pages and the panel's font, browse
  // mode, modified cleared.
  void Prepare(int plantCode, const std::string& physicalId, bool editable);

  // The controls by mode (browse: the list; edit: the page panel).
  void SetFormONBrowse();
  void SetFormONEdit();
  // Reads the occasion's pages and the panel's font again.
  void ImpostaTesti();
  // Copies the current occasion's pages of panel `sourceId`.
  void CopyMessages(const std::string& sourceId);

  // The handlers.
  void RdoGrpTipoClick();
  void DBLkpFontCloseUp();
  void SpdBtnNewClick();
  void SpdBtnEditClick();
  void SpdBtnDeleteClick();
  void SpdBtnPostClick();
  void SpdBtnCancelClick();
  void SpdBtnCopyClick();
  void SpdBtnEsciClick();
  // A right click on line `line`: a character from the font's table.
  void LineMouseDown(int line);
  // A key typed into line `line`.
  void LineChar(int line, wxKeyEvent& event);

  // Choosers, replaceable by tests: a picture file path ("" for none), a
  // character of the device font `fontName` ("" for none), and a source
  // panel of the plant ("" for none).
  std::function<std::string()> ChoosePicture;
  std::function<std::string(const std::string& fontName)> ChooseCharacter;
  std::function<std::string(int plantCode, const std::string& physicalId)> ChooseSourcePanel;

  TMessagesLogic* Logic() const { return logic_.get(); }
  wxRadioBox* RdoGrpTipo() const { return types_; }
  wxListBox* PageList() const { return pages_; }
  wxChoice* DBLkpFont() const { return font_; }
  wxTextCtrl* Line(int index) const { return lines_[static_cast<std::size_t>(index)]; }
  wxStaticBitmap* Img() const { return preview_; }
  wxButton* Button(const char* label) const;

 private:
  void ShowPage();
  void ShowLines();
  void FillPageList();
  void UpdateButtons();
  void LoadPicture();

  TMainInterface& main_;
  std::unique_ptr<TMessagesLogic> logic_;
  std::vector<TFontChoice> fonts_;
  wxRadioBox* types_ = nullptr;
  wxListBox* pages_ = nullptr;
  wxChoice* font_ = nullptr;
  wxStaticBitmap* preview_ = nullptr;
  std::array<wxTextCtrl*, kMessageLines> lines_{};
  std::vector<std::pair<std::string, wxButton*>> buttons_;
};

}  // namespace velmar
