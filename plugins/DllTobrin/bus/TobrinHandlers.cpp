// The controller's bus events: programming a controller from its row,
// reading it back into the row, the factory reset of the physical
// controller and the reading of the call address it holds.
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTobrin/TobrinDevice.h"
#include "plugins/DllTobrin/bus/TobrinBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/PluginFrame.h"

namespace tobrin {
namespace {

// Collects the record that OnProgramDevice sends. The identifiers, subnet, node number and call
// address come from the node's record, the description from the node's text, and the remaining
// settings from the table row. The row's own copies of the identifier and address columns are not
// consulted here.
void FillFromRow(TTable& row, TTreeNode* node, TTobrinConfiguration& r) {
  const TTreeNodeDeviceData& data = *NodeData(node);
  auto integer = [&](const std::string& field) { return row.FieldByName(field).AsInteger(); };
  r.PhysicalId = data.PhysicalId;
  r.ProgramId = data.ProgramId;
  r.Subnet = data.Subnet;
  r.Node = data.Node;
  r.Description = node->Text();
  r.Address = data.Address;
  for (int line = 0; line < 4; ++line) r.Line[line] = integer(kFieldLines[line]);
  r.GarvoFirst = integer(kFieldGarvoFirst);
  r.GarvoLast = integer(kFieldGarvoLast);
  r.UserFirst = integer(kFieldUserFirst);
  r.UserLast = integer(kFieldUserLast);
  // Each special command is cut to its low byte before it goes into the record, so a stored 300 is
  // sent as 44.
  for (int button = 0; button < kSpecialButtons; ++button)
    r.SpecialCmd[button] = integer(kFieldSpecial[button]) & 0xFF;
  r.DoorTmt = integer(kFieldDoorTime);
  for (int line = 0; line < 4; ++line) r.ModeDCon[line] = row.FieldByName(kFieldModeFlags[line]).AsBoolean();
  r.PEType = row.FieldByName(kFieldPanelType).AsBoolean();
  // Buttons count from 1 and the array from 0, hence the shift by one. A key of 0 on one of the
  // first kSpecialButtons buttons is replaced by a value of its own, kSpecialBlank plus the
  // button's offset: button 3 gets kSpecialBlank + 2. On a later button 0 stays 0.
  for (int button = 1; button <= kButtons; ++button) {
    int& key = r.AddressKey[static_cast<std::size_t>(button - 1)];
    key = integer(KeyField(button));
    if (key == 0 && button <= kSpecialButtons) key = kSpecialBlank + button - 1;
  }
}

// Stores what was read from the controller in the row, the node's record and the node's text. Keys
// are stored as they were read, with no mapping of the kSpecialBlank values back to 0.
void WriteToRow(TTable& row, TTreeNode* node, const TTobrinConfiguration& r) {
  TTreeNodeDeviceData& data = *NodeData(node);
  auto field = [&](const std::string& name) -> TField& { return row.FieldByName(name); };
  row.Edit();
  field(kFieldPhysicalId).SetAsString(r.PhysicalId);
  field(kFieldSoftware).SetAsString(TrimmedDeviceText(r.ProgramId));
  field(kFieldSubnet).SetAsInteger(r.Subnet);
  field(kFieldNode).SetAsInteger(r.Node);
  field(kFieldAddress).SetAsInteger(r.Address);
  for (int line = 0; line < 4; ++line) field(kFieldLines[line]).SetAsInteger(r.Line[line]);
  field(kFieldGarvoFirst).SetAsInteger(r.GarvoFirst);
  field(kFieldGarvoLast).SetAsInteger(r.GarvoLast);
  field(kFieldUserFirst).SetAsInteger(r.UserFirst);
  field(kFieldUserLast).SetAsInteger(r.UserLast);
  for (int button = 0; button < kSpecialButtons; ++button)
    field(kFieldSpecial[button]).SetAsInteger(r.SpecialCmd[button]);
  field(kFieldDoorTime).SetAsInteger(r.DoorTmt);
  for (int line = 0; line < 4; ++line) field(kFieldModeFlags[line]).SetAsBoolean(r.ModeDCon[line]);
  field(kFieldPanelType).SetAsBoolean(r.PEType);
  for (int button = 1; button <= kButtons; ++button)
    field(KeyField(button)).SetAsInteger(r.AddressKey[static_cast<std::size_t>(button - 1)]);
  row.Post();
  // The node's record follows the row and is touched after Post, so an exception thrown while the
  // row is written leaves the record with its former values. FillFromRow takes these four values
  // from the record, so they must be kept in step with the row.
  data.PhysicalId = r.PhysicalId;
  data.Subnet = r.Subnet;
  data.Node = r.Node;
  data.Address = r.Address;
  data.AddressLoaded = r.Address != 0 ? 1 : 0;
  SetNodeTextFromDevice(node, r.Description);
}

}  // namespace

// Members not assigned here keep the defaults of TTobrinConfiguration. Every button gets its own
// number as its key, button 1 holding 1 and so on, so none is 0 and the blank replacement of
// FillFromRow is not needed.
TTobrinConfiguration FactoryConfiguration(const std::string& physicalId) {
  TTobrinConfiguration r;
  r.PhysicalId = physicalId;
  r.Subnet = 1;
  r.Node = 2;
  r.Address = 10000;
  r.GarvoFirst = 10000;
  r.GarvoLast = 10000;
  r.UserFirst = 1;
  r.UserLast = 9999;
  r.DoorTmt = 1;
  for (int button = 1; button <= kButtons; ++button)
    r.AddressKey[static_cast<std::size_t>(button - 1)] = button;
  return r;
}

int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  return ProgramDeviceFromRow(node, [node](TTable& row, const TPlantLonValues& plant) {
    TTobrinConfiguration record;
    FillFromRow(row, node, record);
    return ProgramDeviceConfiguration(PhysicalIdOf(node), plant, record);
  });
}

int OnReadDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  return ReadDeviceIntoRow(node, [node](TTable& row) {
    TTobrinConfiguration record;
    // A failed read returns before WriteToRow, which leaves the row and the node as they were.
    if (!ReadDeviceConfiguration(PhysicalIdOf(node), record)) return false;
    WriteToRow(row, node, record);
    return true;
  });
}

// The node argument is unused: the work is described by the event's record, and each identifier
// handed to the callback gets a factory configuration built for it. The boolean result becomes the
// event's answer, 1 or 0.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return RunFactoryReset(static_cast<const TSetFactoryDefaultRecord*>(record), "Syncronizing Tobrin %s",
                         [](const std::string& id, const TPlantLonValues& plant) {
                           return ProgramDeviceConfiguration(id, plant, FactoryConfiguration(id));
                         })
             ? 1
             : 0;
}

std::string ReadDeviceAddress(TTreeNode* node, const TTreeNodeDeviceData* data) {
  return ReadDeviceAddressWith(node, data, [](const std::string& id, int& address) {
    TTobrinConfiguration read;
    // The whole configuration is read for the sake of one number. On failure the caller's address
    // is not assigned.
    if (!ReadDeviceConfiguration(id, read)) return false;
    address = read.Address;
    return true;
  });
}

}  // namespace tobrin
