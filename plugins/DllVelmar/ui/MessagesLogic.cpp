// The display messages editor's decisions over Testi, Velmar and Dispositivi
// (see MessagesLogic.h).
#include "plugins/DllVelmar/ui/MessagesLogic.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "platform/CodePages.h"
#include "platform/MessageBox.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/frame/PlantDatabase.h"

namespace velmar {

// Loads, edits and stores the message pages of one panel, one occasion at a time, in the table
// Testi. pages_ holds the rows read and current_ the selected index. New and Edit place a working
// copy in page_ and set editing_; the typing methods change just that copy, Save writes it and
// Cancel drops it. RenumberPages makes or closes room in the page numbers when a page is inserted
// or deleted, within the same transaction. ImpostaTesti has to run once before the pages and the
// font index are of use. The captions stand in occasion order, occasion 1 first.
const char* const kOccasionCaptions[kOccasionCount] = {"INFORMATION", "DOOR OPEN",   "BUSY",
                                                       "P KEY",       "AUX COMMAND", "* KEY"};

namespace {

// Binds the keys of one panel and occasion (:plant, :device, :occasion).
void BindOccasion(TQuery& query, int plantCode, const std::string& physicalId, int occasion) {
  query.ParamByName("plant").SetAsInteger(plantCode);
  query.ParamByName("device").SetAsString(physicalId);
  query.ParamByName("occasion").SetAsInteger(occasion);
}

// Starts with a space so that it can be appended to a statement, and needs the three parameters
// that BindOccasion sets. It does not filter on TstStato, so rows with state C match unless the
// caller excludes them.
constexpr const char* kOccasionWhere =
    " WHERE ImpCodice = :plant AND DspNeuronId = :device AND TstTipo = :occasion";

// Reports a database failure as the host reports a table it cannot open.
void ReportFailure(TMainInterface& main, const std::string& sql) {
  ShowMessage(main.Translate("Cannot open the table") + " " + sql);
}

// The sizes the editor can handle. The Fonts table may list others, which ChooseFont refuses
// through this test.
bool ValidSize(int fontCode) {
  return fontCode == kPictureSize || fontCode == kLines4Size || fontCode == kLines2Size ||
         fontCode == kLine1Size;
}

// Lines a size enables: four, two, one; none for a picture.
int LinesOfSize(int fontCode) {
  switch (fontCode) {
    case kLines4Size:
      return 4;
    case kLines2Size:
      return 2;
    case kLine1Size:
      return 1;
    default:
      return 0;
  }
}

// Stores a new page (RowId 0) and answers its row id.
std::int64_t InsertPage(TMainInterface& main, int plantCode, const std::string& physicalId, int occasion,
                        const TMessagePage& page) {
  TQuery insert;
  AttachToPlantDatabase(
      insert, main,
      "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, FntCodice, TstMessaggioLinea1, "
      "TstMessaggioLinea2, TstMessaggioLinea3, TstMessaggioLinea4, TstStato, TstImmagine) VALUES "
      "(:plant, :device, :occasion, :page, :size, :l1, :l2, :l3, :l4, :state, :picture)");
  BindOccasion(insert, plantCode, physicalId, occasion);
  insert.ParamByName("page").SetAsInteger(page.Page);
  insert.ParamByName("size").SetAsInteger(page.FontCode);
  // The parameters l1 to l4 are named from 1 while Lines counts from 0.
  for (int i = 0; i < kMessageLines; ++i)
    insert.ParamByName("l" + std::to_string(i + 1)).SetAsString(page.Lines[static_cast<std::size_t>(i)]);
  insert.ParamByName("state").SetAsString(page.State);
  // A page without picture bytes gets a cleared parameter instead of an empty blob; Save does the
  // same.
  if (page.Picture.empty())
    insert.ParamByName("picture").Clear();
  else
    insert.ParamByName("picture").SetAsBlob(page.Picture);
  insert.ExecSQL();
  TQuery last;
  // SQLite answers this for the latest insert on the connection, so no other insert may come
  // between the two statements.
  AttachToPlantDatabase(last, main, "SELECT last_insert_rowid()");
  last.Open();
  const std::int64_t row = last.Fields(0).AsInteger();
  last.Close();
  return row;
}

}  // namespace

// Decodes the picture bytes into one cell per pixel. The first byte is the width; the column bytes
// fill bands eight pixels high, left to right and then downwards. With width 8, j = 13 gives
// column 10, which is x 2 in band 1, so bytes[12] covers rows 8 to 15 there.
TPicturePreview RenderPreview(const TMessagePage& page) {
  TPicturePreview preview;
  preview.Black.assign(static_cast<std::size_t>(kPreviewWidth * kPreviewHeight), 0);
  // A picture page without bytes is not treated as a picture, which also makes reading bytes[0]
  // below valid.
  preview.IsPicture = page.FontCode == kPictureSize && !page.Picture.empty();
  if (!preview.IsPicture) return preview;
  const std::string& bytes = page.Picture;
  // The cast keeps widths above 127 positive where char is signed: 0xC8 is 200, not -56.
  const int width = static_cast<unsigned char>(bytes[0]);
  if (width == 0) return preview;  // no drawing defined: the background only
  // Bytes 3 up to, not including, the last (counting from 1) are the columns.
  for (std::size_t j = 3; j < bytes.size(); ++j) {
    const std::size_t column = j - 3;
    const std::size_t x = column % static_cast<std::size_t>(width);
    const std::size_t band = column / static_cast<std::size_t>(width);
    // Bands only grow with j, so the first one below the preview ends the loop. A column too far
    // right is merely skipped, because later bytes may start a new band.
    if (band * 8 >= static_cast<std::size_t>(kPreviewHeight)) break;
    if (x >= static_cast<std::size_t>(kPreviewWidth)) continue;
    const auto value = static_cast<unsigned char>(bytes[j - 1]);
    for (int k = 0; k < 8; ++k) {
      // Bit 0 is the top row of the band: the value 0x81 blackens its rows 0 and 7.
      if (value & (1u << k)) preview.Black[(band * 8 + static_cast<std::size_t>(k)) * kPreviewWidth + x] = 1;
    }
  }
  return preview;
}

// Reads the whole file into a local string and hands it over only at the end, so on failure bytes
// is unchanged and error holds the reason. An empty file and one above kMaxPictureBytes both count
// as failures.
bool LoadPictureFile(const std::string& path, std::string& bytes, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "Cannot read " + path;
    return false;
  }
  std::string data;
  char buffer[4096];
  // The last, short block makes read fail but still leaves a count, so gcount has to be tested
  // too: a file of 5000 bytes comes as 4096 and then 904.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    data.append(buffer, static_cast<std::size_t>(file.gcount()));
    // Tested after each block, so an oversized file is given up early and not read to its end.
    if (data.size() > kMaxPictureBytes) {
      error = path + " is larger than " + std::to_string(kMaxPictureBytes) + " bytes";
      return false;
    }
  }
  if (file.bad()) {
    error = "Cannot read " + path;
    return false;
  }
  if (data.empty()) {
    error = path + " is empty";
    return false;
  }
  bytes = std::move(data);
  return true;
}

