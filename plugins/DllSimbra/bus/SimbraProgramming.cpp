// The plate's programming and factory reset, both one configuration preset.
#include <cstdint>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllSimbra/SimbraPlate.h"
#include "plugins/DllSimbra/bus/SimbraBus.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"

namespace simbra {
namespace {

// The pause after an acknowledged preset.
constexpr int kPresetPauseMs = 2500;

TSimbraConfiguration FromRow(TTable& row, const TTreeNodeDeviceData& data) {
  auto number = [&](const char* field) { return row.FieldByName(field).AsInteger(); };
  auto flag = [&](const char* field) { return row.FieldByName(field).AsBoolean(); };
  TSimbraConfiguration c;
  c.NeuronId = row.FieldByName(kFieldPhysicalId).AsString();
  c.Address = data.Address;
  c.LastAddress = number(kFieldLastAddress);
  c.BlockUserFirst = number(kFieldBlockUserFirst);
  c.BlockUserCount = number(kFieldBlockUserCount);
  const int callOffset = number(kFieldCallOffset);
  c.CallOffset = callOffset - c.BlockUserFirst;
  // A released first call (-1) goes out as the difference's low byte, as
  // every offset does.
  if (callOffset == -1) c.CallOffset = static_cast<std::int8_t>(c.CallOffset & 0xFF);
  c.UsedButtons = number(kFieldUsedButtons);
  c.PlateType = flag(kFieldPlateType);
  c.ButtonMode = flag(kFieldButtonMode);
  c.PEMode = flag(kFieldPanelMode);
  c.PorterButtonEn = flag(kFieldPorterButton);
  c.PEConfigMode = flag(kFieldConfigMode);
  return c;
}

}  // namespace

TSimbraConfiguration FactoryConfiguration(const std::string& physicalId) {
  TSimbraConfiguration c;
  c.NeuronId = physicalId;
  c.Address = 1;
  c.LastAddress = 1;
  c.BlockUserFirst = 1;
  c.BlockUserCount = 100;
  c.CallOffset = 0;
  c.UsedButtons = 4;
  c.PlateType = true;
  c.PEConfigMode = true;
  return c;
}

std::string ConfigurationPreset(const std::string& target, const TSimbraConfiguration& c) {
  const int flags = (c.PlateType ? 0x01 : 0) | (c.ButtonMode ? 0x02 : 0) | (c.PEMode ? 0x04 : 0) |
                    (c.PorterButtonEn ? 0x08 : 0) | (c.PEConfigMode ? 0x10 : 0);
  return TBusMessage(0xB1, target)
      .Address(kFieldAddress, c.Address)
      .Address(kFieldLastAddress, c.LastAddress)
      .Address(kFieldBlockUserFirst, c.BlockUserFirst)
      .Byte(kFieldBlockUserCount, c.BlockUserCount)
      .Add(kFieldCallOffset, c.CallOffset, 2, TWire::Signed)
      .Byte(kFieldUsedButtons, c.UsedButtons)
      .Byte("flags", flags)
      .Text();
}

bool SendSimbraConfigurationPreset(const std::string& target, const TSimbraConfiguration& configuration) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  const std::string preset = ConfigurationPreset(target, configuration);
  if (preset.empty()) return false;
  try {
    ::ResetExchangeState();
    return main->SendMessageAndWait(preset, kPresetPauseMs);
  } catch (...) {
    return false;
  }
}

// evSetFactoryDefault, record TSetFactoryDefaultRecord: the factory preset to
// the physical plate; neither row nor node changes.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const std::string id = FactoryResetTarget(record);
  if (id.empty()) return 0;
  TMainInterface* main = MainInterface();
  main->UserInterfaceCommand(uicSetStatusText, FormatTranslated("Syncronizing Simbra %s", id));
  const bool done = SendSimbraConfigurationPreset(id, FactoryConfiguration(id));
  AppendOutcome(done);
  return done ? 1 : 0;
}

// evProgramDevice: the plate's row and address to the device. 1 when
// programmed or skipped (not connected, in step, virtual identifier, not in
// the tree); 0 when the row is missing, a value is refused or the device did
// not acknowledge.
int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  const TProgramStart start = ProgrammingStart(node);
  if (start != TProgramStart::Go) return AnswerOf(start);
  TMainInterface* main = MainInterface();
  const TTreeNodeDeviceData* data = NodeData(node);
  bool done = false;
  {
    TDeviceRow row(node);
    if (row.Found()) {
      main->UserInterfaceCommand(uicSetStatusText,
                                 FormatTranslated("Syncronizing Simbra %s", data->PhysicalId));
      try {
        // Loads the address when the node has not been asked for it yet.
        OwnData(node, kMetaAddressVyr);
        const TSimbraConfiguration configuration = FromRow(*row.Table(), *data);
        done = SendSimbraConfigurationPreset(data->PhysicalId, configuration);
      } catch (const EDatabaseError& error) {
        DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
      }
    }
  }
  if (done) main->SetNodeState(node, nscProgrammed);
  AppendOutcome(done);
  return done ? 1 : 0;
}

}  // namespace simbra
