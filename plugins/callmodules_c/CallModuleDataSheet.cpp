// A call module's data sheet: its description, its identifier, its system
// address (shown, never typed in: it follows the parent), the member's own
// rows, and the diagnostic rows of the debug login.
#include <string>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/callmodules_c/CallModuleFamily.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules_c {

bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedDataSheet(node);
  if (!sheet) return false;
  const std::string identifierType = "U:" + std::string(Member().ClassId);
  const TSheetRow rows[] = {
      {"Description", "CH", nullptr, TSheetKeyFrom::Given, kMetaDescription, TSheetValueFrom::Name,
       kMetaDescription, 0, 16},
      {kIdentifierCaption, identifierType.c_str(), nullptr, TSheetKeyFrom::Given, kMetaPhysicalId,
       TSheetValueFrom::Name, kMetaPhysicalId, 0, 12},
      CaptionRow(kSystemAddressCaption, "IT", kFieldSystemAddress, 2, 0),
  };
  for (const TSheetRow& row : rows) AddSheetRow(*sheet, node, row);
  for (const TSheetRow& row : Member().SheetRows) AddSheetRow(*sheet, node, row);
  if (MainInterface()->GetLoginMode() == lmDebug) AddDiagnosticRows(*sheet, node);
  return true;
}

}  // namespace callmodules_c
