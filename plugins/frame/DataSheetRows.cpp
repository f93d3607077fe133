// Data-sheet rows as data (see DataSheetRows.h).
#include "plugins/frame/DataSheetRows.h"

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/frame/PluginFrame.h"

// Turns a row description into a variable of the host's sheet. AddSheetRow translates the caption
// first, because that translated text may also serve as the lookup name and the key. SheetRowType
// translates what follows a "P:" prefix and passes other types through unchanged.
std::string SheetRowType(const std::string& type) {
  if (type.rfind("P:", 0) != 0) return type;
  return "P:" + TranslateText(type.substr(2));
}

std::string OwnData(TTreeNode* node, const std::string& name) {
  TPluginFrame* self = PluginInterface();
  return self ? self->GetData(node, name) : std::string();
}

void AddSheetRow(TDeviceData& sheet, TTreeNode* node, const TSheetRow& row) {
  const std::string caption = TranslateText(row.Caption);
  std::string value;
  // A row with neither source keeps an empty value; a caption lookup uses the translated text, so
  // GetData must recognise the current language.
  if (row.ValueFrom == TSheetValueFrom::Caption) value = OwnData(node, caption);
  if (row.ValueFrom == TSheetValueFrom::Name) value = OwnData(node, row.ValueName);
  std::string key;
  if (row.KeyFrom == TSheetKeyFrom::Given) key = row.Key;
  if (row.KeyFrom == TSheetKeyFrom::Caption) key = caption;
  sheet.AddVariable(caption, SheetRowType(row.Type), row.MaxLength, row.Access, value, key);
}

THourglassCursor::THourglassCursor() {
  if (TMainInterface* main = MainInterface()) main->UserInterfaceCommand(uicSetCursor, "HG");
}

THourglassCursor::~THourglassCursor() {
  if (TMainInterface* main = MainInterface()) main->UserInterfaceCommand(uicSetCursor, "D");
}
