// What the display messages editor decides, without a window: the pages of
// one panel and occasion in Testi, the panel's device font, the modes and
// the enabled controls of the dialog, New, Edit, Delete, Save, Cancel and
// Copy, the character sizes of a page, typed keys in the device code page,
// and the picture preview. Every value reaches SQL as a bound parameter.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TMainInterface;

namespace velmar {

// Occasions (Testi.TstTipo 1 to 6) and their captions, untranslated.
constexpr int kOccasionCount = 6;
constexpr int kStarKeyOccasion = 6;
extern const char* const kOccasionCaptions[kOccasionCount];

// Character sizes of a page (Testi.FntCodice).
constexpr int kPictureSize = 0;
constexpr int kLines4Size = 1;
constexpr int kLines2Size = 2;
constexpr int kLine1Size = 4;
constexpr int kMessageLines = 4;

// Page states (Testi.TstStato).
constexpr const char* kPageNew = "I";
constexpr const char* kPageChanged = "M";
constexpr const char* kPageDeleted = "C";  // the deletion marker, page -1

// The picture preview and the largest picture file accepted. A picture is
// byte 1 its width w, byte 2 unused, then one byte per column of 8 pixels
// (bit 0 on top), w columns per band of 8 rows.
constexpr int kPreviewWidth = 122;
constexpr int kPreviewHeight = 32;
constexpr std::size_t kMaxPictureBytes = 64 * 1024;

// One page of Testi.
struct TMessagePage {
  std::int64_t RowId = 0;  // the stored row; 0 while a new page is not saved
  int Page = 0;            // TstPagina, from 1
  int FontCode = kLines4Size;
  std::array<std::string, kMessageLines> Lines;  // device code page bytes
  std::string State;
  std::string Picture;  // TstImmagine
};

// The preview of a page: grey when the page is no picture or has none,
// else green with the picture's set bits black, clipped to 122 x 32.
struct TPicturePreview {
  bool IsPicture = false;           // green background (else grey)
  std::vector<std::uint8_t> Black;  // kPreviewWidth * kPreviewHeight, row by row
  bool At(int x, int y) const { return Black[static_cast<std::size_t>(y * kPreviewWidth + x)] != 0; }
};
TPicturePreview RenderPreview(const TMessagePage& page);

// Reads a picture file whole into `bytes`. False with `error` set (and
// `bytes` untouched) when it cannot be read, is empty or is larger than
// kMaxPictureBytes.
bool LoadPictureFile(const std::string& path, std::string& bytes, std::string& error);

// Renumbers the pages of one panel and occasion: operation 'I' (a page comes
// after page `page`) moves every page above `page` up by one, unless `page`
// equals the count of the occasion's rows (markers included); 'D' (page
// `page` was deleted) moves every page from `page` + 1 on down by one when
// page `page` + 1 exists. Any other operation does nothing.
void RenumberPages(TMainInterface& main, int plantCode, const std::string& physicalId, int page, int occasion,
                   char operation);

// Deletes the page stored as `rowId` and, unless its state was "V", makes sure
// the occasion has one deletion marker (page -1, state "C").
void DeleteMessage(TMainInterface& main, int plantCode, const std::string& physicalId, int occasion,
                   std::int64_t rowId);

// The panel's device font index (0 Ostrel437, 1 Ostrel866, 2 Ostrel850)
// from its Velmar row's "Software" text; the user-name font's index when the
// text is empty; 2 when the row cannot be read or has no known text.
int PanelFontIndex(TMainInterface& main, int plantCode, const std::string& physicalId);

// The plant's other door panels (state not "C", not `ownId`), each
// identifier and description once, in the order the database gives.
struct TPanelChoice {
  std::string PhysicalId;
  std::string Description;
};
std::vector<TPanelChoice> OtherPanels(TMainInterface& main, int plantCode, const std::string& ownId);

// The character sizes of Fonts (code and description), by code.
struct TFontChoice {
  int Code;
  std::string Description;
};
std::vector<TFontChoice> FontChoices(TMainInterface& main);

// The character of the chooser's cell at `column`, `row` (0 to 15 each).
inline char CharacterAt(int column, int row) { return static_cast<char>(16 * row + column); }

// What the dialog offers in its present mode.
struct TMessageControls {
  bool New = false, Delete = false, Edit = false, Copy = false, Save = false, Cancel = false, Exit = false,
       Types = false, Pages = false;
  bool FontChoice = false;
  std::array<bool, kMessageLines> LineEnabled{};
  std::array<int, kMessageLines> LineLength{};
};

class TMessagesLogic {
 public:
  TMessagesLogic(TMainInterface& main, int plantCode, std::string physicalId, bool editable);

