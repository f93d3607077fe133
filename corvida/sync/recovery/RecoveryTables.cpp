// Shared helpers of the recovery (RecoveryTables.h).
#include "corvida/sync/recovery/RecoveryTables.h"

#include <algorithm>
#include <cctype>

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"

namespace recovery {

// Gives the recovery's other parts their debug trace, table opening, text filling and device-row
// lookup. A device row is keyed by plant code and device identifier together, and the functions
// that position a table share that pair. Opening a table turns an exception into a message and a
// false result, so callers branch instead of catching.
void Trace(const std::string& text) { DebugOutput(("IMPORT: " + text).c_str()); }

bool OpenRecoveryTable(TTable& table) {
  try {
    table.Open();
    return true;
  } catch (const std::exception& error) {
    table.Close();
    Trace(table.Describe() + ": " + error.what());
    ShowMessage(Translate("Cannot open the table") + table.TableName());
    return false;
  }
}

std::string FillPlaceholder(std::string text, const std::string& value) {
  auto at = text.find("%s");
  if (at == std::string::npos) at = text.find("%d");
  return at == std::string::npos ? text + " " + value : text.replace(at, 2, value);
}

// Placeholders are looked for in the translated text and not in the text built so far. "%s of %d"
// with "3", "7" and "x" gives "3 of 7 x".
std::string Filled(const char* format, std::initializer_list<std::string> values) {
  const std::string text = Translate(format);
  std::string filled;
  std::size_t from = 0;
  for (const std::string& value : values) {
    std::size_t at = from;
    while (at < text.size() &&
           !(text[at] == '%' && at + 1 < text.size() && (text[at + 1] == 's' || text[at + 1] == 'd')))
      ++at;
    if (at >= text.size()) {
      filled += text.substr(from) + " " + value;
      from = text.size();
      continue;
    }
    filled += text.substr(from, at - from) + value;
    from = at + 2;
  }
  return filled + (from < text.size() ? text.substr(from) : std::string());
}

std::string UpperText(std::string text) {
  // The unsigned char parameter keeps bytes above 127 from reaching toupper as negative values,
  // which it does not accept.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string TrimmedText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string()
                                    : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool LocateDevice(TDataSet& table, int plant, const std::string& id) {
  return table.Locate("ImpCodice;DspNeuronId", {TValue(plant), TValue(id)});
}

}  // namespace recovery

namespace recovery {

// Nothing is posted here: the caller sets its remaining fields and then calls Post.
bool EditOrAppendDevice(TDataSet& table, int plant, const std::string& id) {
  if (LocateDevice(table, plant, id)) {
    table.Edit();
    return true;
  }
  table.Append();
  table.FieldByName("ImpCodice").SetAsInteger(plant);
  table.FieldByName("DspNeuronId").SetAsString(id);
  return false;
}

}  // namespace recovery