// With I, makes room after page `page`: for pages 1, 2, 3 and page 1, 2 and 3 become 3 and 4,
// leaving 2 free. With D, closes the gap left by page `page`: after 2 is deleted from 1 to 4, 3
// and 4 become 2 and 3. Other operations do nothing. It opens no transaction; the callers in this
// class wrap it in one together with the insert or delete.
void RenumberPages(TMainInterface& main, int plantCode, const std::string& physicalId, int page, int occasion,
                   char operation) {
  if (operation != 'I' && operation != 'D') return;
  TQuery count;
  AttachToPlantDatabase(count, main,
                        operation == 'I' ? std::string("SELECT COUNT(*) FROM Testi") + kOccasionWhere
                                         : std::string("SELECT COUNT(*) FROM Testi") + kOccasionWhere +
                                               " AND TstPagina = :next");
  BindOccasion(count, plantCode, physicalId, occasion);
  if (operation == 'D') count.ParamByName("next").SetAsInteger(page + 1);
  count.Open();
  const int rows = count.Fields(0).AsInteger();
  count.Close();
  // As many rows as the page number means that the page is the last one and nothing has to move.
  if (operation == 'I' && rows == page) return;
  // No row with the next number means that there is no gap to close.
  if (operation == 'D' && rows == 0) return;
  TQuery shift;
  AttachToPlantDatabase(shift, main,
                        operation == 'I' ? std::string("UPDATE Testi SET TstPagina = TstPagina + 1") +
                                               kOccasionWhere + " AND TstPagina > :page"
                                         : std::string("UPDATE Testi SET TstPagina = TstPagina - 1") +
                                               kOccasionWhere + " AND TstPagina > :page");
  BindOccasion(shift, plantCode, physicalId, occasion);
  shift.ParamByName("page").SetAsInteger(page);
  shift.ExecSQL();
}