  int PlantCode() const { return plantCode_; }
  const std::string& PhysicalId() const { return physicalId_; }
  bool Editable() const { return editable_; }
  bool Modified() const { return modified_; }
  void ClearModified() { modified_ = false; }

  // Reads the occasion's pages (markers never) and the panel's font; the
  // current page becomes the first one at or after the current position.
  void ImpostaTesti();
  int FontIndex() const { return fontIndex_; }
  std::string FontName() const;
  int FontCodePage() const;

  // The occasion, 1 to 6. SetOccasion reads its pages and goes to browse mode
  // (only in browse mode).
  int Occasion() const { return occasion_; }
  bool SetOccasion(int occasion);

  const std::vector<TMessagePage>& Pages() const { return pages_; }
  // The index of the current page in Pages(); -1 when there is none.
  int Current() const { return current_; }
  void SetCurrent(int index);

  // Browse mode, or a page being inserted or changed.
  bool Editing() const { return editing_; }
  bool Inserting() const { return editing_ && page_.RowId == 0; }
  // The page being edited (valid while Editing()).
  const TMessagePage& EditedPage() const { return page_; }
  // The controls' states (SetFormONBrowse / SetFormONEdit).
  TMessageControls Controls() const;

  // The buttons; each does nothing and answers false unless its button is
  // enabled. Delete asks first ("Delete Record?", Yes and No).
  bool New();
  bool Edit();
  bool Delete();
  bool Save();
  bool Cancel();

  // The size chosen in the font box of the edited page. Answers false with
  // "Chosen font isn't managed" for a code other than 0, 1, 2, 4. Size 0
  // keeps the lines: the caller then offers the picture chooser.
  bool ChooseFont(int fontCode);
  // The picture of the edited page.
  void SetPicture(const std::string& bytes);
  // A key typed at byte `position` of line `line` (0 to 3) of the edited page,
  // as a text in the window code page: converted to the device code page, its
  // first byte inserted when the line is enabled and not full. Answers the new
  // caret position.
  std::size_t TypeKey(int line, std::size_t position, const std::string& windowText);
  // Appends a character chosen in the font's table (nothing for "" or the
  // character 0, which a stored line cannot hold).
  void AppendCharacter(int line, const std::string& character);
  // Replaces a line's text of the edited page, cut to the line's length.
  void SetLineText(int line, const std::string& deviceText);
  // Removes `count` bytes at `position` of a line of the edited page.
  void EraseText(int line, std::size_t position, std::size_t count);

  // Copies the pages of the current occasion of panel `sourceId` after the
  // current page, in the order the database gives them. Answers false when
  // nothing was copied; a failure stops the copy, the pages copied so far
  // stay. Then reads the pages again.
  bool CopyMessages(const std::string& sourceId);

 private:
  void LoadPages(std::int64_t keepRow);
  void FitLines();

  TMainInterface& main_;
  int plantCode_;
  std::string physicalId_;
  bool editable_;
  bool modified_ = false;
  int fontIndex_ = 2;
  int occasion_ = 1;
  std::vector<TMessagePage> pages_;
  int current_ = -1;
  bool editing_ = false;
  TMessagePage page_;
};

}  // namespace velmar
