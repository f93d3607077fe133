// Data-sheet rows described as data: a library lists its rows (English
// caption, type text, key, where the value comes from, access level, maximum
// length) and AddSheetRow appends each one to the host's shared TDeviceData
// with its caption and pick-list labels in the current language. Also the
// hourglass cursor held while a sheet is built.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/frame/SheetRow.h"

class TDeviceData;
class TTreeNode;

// A row whose value is read under its translated caption, with key `key`.
constexpr TSheetRow CaptionRow(const char* caption, const char* type, const char* key, std::uint8_t access,
                               int maxLength) {
  return {caption, type, nullptr, TSheetKey::Given, key, TSheetValue::Caption, nullptr, access, maxLength};
}

// The type text with a pick list's labels in the current language.
std::string SheetRowType(const std::string& type);
// Appends `row` (see SheetRow.h; its TypeTail and CaptionAsIs unused) to
// `sheet`, its value read through the library's own GetData on `node`.
void AddSheetRow(TDeviceData& sheet, TTreeNode* node, const TSheetRow& row);
// The library's own GetData (the interface object's); "" without one.
std::string OwnData(TTreeNode* node, const std::string& name);

// The hourglass cursor while the object lives (UserInterfaceCommand kind 4
// "HG", then "D"), also when an error leaves early.
class THourglassCursor {
 public:
  THourglassCursor();
  ~THourglassCursor();
  THourglassCursor(const THourglassCursor&) = delete;
  THourglassCursor& operator=(const THourglassCursor&) = delete;
};
