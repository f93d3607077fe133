// The user's data sheet: the rows of the host's shared TDeviceData, each a
// variable that GetData reads under its (translated) caption and that the
// edited sheet writes back through SetData under the same caption. The debug
// login mode adds the "$$" diagnostic rows, the phone number and two
// read-only field rows.
#include <cstdint>
#include <string>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllYelm/UserDevice.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace user_device {
namespace {

// What a row keeps as its key.
enum class TRowKey : std::uint8_t { Caption, Description, Empty };

// One row of the sheet: its English caption, its type text (a "P:" list is
// translated after the prefix), its key, access level and maximum length.
struct TSheetRow {
  const char* Caption;
  const char* Type;
  TRowKey Key;
  std::uint8_t Access;
  int MaxLength;
};

constexpr char kRelayList[] = "P:None=0,Relay 1=1,Relay 2=2,Relay 3=3";
constexpr char kRelayModuleChoice[] = "C:*,Farsel,$$AddressVyr";

constexpr TSheetRow kRows[] = {
    {"Description", "CH", TRowKey::Description, 0, 16},
    {"System Address", "IT", TRowKey::Empty, 2, 0},
    {"Block user call code", "CH", TRowKey::Caption, 0, 9},
    {"Main user call code", "CH", TRowKey::Caption, 0, 9},
    {"E.P. display font", "P:Small=1,Medium=2,Large=4", TRowKey::Caption, 0, 0},
    {"User name E.P. display row 1", "CH", TRowKey::Caption, 0, 20},
    {"User name E.P. row 2", "CH", TRowKey::Caption, 0, 20},
    {"User name E.P. row 3", "CH", TRowKey::Caption, 0, 20},
    {"User name E.P. row 4", "CH", TRowKey::Caption, 0, 20},
    {"User name E.P. display ?", "P:Yes=True,No=False", TRowKey::Caption, 0, 0},
    {"Door open code", "CH", TRowKey::Caption, 0, 9},
    {"Aux code", "CH", TRowKey::Caption, 0, 9},
    {"E.P. secret code 1:user code", "CH", TRowKey::Caption, 0, 9},
    {"E.P. secret code 1:Farsel", kRelayModuleChoice, TRowKey::Caption, 0, 0},
    {"E.P. secret code 1:relay n.", kRelayList, TRowKey::Caption, 0, 0},
    {"E.P. secret code 2:user code", "CH", TRowKey::Caption, 0, 9},
    {"E.P. secret code 2:Farsel", kRelayModuleChoice, TRowKey::Caption, 0, 0},
    {"E.P. secret code 2:relay n.", kRelayList, TRowKey::Caption, 0, 0},
    {"E.P. secret code 3:user code", "CH", TRowKey::Caption, 0, 9},
    {"E.P. secret code 3:Farsel", kRelayModuleChoice, TRowKey::Caption, 0, 0},
    {"E.P. secret code 3:realy n.", kRelayList, TRowKey::Caption, 0, 0},
    {"Alias 1 user name E.P. row 1", "CH", TRowKey::Caption, 0, 20},
    {"Alias 1 user name E.P. row 2", "CH", TRowKey::Caption, 0, 20},
    {"Alias 1 user name E.P. row 3", "CH", TRowKey::Caption, 0, 20},
    {"Alias 1 user name E.P. row 4", "CH", TRowKey::Caption, 0, 20},
    {"Alias 2 user name E.P. row 1", "CH", TRowKey::Caption, 0, 20},
    {"Alias 2 user name E.P. row 2", "CH", TRowKey::Caption, 0, 20},
    {"Alias 2 user name E.P. row 3", "CH", TRowKey::Caption, 0, 20},
    {"Alias 2 user name E.P. row 4", "CH", TRowKey::Caption, 0, 20},
    {"Alias 3 user name E.P. row 1", "CH", TRowKey::Caption, 0, 20},
    {"Alias 3 user name E.P. row 2", "CH", TRowKey::Caption, 0, 20},
    {"Alias 3 user name E.P. row 3", "CH", TRowKey::Caption, 0, 20},
    {"Alias 3 user name E.P. row 4", "CH", TRowKey::Caption, 0, 20},
};

// The type text with a pick list's labels in the current language.
std::string RowType(const char* type) {
  const std::string text = type;
  if (text.rfind("P:", 0) != 0) return text;
  return "P:" + TranslateText(text.substr(2));
}

void AddRow(TDeviceData& sheet, TTreeNode* node, const TSheetRow& row) {
  const std::string caption = TranslateText(row.Caption);
  const bool description = row.Key == TRowKey::Description;
  const std::string value = OwnData(node, description ? kMetaDescription : caption);
  const std::string key = description ? kMetaDescription : row.Key == TRowKey::Caption ? caption : "";
  sheet.AddVariable(caption, RowType(row.Type), row.MaxLength, row.Access, value, key);
}

}  // namespace

bool BuildDataSheet(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  {
    TUserRow row(node);
    if (!row.Found()) return false;
  }
  TDeviceData* sheet = main->GetDeviceData(node);
  if (!sheet) return false;
  sheet->ClearVariables();
  for (const TSheetRow& row : kRows) AddRow(*sheet, node, row);
  if (main->GetLoginMode() == lmDebug) {
    ::AddDiagnosticRows(*sheet, node);
    AddRow(*sheet, node, {"Phone number", "CH", TRowKey::Caption, 0, 23});
    sheet->AddVariable(kFieldPreviousCode, "IT", 0, 4, main->GetRecord(node, kFieldPreviousCode), "");
    sheet->AddVariable(kFieldCodesByHand, "CH", 0, 4, main->GetRecord(node, kFieldCodesByHand), "");
  }
  return true;
}

}  // namespace user_device
