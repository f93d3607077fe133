// Where a PABX interface may go and how it is made, and how its addresses
// follow the plant: a removed user, a renumbering, its printout, its
// programming and its factory reset.
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllHaskel/Haskel.h"
#include "plugins/callmodules_b/CallModuleFamily.h"
#include "plugins/callmodules_b/bus/CallModuleConfiguration.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/RenumberedCalls.h"
#include "plugins/frame/UserDevices.h"

namespace haskel {
namespace {

constexpr char kUsersClassId[] = "USERS";
constexpr char kBlockControllerClassId[] = "Garvo";
constexpr char kPlateControllerClassId[] = "Simbra";
// Users and interfaces together under one parent.
constexpr int kLimit = 64;
constexpr int kLimitUnderPlateController = 100;
constexpr int kLimitInMultiUserUnit = 10;

constexpr TReportLine kDetailLines[] = {
    {.Caption = kSystemAddressCaption},
    {.Caption = kSecondAddressCaption, .Type = callmodules::kUserChoice, .Hide = "0"},
    {.Caption = kCallProgressCaption, .Type = callmodules::kUserOrSwitchboardChoice, .Hide = "0"},
};

callmodules::TCallModuleConfiguration ConfigurationFromRow(TTable& table) {
  callmodules::THaskelConfiguration record;
  record.PhysicalId = table.FieldByName(kFieldPhysicalId).AsString();
  record.Addr1 = table.FieldByName(kFieldSystemAddress).AsInteger();
  record.Addr2 = table.FieldByName(kFieldSecondAddress).AsInteger();
  record.Addr3 = table.FieldByName(kFieldAuxAddress).AsInteger();
  record.CallProgress = table.FieldByName(kFieldCallProgress).AsInteger();
  return record;
}

// The node's text: the block controller above it by its number among those
// of its level (0 without one), and its own position among its siblings.
std::string NodeText(TTreeNode* node) {
  TMainInterface* main = MainInterface();
  TTreeNode* controller = main->FindAncestorByClass(node, kBlockControllerClassId);
  const int block = controller ? main->GetNodeOrdinal(controller, 0, main->GetRootNode()) : 0;
  return "Haskel " + std::to_string(block) + "." + std::to_string(main->GetSiblingIndex(node));
}

}  // namespace

// evAcceptDrop: under a users' group, or under a receiver side with no
// interface at or above it, while the users and interfaces already there
// stay below the limit: 10 within a multi-user unit, 100 below a plate
// controller, else 64.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Parent) return 0;
  TTreeNode* parent = drop->Parent;
  const std::string parentClass = main->GetData(parent, kMetaClassId);
  const bool allowed = parentClass == kUsersClassId || (parentClass == kMultiUserReceiverClassId &&
                                                        !main->FindAncestorByClass(parent, kClassId));
  if (!allowed) return 0;
  const int count =
      main->CountChildrenOfClass(parent, kUserClassId) + main->CountChildrenOfClass(parent, kClassId);
  int limit = kLimit;
  if (main->FindAncestorByClass(parent, kMultiUserUnitClassId))
    limit = kLimitInMultiUserUnit;
  else if (main->FindAncestorByClass(parent, kPlateControllerClassId))
    limit = kLimitUnderPlateController;
  return count < limit ? 1 : 0;
}

// evDragDrop: makes the interface under the record's parent with a new
// virtual identifier and every address 0, then tells every node of a new
// user. No node is made when the data table cannot be opened. Answers 0.
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const auto* drop = static_cast<const TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !drop || !drop->Class) return 0;
  TTreeNode* node = AddCheckedDeviceNode(drop->Parent, *drop->Class, main->NewVirtualId(0));
  if (!node) return 0;
  node->SetText(NodeText(node));
  const bool written = WriteCreatedRow(node, [&](TTable& table) {
    table.FieldByName(kFieldPlant).SetAsInteger(main->GetPlantCode());
    table.FieldByName(kFieldPhysicalId).SetAsString(NodeData(node)->PhysicalId);
    for (const char* field : {kFieldSystemAddress, kFieldAuxAddress, kFieldCallProgress, kFieldSecondAddress})
      table.FieldByName(field).SetAsInteger(0);
    return true;
  });
  if (!written) return 0;
  std::string added = kUserClassId;
  TNodeAddressRecord announce{&added, node, 0, 0};
  main->PostEvent(nullptr, evNodeAdded, &announce);
  return 0;
}

// evNodeRemoved, record TNodeAddressRecord: when a numbered user is removed,
// the second address and the call progress that name its address become
// the interface's own (none), through the host so that the node and the plant
// are marked modified. A user without an address (0, or negative: not
// numbered) names nothing and changes nothing. Answers 0.
int OnNodeRemoved(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* removed = static_cast<const TNodeAddressRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !removed || !removed->Class || *removed->Class != kUserClassId) return 0;
  const int address = DecimalOrZero(main->GetData(removed->Node, kMetaAddressVyr));
  if (address <= 0) return 0;
  for (const char* caption : {kCallProgressCaption, kSecondAddressCaption}) {
    const std::string name = TranslateText(caption);
    if (DecimalOrZero(main->GetData(node, name)) == address)
      main->SetData(node, name, main->GetData(node, kMetaAddressVyr));
  }
  return 0;
}

// evNodePrintDetail and evNodePrint: the identifier and, in the detailed
// form, the system address, the second address and the call progress.
// Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  FillPrintBand(node, code, record, false, kDetailLines);
  return 0;
}

// evRenumberingDone: the system address and the second address follow the
// first two children's call addresses (both 0 without children; a user not
// numbered gives 0); a second address without a second child, the aux call
// address and the call progress follow the map, a released address becoming
// -1. The node is modified when its row changed. Without the row nothing
// happens. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  TDeviceRow row(node);
  if (!row.Found()) return 0;
  TTable& table = *row.Table();
  table.Edit();
  const std::vector<std::string> before = FieldTexts(table);
  const TRenumberingMap none;
  const TRenumberingMap& map = done && done->Map ? *done->Map : none;
  TTreeNode* first = main->GetFirstChild(node);
  table.FieldByName(kFieldSystemAddress).SetAsInteger(CallAddressOf(first));
  if (!first)
    table.FieldByName(kFieldSecondAddress).SetAsInteger(0);
  else if (TTreeNode* second = main->GetNextSibling(first))
    table.FieldByName(kFieldSecondAddress).SetAsInteger(CallAddressOf(second));
  else
    FollowAddressField(table, kFieldSecondAddress, map);
  for (const char* field : {kFieldAuxAddress, kFieldCallProgress}) FollowAddressField(table, field, map);
  table.Post();
  if (FieldTexts(table) != before) main->SetNodeState(node, nscModified);
  return 0;
}

// evProgramDevice: sends the interface's row. Answers the outcome.
int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  return callmodules::ProgramFromRow(node, ConfigurationFromRow);
}

// evSetFactoryDefault: every address of the interface of the record's
// identifier back to none.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return callmodules::ResetToFactoryValues(record, "Syncronizing Bremit Haskel %s");
}

}  // namespace haskel