// Removes the row and, unless its state was V, makes sure the occasion has one marker row with
// page -1 and state C. LoadPages and CopyMessages leave out state C, so the marker does not show
// as a page. A row that is already gone is ignored.
void DeleteMessage(TMainInterface& main, int plantCode, const std::string& physicalId, int occasion,
                   std::int64_t rowId) {
  TQuery state;
  AttachToPlantDatabase(state, main, "SELECT TstStato FROM Testi WHERE rowid = :row");
  state.ParamByName("row").SetAsInteger(rowId);
  // The state has to be read before the delete, since it decides below whether a marker is needed.
  state.Open();
  const bool found = !state.IsEmpty();
  const std::string noted = found ? state.Fields(0).AsString() : std::string();
  state.Close();
  if (!found) return;
  TQuery remove;
  AttachToPlantDatabase(remove, main, "DELETE FROM Testi WHERE rowid = :row");
  remove.ParamByName("row").SetAsInteger(rowId);
  remove.ExecSQL();
  if (noted == "V") return;
  TQuery marker;
  AttachToPlantDatabase(marker, main,
                        std::string("SELECT COUNT(*) FROM Testi") + kOccasionWhere + " AND TstPagina = -1");
  BindOccasion(marker, plantCode, physicalId, occasion);
  marker.Open();
  const bool marked = marker.Fields(0).AsInteger() > 0;
  marker.Close();
  // One marker per panel and occasion is enough, however many pages are deleted.
  if (marked) return;
  TQuery insert;
  AttachToPlantDatabase(insert, main,
                        "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, TstStato) "
                        "VALUES (:plant, :device, :occasion, -1, 'C')");
  BindOccasion(insert, plantCode, physicalId, occasion);
  insert.ExecSQL();
}

// Picks the font index from the panel's Software text. The tests run in order and a later match
// replaces an earlier one, so QUL74 wins over the other two. An empty text falls back to the
// user's font name; a panel not found, an unknown text or a database error gives 2.
int PanelFontIndex(TMainInterface& main, int plantCode, const std::string& physicalId) {
  TQuery query;
  int index = 2;
  try {
    AttachToPlantDatabase(query, main,
                          "SELECT Software FROM Velmar WHERE ImpCodice = :plant AND DspNeuronId = :device");
    query.ParamByName("plant").SetAsInteger(plantCode);
    query.ParamByName("device").SetAsString(physicalId);
    query.Open();
    if (!query.IsEmpty()) {
      const std::string software = query.Fields(0).AsString();
      if (software.find("QUL7T") != std::string::npos) index = 1;
      if (software.find("QUL7K") != std::string::npos) index = 2;
      if (software.find("QUL74") != std::string::npos) index = 0;
      if (software.empty()) {
        const std::string font = main.GetUserNameFont();
        for (int i = 0; i < kDeviceFontCount; ++i)
          if (DeviceFontName(i) == font) index = i;
      }
    }
    query.Close();
  } catch (const EDatabaseError&) {
    ReportFailure(main, query.SQL());
    return 2;
  }
  return index;
}

// Lists the plant's other panels of program Velmar as copy sources, leaving out the panel itself
// and those with state C. COALESCE turns a null into an empty string, because a comparison with
// null would drop the row.
std::vector<TPanelChoice> OtherPanels(TMainInterface& main, int plantCode, const std::string& ownId) {
  std::vector<TPanelChoice> panels;
  TQuery query;
  try {
    AttachToPlantDatabase(
        query, main,
        "SELECT DISTINCT DspNeuronId, DspDescrizione FROM Dispositivi WHERE ImpCodice = :plant "
        "AND COALESCE(DspStato, '') <> 'C' AND COALESCE(DspNeuronId, '') <> :own "
        "AND DspProgramId = 'Velmar'");
    query.ParamByName("plant").SetAsInteger(plantCode);
    query.ParamByName("own").SetAsString(ownId);
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
      panels.push_back({query.Fields(0).AsString(), query.Fields(1).AsString()});
    query.Close();
  } catch (const EDatabaseError&) {
    // The entries read so far stay.
  }
  return panels;
}

