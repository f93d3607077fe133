// What the devices that belong to one user share (see UserDevices.h).
#include "plugins/frame/UserDevices.h"

#include <climits>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceData.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"

namespace {

// Devices under a user or a receiver side elsewhere.
constexpr int kLimitUnderUser = 10;
// Devices under a user below a PABX interface.
constexpr int kLimitUnderPabx = 7;
// Devices two levels below a multi-user unit, all its users together.
constexpr int kLimitUnderUnit = 64;
// Devices two levels below a multi-user unit, when the target is a receiver side.
constexpr int kLimitUnderReceiverSide = 10;

// A null node gives an empty class, so callers can compare the result with the class constants
// without testing the node first.
std::string ClassOfNode(TMainInterface& main, TTreeNode* node) {
  return node ? main.GetData(node, kMetaClassId) : std::string();
}

}  // namespace

bool UserDeviceCountBelowLimit(TTreeNode* parent) {
  TMainInterface* main = MainInterface();
  if (!main || !parent) return false;
  const bool receiverSide = ClassOfNode(*main, parent) == kMultiUserReceiverClassId;
  TTreeNode* unit = main->FindAncestorByClass(parent, kMultiUserUnitClassId);
  // Both level bounds are 2, so the devices of all the unit's users go into one total. Outside a
  // unit only the direct children of `parent` are counted.
  const int count =
      unit ? main->CountNodesInLevelRange(unit, "", 2, 2) : main->CountChildrenOfClass(parent, "");
  int limit = kLimitUnderUser;
  // The order decides the limit: a receiver side may itself lie below a unit, and testing the unit
  // first would give it 64 instead of 10. Its count is still the one of the whole unit. With 12
  // devices below the unit, a drop on the receiver side is refused (12 < 10 fails) while one on a
  // user of the same unit passes (12 < 64).
  if (receiverSide)
    limit = kLimitUnderReceiverSide;
  else if (unit)
    limit = kLimitUnderUnit;
  else if (main->FindAncestorByClass(parent, kPabxClassId))
    limit = kLimitUnderPabx;
  // The comparison is strict because the new device is not yet counted: with limit 10, 9 devices
  // leave room for a tenth and 10 leave none.
  return count < limit;
}

bool UserDeviceFitsUnder(TTreeNode* parent) {
  TMainInterface* main = MainInterface();
  if (!main || !parent) return false;
  const std::string parentClass = ClassOfNode(*main, parent);
  // This test belongs here because UserDeviceCountBelowLimit would accept a parent of another
  // class as long as the count is low.
  if (parentClass != kUserClassId && parentClass != kMultiUserReceiverClassId) return false;
  return UserDeviceCountBelowLimit(parent);
}

// A null record answers 0. The unnamed parameters are there only to fit the handler shape.
int OnAcceptUserDeviceDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  return drop && UserDeviceFitsUnder(drop->Parent) ? 1 : 0;
}

// The class of the answer is not tested: a device under a parent that is neither a user nor a
// receiver side gets that parent back.
TTreeNode* OwnerUserOf(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return nullptr;
  TTreeNode* parent = main->GetParent(node);
  if (parent && ClassOfNode(*main, parent) == kMultiUserReceiverClassId) return main->GetParent(parent);
  return parent;
}

int CallAddressOf(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  // The text "12" gives 12, while "-1" and a text that is no number both end as 0, so 0 means no
  // usable address.
  const int address = DecimalOrZero(main->GetData(node, kMetaAddressVyr));
  return address > 0 ? address : 0;
}

TTreeNode* LiveNodeHolding(const std::string& id) {
  TMainInterface* main = MainInterface();
  if (!main || id.empty()) return nullptr;
  // The tree can have several top nodes, so each sibling of the root is searched in turn, with
  // INT_MAX as a depth that does not cut the search short. The first match ends the loop.
  for (TTreeNode* top = main->GetRootNode(); top; top = main->GetNextSibling(top)) {
    if (TTreeNode* found = main->FindNodeByPhysicalId(top, INT_MAX, id)) return found;
  }
  return nullptr;
}

