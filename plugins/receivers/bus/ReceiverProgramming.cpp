// Programming a receiver from its row and putting a receiver, known only by
// its identifier, back to its factory values, with the configuration message
// both send.
#include <exception>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/ReceiverPreset.h"
#include "plugins/frame/UserDevices.h"
#include "plugins/receivers/ReceiverFamily.h"
#include "plugins/receivers/bus/ReceiverConfiguration.h"

namespace receivers {
namespace {

// The pause after the acknowledgement, before the next message.
constexpr int kPauseAfterPresetMs = 2500;

TReceiverConfiguration ConfigurationFromRow(TTable& table) {
  TReceiverConfiguration record;
  record.PhysicalId = table.FieldByName(kFieldPhysicalId).AsString();
  record.Addr1 = table.FieldByName(kFieldSystemAddress).AsInteger();
  if (record.Addr1 < 0) record.Addr1 = 0;
  record.Addr2 = table.FieldByName(kFieldCall2).AsInteger();
  record.Addr3 = table.FieldByName(kFieldCall3).AsInteger();
  record.CallProgress = table.FieldByName(kFieldCallProgress).AsInteger();
  record.IntercommIndex = table.FieldByName(kFieldIntercom).AsInteger();
  return record;
}

}  // namespace

TReceiverConfiguration FactoryConfiguration(const std::string& physicalId) {
  return {physicalId, 0xFFFF, 0xFFFF, 0xFFFF, 1, 0xFFFF};
}

std::string ConfigurationPresetText(const std::string& physicalId, const TReceiverConfiguration& record) {
  return ReceiverPresetText(physicalId, {record.Addr1 < 0 ? 0 : record.Addr1, record.Addr2, record.Addr3,
                                         record.IntercommIndex, record.CallProgress});
}

bool SendConfigurationPreset(const std::string& physicalId, const TReceiverConfiguration& record) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  try {
    const std::string text = ConfigurationPresetText(physicalId, record);
    if (text.empty()) return false;
    ResetExchangeState();
    return main->SendMessageAndWait(text, kPauseAfterPresetMs);
  } catch (const std::exception& error) {
    DebugOutput((std::string(Member().DebugPrefix) + error.what()).c_str());
    return false;
  }
}

// evProgramDevice: sends the node's row to the receiver; the node is in step
// when it acknowledged. Where it starts is the frame's ProgrammingStart: a
// node that needs nothing (not connected, empty tree, state "X", "V" or "#")
// answers true with nothing done. Answers the outcome.
int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TMainInterface* main = MainInterface();
  const TProgramStart start = ProgrammingStart(node);
  if (start != TProgramStart::Go) return AnswerOf(start);
  const TTreeNodeDeviceData* data = NodeData(node);
  const TReceiverMember& member = Member();
  bool result = false;
  {
    TDeviceRow row(node);
    if (row.Found()) {
      if (member.ProgramStatus)
        main->UserInterfaceCommand(uicSetStatusText,
                                   FormatTranslated(member.ProgramStatus, data->PhysicalId));
      else
        main->ShowSynchronizing(node);
      const TReceiverConfiguration record = ConfigurationFromRow(*row.Table());
      if (member.TracesProgramming)
        DebugOutput(("Programming device " + data->PhysicalId + ", class " + node->Text()).c_str());
      result = SendConfigurationPreset(data->PhysicalId, record);
      if (member.TracesProgramming)
        DebugOutput((std::string("Programmnig over. Result = ") + (result ? "1" : "0")).c_str());
    }
  }
  if (result) main->SetNodeState(node, nscProgrammed);
  AppendOutcome(result);
  return result ? 1 : 0;
}

// evSetFactoryDefault, record TSetFactoryDefaultRecord: writes the factory
// values into the receiver of the record's identifier; nothing goes into the
// database. False, with no message, while not connected or for a virtual
// identifier; false, the installer told, for one that does not fit the class.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return ResetToFactory(record, Member().FactoryStatus, [](const std::string& physicalId) {
    return SendConfigurationPreset(physicalId, FactoryConfiguration(physicalId));
  });
}

}  // namespace receivers
