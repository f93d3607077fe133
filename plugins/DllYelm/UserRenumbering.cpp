// The user's part in a renumbering of the plant's call addresses: it stores
// its new system address, follows the relay modules that its secret codes
// drive to their new addresses, and brings call codes that were not typed by
// hand up to date with its place in the tree. Neither handler reports
// evNodeCustomized; both answer 0 so that a broadcast reaches every node.
#include <string>

#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllYelm/UserDevice.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RenumberedCalls.h"

namespace user_device {
namespace {

// Moves the state by nscModified and copies the letter into the row (in edit).
void MarkModified(TTreeNode* node, TTable& table) {
  MainInterface()->SetNodeState(node, nscModified);
  if (TTreeNodeDeviceData* data = NodeData(node)) table.FieldByName(kFieldState).SetAsString(data->State);
}

void EnsureEditing(TTable& table) {
  if (table.State() != dsEdit) table.Edit();
}

}  // namespace

// evRenumberingSetNewAddressVyr, record TRenumberingSetNewAddressRecord: the
// user's new system address, in the node and in the row.
int OnRenumberingSetNewAddress(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  auto* renumbering = static_cast<TRenumberingSetNewAddressRecord*>(record);
  TTreeNodeDeviceData* data = NodeData(node);
  if (!renumbering || !data) return 0;
  TUserRow row(node);
  if (!row.Found()) return 0;
  TTable& table = *row.Table();
  data->Address = renumbering->NewFirstAddress;
  data->AddressLoaded = 1;
  table.Edit();
  table.FieldByName(kFieldAddress).SetAsInteger(renumbering->NewFirstAddress);
  MarkModified(node, table);
  table.Post();
  return 0;
}

// evRenumberingDone, record TRenumberingDoneRecord: the relay-module links
// that moved, and the default call code in both call-code fields unless the
// codes were typed by hand. The row and the state change only when a field
// changed.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  auto* renumbering = static_cast<TRenumberingDoneRecord*>(record);
  if (!renumbering || !renumbering->Map) return 0;
  TUserRow row(node);
  if (!row.Found()) return 0;
  TTable& table = *row.Table();
  const TRenumberingMap& moved = *renumbering->Map;

  for (const char* field : kFieldRelayModules) {
    const int address = DecimalOrZero(table.FieldByName(field).AsString());
    if (FollowedAddress(moved, address) == address) continue;
    EnsureEditing(table);
    FollowAddressField(table, field, moved);
  }

  if (!CodesTypedByHand(table)) {
    const std::string callCode = DefaultCallCode(UserOrdinals(node));
    if (table.FieldByName(kFieldBlockCode).AsString() != callCode) {
      EnsureEditing(table);
      table.FieldByName(kFieldBlockCode).SetAsString(callCode);
      table.FieldByName(kFieldMainCode).SetAsString(callCode);
    }
  }

  if (table.State() == dsEdit) {
    MarkModified(node, table);
    table.Post();
  }
  return 0;
}

}  // namespace user_device
