// The plate's addresses after the host's address computation: a master takes
// its group's first address; when the computation is done every plate
// re-derives its own address, the group's last address, its block's users,
// the Aux2 mode and its first called user from the tree and the map.
#include <climits>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllSimbra/SimbraPlate.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RenumberedCalls.h"

namespace simbra {

// evRenumberingSetNewAddressVyr (sent to masters only): the group's first
// address becomes the plate's, and the plate is modified. Nothing without
// the plate's row. Answers 0.
int OnRenumberingSetNewAddress(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* renumbering = static_cast<const TRenumberingSetNewAddressRecord*>(record);
  TTreeNodeDeviceData* data = NodeData(node);
  if (!renumbering || !data) return 0;
  TDeviceRow row(node);
  if (!row.Found()) return 0;
  data->Address = renumbering->NewFirstAddress;
  data->AddressLoaded = kGroupAddresses;
  TTable& table = *row.Table();
  table.Edit();
  table.FieldByName(kFieldAddress).SetAsInteger(renumbering->NewFirstAddress);
  table.Post();
  MainInterface()->SetNodeState(node, nscModified);
  return 0;
}

// evRenumberingDone: re-derives the row; the plate is modified only when a
// field changed. Without its row, a message. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  TMainInterface* main = MainInterface();
  TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data) return 0;
  TDeviceRow row(node);
  if (!row.Found()) {
    ShowPlainMessage(CannotFindDeviceText(data->PhysicalId, main->GetPlantCode()));
    return 0;
  }
  const int rank = RankOf(node);
  const bool master = rank <= 1;
  TTable& table = *row.Table();
  table.Edit();
  const std::vector<std::string> before = RowFieldTexts(table);
  auto field = [&](const char* name) -> TField& { return table.FieldByName(name); };

  int first = data->Address;
  if (!master) {
    first = DecimalOrZero(OwnData(MasterOf(node), kMetaAddressVyr));
    data->Address = first + rank - 1;
    field(kFieldAddress).SetAsInteger(data->Address);
  }
  field(kFieldLastAddress)
      .SetAsInteger(main->CountChildrenOfClass(main->GetParent(node), kClassId) + first - 1);
  field(kFieldPlateType).SetAsBoolean(master);

  const TIntPair users =
      main->GetClassAddressRange(main->FindAncestorByClass(node, kZqBlockClass), kUserClass);
  const int oldUserFirst = field(kFieldBlockUserFirst).AsInteger();
  field(kFieldBlockUserFirst).SetAsInteger(users.Second != 0 ? users.First : 0);
  field(kFieldBlockUserCount).SetAsInteger(users.Second);
  field(kFieldButtonMode)
      .SetAsBoolean(main->FindNodeByClassList(main->GetRootNode(), INT_MAX, kSwitchboardClass) != nullptr);

  // The first called user counts the calls from the block's first user:
  // it follows the block, and a deleted one gives way to the user now in
  // its place, never to the released value while the block has users.
  const int offset = field(kFieldCallOffset).AsInteger();
  if (offset <= 0) {
    field(kFieldCallOffset).SetAsInteger(field(kFieldBlockUserFirst).AsInteger());
  } else if (done && done->Map) {
    field(kFieldCallOffset).SetAsInteger(FollowedCallInRun(*done->Map, offset, oldUserFirst, users));
  }

  table.Post();
  if (RowFieldTexts(table) != before) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace simbra