std::vector<TFontChoice> FontChoices(TMainInterface& main) {
  std::vector<TFontChoice> fonts;
  TQuery query;
  try {
    AttachToPlantDatabase(query, main, "SELECT FntCodice, FntDescrizione FROM Fonts ORDER BY FntCodice");
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
      fonts.push_back({query.Fields(0).AsInteger(), query.Fields(1).AsString()});
    query.Close();
  } catch (const EDatabaseError&) {
    // Unlike OtherPanels, a failure here is shown to the user; the sizes read before it are still
    // returned.
    ReportFailure(main, query.SQL());
  }
  return fonts;
}

// Only stores the keys. Nothing is read until ImpostaTesti or SetOccasion is called.
TMessagesLogic::TMessagesLogic(TMainInterface& main, int plantCode, std::string physicalId, bool editable)
    : main_(main), plantCode_(plantCode), physicalId_(std::move(physicalId)), editable_(editable) {}

std::string TMessagesLogic::FontName() const { return DeviceFontName(fontIndex_); }

// The leading :: is needed: without it the name would find this member, which takes no argument,
// and the call would not compile.
int TMessagesLogic::FontCodePage() const { return ::FontCodePage(FontName()); }

// Remembers the selected page by row id and not by index, so the selection survives a renumbering.
// The font is read again each time because it depends on the panel's stored data.
void TMessagesLogic::ImpostaTesti() {
  const std::int64_t keep = current_ >= 0 && current_ < static_cast<int>(pages_.size())
                                ? pages_[static_cast<std::size_t>(current_)].RowId
                                : 0;
  LoadPages(keep);
  fontIndex_ = PanelFontIndex(main_, plantCode_, physicalId_);
}

// Replaces pages_ with the stored rows of the occasion and selects the one with row id keepRow.
// Passing 0 asks for no particular row. After a failure the pages read before it remain and the
// selection is still brought into range.
void TMessagesLogic::LoadPages(std::int64_t keepRow) {
  const int previous = current_;
  pages_.clear();
  TQuery query;
  try {
    AttachToPlantDatabase(
        query, main_,
        std::string("SELECT rowid, TstPagina, FntCodice, TstMessaggioLinea1, TstMessaggioLinea2, "
                    "TstMessaggioLinea3, TstMessaggioLinea4, TstStato, TstImmagine FROM Testi") +
            kOccasionWhere + " AND COALESCE(TstStato, '') <> 'C' ORDER BY TstPagina, rowid");
    BindOccasion(query, plantCode_, physicalId_, occasion_);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      TMessagePage page;
      page.RowId = query.Fields(0).AsInteger();
      page.Page = query.Fields(1).AsInteger();
      page.FontCode = query.Fields(2).AsInteger();
      for (int i = 0; i < kMessageLines; ++i)
        page.Lines[static_cast<std::size_t>(i)] = query.Fields(3 + i).AsString();
      page.State = query.Fields(7).AsString();
      page.Picture = query.Fields(8).AsString();
      pages_.push_back(std::move(page));
    }
    query.Close();
  } catch (const EDatabaseError&) {
    ReportFailure(main_, query.SQL());
  }
  current_ = -1;
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (keepRow != 0 && pages_[i].RowId == keepRow) current_ = static_cast<int>(i);
  if (current_ < 0 && !pages_.empty())
    current_ = std::clamp(previous, 0, static_cast<int>(pages_.size()) - 1);
}

bool TMessagesLogic::SetOccasion(int occasion) {
  if (editing_ || occasion < 1 || occasion > kOccasionCount) return false;
  occasion_ = occasion;
  // pages_ still holds the old occasion here. Its first row id is not found among the new
  // occasion's rows, so LoadPages falls back to index 0, the first page.
  current_ = 0;
  ImpostaTesti();
  return true;
}

