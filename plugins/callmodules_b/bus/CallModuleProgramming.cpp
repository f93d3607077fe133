// Programming a call module from its row and putting one, known only by its
// identifier, back to its factory values, with the configuration message
// both send.
#include <exception>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/callmodules_b/CallModuleFamily.h"
#include "plugins/callmodules_b/bus/CallModuleConfiguration.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules {
namespace {

constexpr int kPresetCode = 0xB7;
// The pause after the acknowledgement, before the next message.
constexpr int kPauseAfterPresetMs = 2500;
// Every address of a device reset to its factory values: none.
constexpr int kNoAddress = 0xFFFF;

void DebugLine(const std::string& text) {
  TPluginFrame* self = PluginInterface();
  DebugOutput(((self ? std::string(self->Parameters().ModelWord) : std::string()) + ": " + text).c_str());
}

TCallModuleConfiguration GroupConfiguration(TTable& table) {
  TCallModuleConfiguration record;
  record.PhysicalId = table.FieldByName(kFieldPhysicalId).AsString();
  record.Addr1 = table.FieldByName(kFieldSystemAddress).AsInteger();
  record.Addr2 = table.FieldByName(kFieldCall2).AsInteger();
  record.Addr3 = table.FieldByName(kFieldCall3).AsInteger();
  record.CallProgress = table.FieldByName(kFieldCallProgress).AsInteger();
  return record;
}

}  // namespace

TCallModuleConfiguration FactoryConfiguration(const std::string& physicalId) {
  return {physicalId, kNoAddress, kNoAddress, kNoAddress, kNoAddress};
}

std::string ConfigurationPresetText(const std::string& physicalId, const TCallModuleConfiguration& record) {
  return TBusMessage(kPresetCode, physicalId)
      .LowBits(record.Addr1, 4)
      .LowBits(record.Addr2, 4)
      .LowBits(record.Addr3, 4)
      .LowBits(record.CallProgress, 4)
      .Text();
}

bool SendConfigurationPreset(const std::string& physicalId, const TCallModuleConfiguration& record) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  try {
    const std::string text = ConfigurationPresetText(physicalId, record);
    if (text.empty()) return false;
    ResetExchangeState();
    return main->SendMessageAndWait(text, kPauseAfterPresetMs);
  } catch (const std::exception& error) {
    DebugLine(error.what());
    return false;
  }
}

int ProgramFromRow(TTreeNode* node, TCallModuleConfiguration (*fromRow)(TTable& table)) {
  TMainInterface* main = MainInterface();
  const TProgramStart start = ProgrammingStart(node);
  if (start != TProgramStart::Go) return AnswerOf(start);
  bool result = false;
  {
    TDeviceRow row(node);
    if (row.Found()) {
      main->ShowSynchronizing(node);
      result = SendConfigurationPreset(NodeData(node)->PhysicalId, fromRow(*row.Table()));
    }
  }
  if (result) main->SetNodeState(node, nscProgrammed);
  AppendOutcome(result);
  return result ? 1 : 0;
}

int ResetToFactoryValues(void* record, const char* statusFormat) {
  return ResetToFactory(record, statusFormat, [](const std::string& physicalId) {
    return SendConfigurationPreset(physicalId, FactoryConfiguration(physicalId));
  });
}

// evProgramDevice: sends the node's row to the call module. Answers the outcome.
int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  return ProgramFromRow(node, GroupConfiguration);
}

// evSetFactoryDefault: every address of the call module of the record's
// identifier back to none.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return ResetToFactoryValues(record, Member().FactoryStatus);
}

}  // namespace callmodules
