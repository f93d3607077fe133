// Shared helpers of the recovery (RecoveryTables.h).
#include "corvida/sync/recovery/RecoveryTables.h"

#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"

namespace recovery {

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

bool LocateDevice(TDataSet& table, int plant, const std::string& id) {
  return table.Locate("ImpCodice;DspNeuronId", {TValue(plant), TValue(id)});
}

}  // namespace recovery

namespace recovery {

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
