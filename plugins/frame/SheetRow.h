// One row of a data sheet described as data: a library lists its rows and
// a helper (AddSheetRows, AddSheetRow) appends each one to the host's shared
// TDeviceData. One definition for every helper that reads such rows.
#pragma once

#include <cstdint>

// Where a data-sheet row's key comes from.
enum class TSheetKey : std::uint8_t {
  None,     // empty
  Given,    // the row's Key text as it stands
  Caption,  // the row's caption as shown
};

// Where a data-sheet row's value comes from: the library's own GetData of
// the caption as shown, or of the row's ValueName as it stands; none for a
// button row.
enum class TSheetValue : std::uint8_t { Caption, Name, None };

// The same, by the names the older helpers use.
using TSheetKeyFrom = TSheetKey;
using TSheetValueFrom = TSheetValue;

// One row of a data sheet. The caption is translated unless `CaptionAsIs`;
// the type text is `Type` followed by the translation of `TypeTail` when
// there is one (the labels of a pick list, a translated property name).
struct TSheetRow {
  const char* Caption;
  const char* Type;
  const char* TypeTail;
  TSheetKey KeyFrom;
  const char* Key;
  TSheetValue ValueFrom;
  const char* ValueName;
  std::uint8_t Access;
  int MaxLength;
  bool CaptionAsIs = false;
};