void TMessagesLogic::SetCurrent(int index) {
  // The selection is fixed during an edit, and an index outside pages_ is ignored so that current_
  // can be used to index it.
  if (editing_ || index < 0 || index >= static_cast<int>(pages_.size())) return;
  current_ = index;
}

// Works out what the user may do from the mode, the editable flag, the occasion and the page size.
// The methods below also test it, so a call that does not come from an enabled button is refused
// too.
TMessageControls TMessagesLogic::Controls() const {
  TMessageControls controls;
  if (!editing_) {
    controls.New = controls.Copy = editable_;
    controls.Delete = controls.Edit = editable_ && !pages_.empty();
    controls.Exit = controls.Types = true;
    return controls;
  }
  controls.Save = controls.Cancel = controls.Pages = true;
  // The star key's occasion has one fixed size, so its lines follow kLine1Size and the size choice
  // is off.
  const int size = occasion_ == kStarKeyOccasion ? kLine1Size : page_.FontCode;
  controls.FontChoice = occasion_ != kStarKeyOccasion;
  const int lines = LinesOfSize(size);
  for (int i = 0; i < kMessageLines; ++i) {
    controls.LineEnabled[static_cast<std::size_t>(i)] = i < lines;
    controls.LineLength[static_cast<std::size_t>(i)] =
        i < lines ? main_.GetFontLineLength(static_cast<std::uint8_t>(size)) : 0;
  }
  return controls;
}

// The star key's page has one line of the largest size; cut what the page
// held to it.
void TMessagesLogic::FitLines() {
  const int lines = LinesOfSize(page_.FontCode);
  // A negative length becomes 0 before the cast, which would otherwise turn it into a huge limit
  // and cut nothing.
  const auto length = static_cast<std::size_t>(
      std::max(0, main_.GetFontLineLength(static_cast<std::uint8_t>(page_.FontCode))));
  for (int i = 0; i < kMessageLines; ++i) {
    std::string& line = page_.Lines[static_cast<std::size_t>(i)];
    if (i < lines) {
      if (line.size() > length) line.resize(length);
    } else {
      line.clear();
    }
  }
}

// Prepares a blank page numbered after the current one, or 1 when there is none. Nothing is
// written and no other page moves until Save, so pages_ and the database stay as they are if the
// user cancels.
bool TMessagesLogic::New() {
  if (!Controls().New) return false;
  const int after = current_ >= 0 ? pages_[static_cast<std::size_t>(current_)].Page : 0;
  page_ = TMessagePage{};
  page_.Page = after + 1;
  page_.FontCode = kLines4Size;
  page_.State = kPageNew;
  if (occasion_ == kStarKeyOccasion) page_.FontCode = kLine1Size;
  editing_ = true;
  modified_ = true;
  return true;
}

bool TMessagesLogic::Edit() {
  if (!Controls().Edit || current_ < 0) return false;
  // The edit works on a copy, so that Cancel can drop it without reading the database again.
  page_ = pages_[static_cast<std::size_t>(current_)];
  page_.State = kPageChanged;
  // A star key page stored with another size is brought to the single line before editing,
  // matching what Controls allows.
  if (occasion_ == kStarKeyOccasion && page_.FontCode != kLine1Size) {
    page_.FontCode = kLine1Size;
    FitLines();
  }
  editing_ = true;
  return true;
}

// Asks first, then deletes the row and closes the gap in the numbers under one commit, so the
// stored pages do not keep a hole.
bool TMessagesLogic::Delete() {
  if (!Controls().Delete || current_ < 0) return false;
  if (ShowMessage(main_.Translate("Delete Record?"), {}, MsgIcon::Question, MsgButtons::YesNo) != mrYes)
    return false;
  const TMessagePage page = pages_[static_cast<std::size_t>(current_)];
  try {
    TTransaction transaction(PlantDatabase(main_));
    DeleteMessage(main_, plantCode_, physicalId_, occasion_, page.RowId);
    RenumberPages(main_, plantCode_, physicalId_, page.Page, occasion_, 'D');
    transaction.Commit();
  } catch (const EDatabaseError& error) {
    ShowMessage(error.what());
    // The stored rows are read again after the failure, so the list held here matches the
    // database.
    LoadPages(0);
    return false;
  }
  // The deleted row id is no longer found, so the page that moved into its position becomes
  // current, or the last page if there is none.
  ImpostaTesti();
  modified_ = true;
  return true;
}

