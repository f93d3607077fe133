// A receiver's data sheet: eight rows in the host's shared TDeviceData, each
// a variable that GetData reads and that the edited sheet writes back through
// SetData under the same caption, and the diagnostic rows of the debug login.
#include <cstdint>
#include <string>

#include "plugin-interface/DeviceData.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/UserDevices.h"
#include "plugins/receivers/ReceiverFamily.h"

namespace receivers {
namespace {

// What a row keeps as its key: the given one, or its own caption.
enum class TKeyFrom : std::uint8_t { Given, Caption };

// One row: its English caption, its type text (a "P:" list translated after
// the prefix; "U:" completed with a class), its key, the name its value is
// read under ("" for the caption), its access level and maximum length.
struct TSheetRow {
  const char* Caption;
  const char* Type;
  TKeyFrom KeyFrom;
  const char* Key;
  const char* ValueName;
  std::uint8_t Access;
  int MaxLength;
};

constexpr char kIdentifierType[] = "U:";
constexpr char kExternalCallType[] = "P:No call=0,Call=1";
constexpr char kIntercomType[] = "P:None=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9,10=10";

constexpr TSheetRow kRows[] = {
    {"Description", "CH", TKeyFrom::Given, kMetaDescription, kMetaDescription, 0, 16},
    {kIdentifierCaption, kIdentifierType, TKeyFrom::Given, kMetaPhysicalId, kMetaPhysicalId, 0, 12},
    {kSystemAddressCaption, "IT", TKeyFrom::Given, kFieldSystemAddress, "", 2, 0},
    {kExternalCallCaption, kExternalCallType, TKeyFrom::Caption, nullptr, "", 0, 0},
    {kCall2Caption, kUserChoice, TKeyFrom::Given, kFieldCall2, "", 0, 5},
    {kCall3Caption, kUserChoice, TKeyFrom::Given, kFieldCall3, "", 0, 5},
    {kCallProgressCaption, kUserOrSwitchboardChoice, TKeyFrom::Given, kFieldCallProgress, "", 0, 5},
    {kIntercomCaption, kIntercomType, TKeyFrom::Given, kFieldIntercom, "", 0, 2},
};

// The type text of a row of `node`: a pick list's labels in the current
// language, the identifier list completed with its class.
std::string RowType(const char* type, TTreeNode* node) {
  const std::string text = type;
  if (text == kIdentifierType) {
    const TTreeNodeDeviceData* data = NodeData(node);
    return text + (Member().ListsOwnClass && data ? data->ProgramId : std::string(Member().ClassId));
  }
  if (text.rfind("P:", 0) == 0) return "P:" + TranslateText(text.substr(2));
  return text;
}

}  // namespace

bool BuildDataSheet(TTreeNode* node) {
  TDeviceData* sheet = ClearedDataSheet(node);
  if (!sheet) return false;
  for (const TSheetRow& each : kRows) {
    const std::string caption = TranslateText(each.Caption);
    const std::string value = OwnData(node, *each.ValueName ? std::string(each.ValueName) : caption);
    const std::string key = each.KeyFrom == TKeyFrom::Caption ? caption : std::string(each.Key);
    sheet->AddVariable(caption, RowType(each.Type, node), each.MaxLength, each.Access, value, key);
  }
  if (MainInterface()->GetLoginMode() == lmDebug) AddDiagnosticRows(*sheet, node);
  return true;
}

}  // namespace receivers
