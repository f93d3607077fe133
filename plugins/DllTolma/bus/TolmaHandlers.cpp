// The router's bus events: programming it from its rows, reading it back
// into its rows and node, and the factory reset of the physical router.
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTolma/TolmaBlocks.h"
#include "plugins/DllTolma/TolmaRouter.h"
#include "plugins/DllTolma/bus/TolmaBus.h"
#include "plugins/frame/BoundStatements.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/PlantDatabase.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/TranslatedFormats.h"

namespace tolma {
namespace {

// The configuration the row and the node describe, without blocks.
TTolmaConfiguration FromRow(TTable& row, TTreeNode* node) {
  auto number = [&](const char* field) { return row.FieldByName(field).AsInteger(); };
  TTolmaConfiguration c;
  c.PhysicalId = row.FieldByName(kFieldPhysicalId).AsString();
  c.ProgramId = NodeData(node)->ProgramId;
  c.Subnet = number(kFieldSubnet);
  c.Node = number(kFieldNode);
  c.Description = node->Text();
  for (std::size_t i = 0; i < 4; ++i) c.Line[i] = number(kFieldLines[i]);
  for (std::size_t i = 0; i < 8; ++i) c.Porter[i] = number(kFieldPorters[i]);
  return c;
}

// The router's blocks into the configuration; false, with a message, when
// the two lines together hold more than the device's table takes.
bool AddBlocks(TTolmaConfiguration& c, TTreeNode* node) {
  const std::vector<TBlockRow> rows = ReadBlockRows(*MainInterface(), NodeData(node)->PhysicalId);
  if (rows.size() > c.Block.size()) {
    ShowPlainMessage(FormatTextAndNumber("The blocks of %s are too many for the device: %d, at most 64",
                                         node->Text(), static_cast<int>(rows.size())));
    return false;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TBlockRow& r = rows[i];
    c.Block[i] = {r.Line, r.UserFirst, r.UserLast, r.BlockFirst, r.BlockLast, r.SimbraBase, r.SimbraCount, 0};
  }
  return true;
}

// Writes what was read into the row, the blocks and the node, in one
// transaction. A line router whose device reports two different lines
// becomes a panel router: its type in the device list, its class and its
// picture.
void StoreRead(TTable& row, TTreeNode* node, const TTolmaConfiguration& c, bool blockMode) {
  TMainInterface& main = *MainInterface();
  TTreeNodeDeviceData& data = *NodeData(node);
  const int plant = main.GetPlantCode();
  TTransaction transaction(PlantDatabase(main));
  row.Edit();
  row.FieldByName(kFieldPhysicalId).SetAsString(c.PhysicalId);
  row.FieldByName(kFieldSoftware).SetAsString(TrimmedDeviceText(c.ProgramId));
  row.FieldByName(kFieldSubnet).SetAsInteger(c.Subnet);
  row.FieldByName(kFieldNode).SetAsInteger(c.Node);
  for (std::size_t i = 0; i < 4; ++i) row.FieldByName(kFieldLines[i]).SetAsInteger(c.Line[i]);
  for (std::size_t i = 0; i < 8; ++i) row.FieldByName(kFieldPorters[i]).SetAsInteger(c.Porter[i]);
  row.Post();
  std::vector<TBlockRow> blocks;
  for (std::size_t i = 0; i < c.Block.size(); ++i) {
    const TBlockEntry& e = c.Block[i];
    if (e.Line == 0) continue;
    blocks.push_back({static_cast<int>(i), e.Line, "", e.UserFirst, e.UserLast, e.BlockFirst, e.BlockLast,
                      e.SimbraBase, e.SimbraCount});
  }
  if (!ReplaceBlockRows(main, c.PhysicalId, 0, blocks)) throw EDatabaseError("TolmaBlocks cannot be written");
  const bool becomesPanelRouter = !blockMode && data.ProgramId == kLineRouterClass;
  if (becomesPanelRouter)
    ExecuteBound(
        "UPDATE Dispositivi SET DspProgramId = :class WHERE ImpCodice = :plant AND DspNeuronId = :id",
        {{"class", kPanelRouterClass}, {"plant", plant}, {"id", c.PhysicalId}});
  transaction.Commit();
  if (becomesPanelRouter) {
    data.ProgramId = kPanelRouterClass;
    const int image = main.GetImageIndex(kPanelRouterClass);
    node->SetImageIndex(image);
    node->SetSelectedIndex(image);
  }
  SetNodeTextFromDevice(node, c.Description);
  data.PhysicalId = c.PhysicalId;
  data.Subnet = c.Subnet;
  data.Node = c.Node;
}

}  // namespace

// evProgramDevice: programs the router from its row (a line router with its
// blocks). 1 when programmed or skipped (not connected, in step, virtual
// identifier, not in the tree); 0 when the row is missing, the blocks do not
// fit, a value is refused or the write failed.
int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  return ProgramDeviceFromRow(node, [node](TTable& row, const TPlantLonValues& plant) {
    TTolmaConfiguration configuration = FromRow(row, node);
    const bool lineRouter = IsLineRouter(node);
    if (lineRouter && !AddBlocks(configuration, node)) return false;
    return SendConfiguration(NodeData(node)->PhysicalId, plant.Domain, plant.DomainLength, plant.Group,
                             configuration, lineRouter);
  });
}

// evReadDevice: reads the router back into its rows and node; 1 on success.
int OnReadDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  return ReadDeviceIntoRow(node, [node](TTable& row) {
    TTolmaConfiguration read;
    bool blockMode = IsLineRouter(node);
    if (!ReadConfiguration(NodeData(node)->PhysicalId, read, blockMode)) return false;
    StoreRead(row, node, read, blockMode);
    return true;
  });
}

// evSetFactoryDefault, record TSetFactoryDefaultRecord: writes the factory
// configuration into the physical router; nothing goes into the database.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return RunFactoryReset(static_cast<const TSetFactoryDefaultRecord*>(record), "Syncronizing Tolma %s",
                         [](const std::string& id, const TPlantLonValues& plant) {
                           return SendConfiguration(id, plant.Domain, plant.DomainLength, plant.Group,
                                                    FactoryConfiguration(id), false);
                         })
             ? 1
             : 0;
}

}  // namespace tolma