bool ChangeToUnheldPhysicalId(TTreeNode* node, const std::string& newId) {
  const TTreeNodeDeviceData* data = NodeData(node);
  // An unchanged identifier skips the search, which would otherwise find the node itself and
  // refuse it as a duplicate. A node without data skips the check too and goes straight to
  // ChangePhysicalId.
  if (data && newId != data->PhysicalId && LiveNodeHolding(newId)) {
    ShowPlainMessage(TranslateText("Duplicated phisical ID") + ": " + newId);
    return false;
  }
  return ChangePhysicalId(node, newId);
}

// The row receives the text as given and the record its integer, each only where it can be
// reached: without a host only the record changes, without a record only the row.
bool SetZqSubnet(const TVariableCall& call, const std::string& value) {
  if (TMainInterface* main = MainInterface()) main->SetRecord(call.Node, "ImpSubnet", value);
  if (call.Data) call.Data->Subnet = DecimalOrZero(value);
  return true;
}

bool SetZqNode(const TVariableCall& call, const std::string& value) {
  if (TMainInterface* main = MainInterface()) main->SetRecord(call.Node, "ImpNode", value);
  if (call.Data) call.Data->Node = DecimalOrZero(value);
  return true;
}

std::vector<std::string> FieldTexts(TTable& table) {
  std::vector<std::string> texts;
  // Texts are kept in field order, so two copies taken from the same table can be compared
  // position by position.
  for (int index = 0; index < table.FieldCount(); ++index) texts.push_back(table.Fields(index).AsString());
  return texts;
}

TTreeNode* AddCheckedDeviceNode(TTreeNode* parent, const std::string& classId,
                                const std::string& physicalId) {
  TMainInterface* main = MainInterface();
  if (!main || physicalId.empty()) return nullptr;
  if (LiveNodeHolding(physicalId)) {
    ShowPlainMessage(TranslateText("Duplicated phisical ID") + ": " + physicalId);
    return nullptr;
  }
  TTable* table = nullptr;
  // The table is opened only to learn whether it can be; no row is read. CloseTable comes before
  // the test of `opened`, so both outcomes pass through it.
  const bool opened = main->OpenTable(0, main->GetDataTableName(classId), table);
  main->CloseTable(table);
  if (!opened) return nullptr;
  return AddDeviceNode(parent, classId, physicalId);
}

TDeviceData* ClearedDataSheet(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  if (!main || !node) return nullptr;
  {
    // The row serves only as a test that the device exists, and the inner block ends its life
    // before the sheet is fetched.
    TDeviceRow row(node);
    if (!row.Found()) return nullptr;
  }
  TDeviceData* sheet = main->GetDeviceData(node);
  if (sheet) sheet->ClearVariables();
  return sheet;
}

void ShowCannotFindDevice(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  ShowPlainMessage(
      CannotFindDeviceText(data ? data->PhysicalId : std::string(), main ? main->GetPlantCode() : 0));
}

std::string PrintIdentifierLine(TTreeNode* node, const TNodePrintRecord& print) {
  // `Indent` is optional. A node at level 2 gets 2 * 8 + 10 = 26.
  if (print.Indent) *print.Indent = node->Level() * 8 + 10;
  TPluginFrame* self = PluginInterface();
  std::string physicalId = self ? self->GetData(node, kMetaPhysicalId) : std::string();
  // A '$' at any position marks the identifier as virtual.
  if (physicalId.find('$') != std::string::npos) physicalId = "--";
  return TranslateText("S/N or Id code") + ": " + physicalId;
}

int ResetToFactory(void* record, const char* statusFormat, bool (*send)(const std::string& physicalId)) {
  TMainInterface* main = MainInterface();
  const std::string physicalId = FactoryResetTarget(record);
  if (!main || physicalId.empty()) return 0;
  // The status text must be set before `send` runs, since the outcome is appended to it
  // afterwards.
  main->UserInterfaceCommand(uicSetStatusText, FormatTranslated(statusFormat, physicalId));
  const bool result = send(physicalId);
  AppendOutcome(result);
  return result ? 1 : 0;
}
