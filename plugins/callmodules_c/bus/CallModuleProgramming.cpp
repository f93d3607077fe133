// Programming a call module from its row and putting a module, known only by
// its identifier, back to its factory values; the message the members of
// group C send for both, and the exchange every member's message goes through.
#include <exception>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/callmodules_c/CallModuleFamily.h"
#include "plugins/callmodules_c/bus/CallModuleConfiguration.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules_c {
namespace {

constexpr int kPresetCode = 0x8E;
// The pause after the acknowledgement, before the next message.
constexpr int kPauseAfterPresetMs = 2500;

void Trace(const std::string& text) { DebugOutput((Member().DebugPrefix + text).c_str()); }

}  // namespace

std::string ConfigurationPresetText(const std::string& physicalId, const TCallModuleConfiguration& record) {
  return TBusMessage(kPresetCode, physicalId).LowBits(record.SystemAddress, 4).Text();
}

bool SendConfigurationPreset(const std::string& physicalId, const TCallModuleConfiguration& record) {
  return SendPreset(physicalId, ConfigurationPresetText(physicalId, record));
}

bool ProgramFromRow(TTreeNode* node, TTable& row) {
  TCallModuleConfiguration record;
  record.PhysicalId = row.FieldByName(kFieldPhysicalId).AsString();
  record.SystemAddress = row.FieldByName(kFieldSystemAddress).AsInteger();
  return SendConfigurationPreset(NodeData(node)->PhysicalId, record);
}

bool SendFactoryConfiguration(const std::string& physicalId) {
  return SendConfigurationPreset(physicalId, {physicalId, kFactoryAddress});
}

bool SendPreset(const std::string& physicalId, const std::string& text) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  try {
    // An empty text is a message refused where it was built: nothing goes.
    if (text.empty()) return false;
    ResetExchangeState();
    return main->SendMessageAndWait(text, kPauseAfterPresetMs);
  } catch (const std::exception& error) {
    Trace(error.what());
    return false;
  }
}

// evProgramDevice: sends the node's row to the module; the node is in step
// when it acknowledged. Where it starts is the frame's ProgrammingStart: a
// node that needs nothing (not connected, empty tree, state "X", "V" or "#")
// answers true with nothing done; a node without its row answers false.
// Answers the outcome.
int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  const TProgramStart start = ProgrammingStart(node);
  if (start != TProgramStart::Go) return AnswerOf(start);
  bool result = false;
  {
    TDeviceRow row(node);
    if (row.Found()) {
      main->ShowSynchronizing(node);
      result = Member().Program(node, *row.Table());
    }
  }
  if (result) main->SetNodeState(node, nscProgrammed);
  AppendOutcome(result);
  return result ? 1 : 0;
}

// evSetFactoryDefault, record TSetFactoryDefaultRecord: writes the factory
// values into the module of the record's identifier; nothing goes into the
// database. False, with no message, while not connected or for a virtual
// identifier.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  const TCallModuleMember& member = Member();
  if (member.FactoryStatus)
    return ResetToFactory(record, member.FactoryStatus, member.SendFactoryConfiguration);
  const std::string physicalId = FactoryResetTarget(record);
  if (physicalId.empty()) return 0;
  const bool result = member.SendFactoryConfiguration(physicalId);
  AppendOutcome(result);
  return result ? 1 : 0;
}

}  // namespace callmodules_c
