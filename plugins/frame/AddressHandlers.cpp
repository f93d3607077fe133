// The renumbering handler of single-address devices (see AddressHandlers.h).
#include "plugins/frame/AddressHandlers.h"

#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

// Keeps a renumbered device's address the same in its node data and its table row. The row is
// looked up before either is written, so a missing row leaves the address in memory as it was.
int OnRenumberingSetNewAddress(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* renumbering = static_cast<const TRenumberingSetNewAddressRecord*>(record);
  TTreeNodeDeviceData* data = NodeData(node);
  TPluginFrame* self = PluginInterface();
  if (!renumbering || !data || !self || !self->Parameters().AddressField) return 0;
  TDeviceRow row(node);
  if (!row.Found()) return 0;
  data->Address = renumbering->NewFirstAddress;
  data->AddressLoaded = 1;
  TTable& table = *row.Table();
  table.Edit();
  table.FieldByName(self->Parameters().AddressField).SetAsInteger(renumbering->NewFirstAddress);
  table.Post();
  // Set without comparing old and new, so a node given the address it already had is marked too.
  MainInterface()->SetNodeState(node, nscModified);
  return 0;
}
