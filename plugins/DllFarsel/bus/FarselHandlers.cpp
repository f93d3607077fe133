// The module's bus events: programming a module from its row, reading it
// back into the row, the factory reset of the physical module and the
// reading of the call address it holds.
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllFarsel/FarselModule.h"
#include "plugins/DllFarsel/bus/FarselBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/PluginFrame.h"

namespace farsel {
namespace {

// Carries the module's configuration between its database row, a TFarselConfiguration and the
// device. Programming fills the configuration from the row and writes it to the bus; reading goes
// the other way and touches the row only after the whole read has succeeded. The handlers hand
// these steps as lambdas to the frame's helpers, which supply the row or the plant's values. Both
// row helpers need a node that has a device record.
void FillFromRow(TTable& row, TTreeNode* node, TFarselConfiguration& r) {
  const TTreeNodeDeviceData& data = *NodeData(node);
  auto integer = [&](const char* field) { return row.FieldByName(field).AsInteger(); };
  r.NeuronId = row.FieldByName(kFieldPhysicalId).AsString();
  // The program identifier is not part of any message that programming sends.
  r.ProgramId = data.ProgramId;
  r.Subnet = integer(kFieldSubnet);
  r.Node = integer(kFieldNode);
  r.Description = node->Text();
  // The address comes from the node's record, which TakeSystemAddress may have changed without the
  // row; subnet and node come from the row.
  r.Address = data.Address;
  for (int relay = 0; relay < 3; ++relay) {
    const TRelay& f = kRelays[relay];
    r.RelayTime[relay] = integer(f.TimeField);
    r.AuxRelay[relay] = integer(f.AuxField);
    r.RelayAddr[relay] = integer(f.LockField);
    r.UserFirst[relay] = integer(f.FirstField);
    r.UserLast[relay] = integer(f.LastField);
    r.RelayEntry[relay] = row.FieldByName(f.EntryField).AsBoolean();
  }
}

void WriteToRow(TTable& row, TTreeNode* node, const TFarselConfiguration& r) {
  TTreeNodeDeviceData& data = *NodeData(node);
  auto field = [&](const char* name) -> TField& { return row.FieldByName(name); };
  // The row must be in edit mode before any field is set, and Post below stores all the changes
  // together.
  row.Edit();
  field(kFieldPhysicalId).SetAsString(r.NeuronId);
  // This is the field that the kMetaSW variable answers from.
  field(kFieldSoftware).SetAsString(TrimmedDeviceText(r.ProgramId));
  field(kFieldSubnet).SetAsInteger(r.Subnet);
  field(kFieldNode).SetAsInteger(r.Node);
  SetNodeTextFromDevice(node, r.Description);
  field(kFieldAddress).SetAsInteger(r.Address);
  for (int relay = 0; relay < 3; ++relay) {
    const TRelay& f = kRelays[relay];
    field(f.TimeField).SetAsInteger(r.RelayTime[relay]);
    field(f.AuxField).SetAsInteger(r.AuxRelay[relay]);
    field(f.LockField).SetAsInteger(r.RelayAddr[relay]);
    field(f.FirstField).SetAsInteger(r.UserFirst[relay]);
    field(f.LastField).SetAsInteger(r.UserLast[relay]);
    field(f.EntryField).SetAsBoolean(r.RelayEntry[relay]);
  }
  row.Post();
  // The record in memory follows only after Post, so it keeps its old subnet and node if storing
  // the row throws.
  data.Subnet = r.Subnet;
  data.Node = r.Node;
}

}  // namespace

// Fields not set here keep their defaults, so the description is empty and the reset sends it that
// way.
TFarselConfiguration FactoryConfiguration(const std::string& physicalId) {
  TFarselConfiguration r;
  r.NeuronId = physicalId;
  r.Subnet = 1;
  r.Node = 9;
  r.Address = 20000;
  // These are indexes into kTimingList, not seconds, although index 1 happens to mean 1 s.
  r.RelayTime = {1, 1, 1};
  // Gives the commands 0, 2 and 1. Relay 2, with command 2 and timing 1, travels as the byte 0x21,
  // command in the high nibble.
  for (int relay = 0; relay < 3; ++relay) r.AuxRelay[relay] = kRelays[relay].DefaultAux;
  r.RelayAddr = {10000, 0, 0};
  r.UserFirst = {1, 1, 1};
  r.UserLast = {9999, 9999, 9999};
  // All three inputs enabled make the flags byte 0x07.
  r.RelayEntry = {true, true, true};
  return r;
}

int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  return ProgramDeviceFromRow(node, [node](TTable& row, const TPlantLonValues& plant) {
    TFarselConfiguration record;
    FillFromRow(row, node, record);
    // True only when the module, read back, holds what was sent.
    return WriteFarselConfiguration(PhysicalIdOf(node), plant, record);
  });
}

int OnReadDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  return ReadDeviceIntoRow(node, [node](TTable& row) {
    TFarselConfiguration record;
    // Leaving here on failure keeps a partial answer out of the row.
    if (!ReadFarselConfiguration(PhysicalIdOf(node), record)) return false;
    WriteToRow(row, node, record);
    return true;
  });
}

// The node is ignored: the module to reset is named by the event's record, so it need not be in
// the tree.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return RunFactoryReset(static_cast<const TSetFactoryDefaultRecord*>(record), "Syncronizing Farsel %s",
                         [](const std::string& id, const TPlantLonValues& plant) {
                           return WriteFarselConfiguration(id, plant, FactoryConfiguration(id));
                         })
             ? 1
             : 0;
}

std::string ReadDeviceAddress(TTreeNode* node, const TTreeNodeDeviceData* data) {
  return ReadDeviceAddressWith(node, data, [](const std::string& id, int& address) {
    TFarselConfiguration read;
    // The address arrives inside the configuration status, so the full read is needed to get this
    // one value.
    if (!ReadFarselConfiguration(id, read)) return false;
    address = read.Address;
    return true;
  });
}

}  // namespace farsel