// Stores page_ as a new row or over its old one, then leaves edit mode and selects it. On an error
// the edit stays open with page_ intact. The new id is kept in a local variable, so page_.RowId is
// still 0 and another try inserts again.
bool TMessagesLogic::Save() {
  if (!editing_) return false;
  std::int64_t row = page_.RowId;
  try {
    TTransaction transaction(PlantDatabase(main_));
    if (row == 0) {
      // Room is made only now, so that a cancelled page leaves no gap.
      RenumberPages(main_, plantCode_, physicalId_, page_.Page - 1, occasion_, 'I');
      row = InsertPage(main_, plantCode_, physicalId_, occasion_, page_);
    } else {
      TQuery update;
      AttachToPlantDatabase(
          update, main_,
          "UPDATE Testi SET FntCodice = :size, TstMessaggioLinea1 = :l1, TstMessaggioLinea2 = :l2, "
          "TstMessaggioLinea3 = :l3, TstMessaggioLinea4 = :l4, TstStato = :state, TstImmagine = :picture "
          "WHERE rowid = :row");
      // The page number is not updated, since an edit does not move a page.
      update.ParamByName("size").SetAsInteger(page_.FontCode);
      for (int i = 0; i < kMessageLines; ++i)
        update.ParamByName("l" + std::to_string(i + 1)).SetAsString(page_.Lines[static_cast<std::size_t>(i)]);
      update.ParamByName("state").SetAsString(page_.State);
      if (page_.Picture.empty())
        update.ParamByName("picture").Clear();
      else
        update.ParamByName("picture").SetAsBlob(page_.Picture);
      update.ParamByName("row").SetAsInteger(row);
      update.ExecSQL();
    }
    transaction.Commit();
  } catch (const EDatabaseError& error) {
    ShowMessage(error.what());
    return false;
  }
  editing_ = false;
  LoadPages(row);
  modified_ = true;
  return true;
}

bool TMessagesLogic::Cancel() {
  if (!editing_) return false;
  editing_ = false;
  page_ = TMessagePage{};
  return true;
}

// Changes the size of the edited page and cuts its lines to fit. A size outside the four managed
// ones is reported and refused, leaving the page as it was.
bool TMessagesLogic::ChooseFont(int fontCode) {
  if (!editing_ || !Controls().FontChoice) return false;
  if (!ValidSize(fontCode)) {
    ShowMessage(main_.Translate("Chosen font isn't managed"));
    return false;
  }
  page_.FontCode = fontCode;
  // The lines are kept when a picture is chosen, so going back to a text size brings them back as
  // far as they fit.
  if (fontCode != kPictureSize) FitLines();
  return true;
}

void TMessagesLogic::SetPicture(const std::string& bytes) {
  if (editing_) page_.Picture = bytes;
}

// Inserts one key at the caret and answers the new caret position: x at 1 in ABC gives AxBC and 2.
// When the line is disabled or full, or the key has no device character, the text stays and the
// caret is at most limited to its end.
std::size_t TMessagesLogic::TypeKey(int line, std::size_t position, const std::string& windowText) {
  if (!editing_ || line < 0 || line >= kMessageLines || windowText.empty()) return position;
  const TMessageControls controls = Controls();
  const auto index = static_cast<std::size_t>(line);
  std::string& text = page_.Lines[index];
  position = std::min(position, text.size());
  if (!controls.LineEnabled[index] || text.size() >= static_cast<std::size_t>(controls.LineLength[index]))
    return position;
  const std::string device = main_.ConvertToDeviceCodePage(windowText);
  if (device.empty()) return position;
  // Lines are stored as device bytes and one key adds one byte, so the length limit and the caret
  // count the same units.
  text.insert(position, 1, device[0]);
  return position + 1;
}

// Adds a character picked from the font table at the end of the line, not at the caret. It is
// already a device byte and needs no conversion. A zero byte, a disabled line and a full line are
// ignored.
void TMessagesLogic::AppendCharacter(int line, const std::string& character) {
  if (!editing_ || line < 0 || line >= kMessageLines || character.empty() || character[0] == '\0') return;
  const TMessageControls controls = Controls();
  const auto index = static_cast<std::size_t>(line);
  std::string& text = page_.Lines[index];
  if (controls.LineEnabled[index] && text.size() < static_cast<std::size_t>(controls.LineLength[index]))
    text += character[0];
}

// Expects text already in the device code page and cuts it to the line's length.
void TMessagesLogic::SetLineText(int line, const std::string& deviceText) {
  if (!editing_ || line < 0 || line >= kMessageLines) return;
  const TMessageControls controls = Controls();
  const auto index = static_cast<std::size_t>(line);
  if (!controls.LineEnabled[index]) return;
  page_.Lines[index] = deviceText.substr(0, static_cast<std::size_t>(controls.LineLength[index]));
}

void TMessagesLogic::EraseText(int line, std::size_t position, std::size_t count) {
  if (!editing_ || line < 0 || line >= kMessageLines) return;
  std::string& text = page_.Lines[static_cast<std::size_t>(line)];
  // erase throws for a position beyond the end, hence the test; a count that runs past the end is
  // cut by erase itself.
  if (position < text.size()) text.erase(position, count);
}

// Reads the source panel's pages for the current occasion into memory first, then inserts them one
// by one as new pages. Answers true when at least one was copied, even if a later one failed.
bool TMessagesLogic::CopyMessages(const std::string& sourceId) {
  if (editing_ || !editable_ || sourceId.empty()) return false;
  std::vector<TMessagePage> source;
  TQuery query;
  try {
    AttachToPlantDatabase(
        query, main_,
        std::string(
            "SELECT TstPagina, FntCodice, TstMessaggioLinea1, TstMessaggioLinea2, TstMessaggioLinea3, "
            "TstMessaggioLinea4, TstImmagine FROM Testi") +
            kOccasionWhere + " AND COALESCE(TstStato, '') <> 'C' ORDER BY TstPagina, rowid");
    BindOccasion(query, plantCode_, sourceId, occasion_);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      TMessagePage page;
      page.FontCode = query.Fields(1).AsInteger();
      for (int i = 0; i < kMessageLines; ++i)
        page.Lines[static_cast<std::size_t>(i)] = query.Fields(2 + i).AsString();
      page.Picture = query.Fields(6).AsString();
      // The copies count as new pages of this panel, whatever state the source rows had; their
      // numbers are assigned below.
      page.State = kPageNew;
      source.push_back(std::move(page));
    }
    query.Close();
  } catch (const EDatabaseError&) {
    ReportFailure(main_, query.SQL());
    return false;
  }
  // The copies go after the page that follows the current one (after the
  // last page when the current one is the last).
  int position = current_ + 1 < static_cast<int>(pages_.size()) ? current_ + 1 : current_;
  // With pages 1 to 4 and page 2 current, this is 3: two copies become pages 4 and 5, and the old
  // page 4 ends as 6.
  int after = position >= 0 ? pages_[static_cast<std::size_t>(position)].Page : 0;
  std::int64_t lastRow = 0;
  int copied = 0;
  try {
    for (TMessagePage& page : source) {
      // Each page has its own transaction, so an error in a later one does not undo those already
      // committed.
      TTransaction transaction(PlantDatabase(main_));
      RenumberPages(main_, plantCode_, physicalId_, after, occasion_, 'I');
      page.Page = after + 1;
      lastRow = InsertPage(main_, plantCode_, physicalId_, occasion_, page);
      transaction.Commit();
      // Moved on only after the commit, so the next copy follows this one and the source order is
      // kept.
      after = page.Page;
      ++copied;
    }
  } catch (const EDatabaseError&) {
    // The copy ends here; the pages copied so far stay.
  }
  // Any page copied changed the panel, also when the copy stopped early.
  if (copied > 0) modified_ = true;
  // Selects the last copy. With nothing copied lastRow is normally 0 and the old position is kept.
  LoadPages(lastRow);
  fontIndex_ = PanelFontIndex(main_, plantCode_, physicalId_);
  return copied > 0;
}

}  // namespace velmar
