// The door-open module's configuration message: the receivers' message with
// the system address, the door-open time, the call time, a zero byte and the
// talk time, the two times taken from the block controller each time the
// module is programmed (they are not kept in its row).
#include <charconv>
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllGostel/DoorOpenModule.h"
#include "plugins/callmodules_c/CallModuleFamily.h"
#include "plugins/frame/ReceiverPreset.h"
#include "plugins/frame/UserDevices.h"

namespace gostel {
namespace {

constexpr char kBlockControllerClassId[] = "Garvo";
constexpr int kDefaultCallTime = 30;
constexpr int kDefaultTalkTime = 60;

// A time answered by the block controller; `fallback` when it is no number.
int TimeOr(TTreeNode* controller, const char* caption, int fallback) {
  const std::string text = MainInterface()->GetData(controller, TranslateText(caption));
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return text.empty() || error != std::errc() || at != end ? fallback : value;
}

bool Send(const std::string& physicalId, const TGostelConfiguration& record) {
  return callmodules_c::SendPreset(physicalId, ConfigurationPresetText(physicalId, record));
}

}  // namespace

std::string ConfigurationPresetText(const std::string& physicalId, const TGostelConfiguration& record) {
  return ReceiverPresetText(physicalId,
                            {record.SystemAddress, record.DoorOpenTime, record.CallTime, 0, record.TalkTime});
}

void ReadBlockControllerTimes(TTreeNode* node, int& callTime, int& talkTime) {
  TMainInterface* main = MainInterface();
  callTime = kDefaultCallTime;
  talkTime = kDefaultTalkTime;
  for (TTreeNode* each = node; main && each; each = main->GetParent(each)) {
    const TTreeNodeDeviceData* data = NodeData(each);
    if (data && data->ProgramId == kBlockControllerClassId) {
      callTime = TimeOr(each, "Call time (s)", kDefaultCallTime);
      talkTime = TimeOr(each, "Talk time (s)", kDefaultTalkTime);
      return;
    }
  }
}

bool ProgramFromRow(TTreeNode* node, TTable& row) {
  TGostelConfiguration record;
  record.PhysicalId = row.FieldByName("DspNeuronId").AsString();
  record.SystemAddress = row.FieldByName(callmodules_c::kFieldSystemAddress).AsInteger();
  record.DoorOpenTime = row.FieldByName(kFieldDoorOpenTime).AsInteger();
  ReadBlockControllerTimes(node, record.CallTime, record.TalkTime);
  return Send(NodeData(node)->PhysicalId, record);
}

bool SendFactoryConfiguration(const std::string& physicalId) {
  TGostelConfiguration record;
  record.PhysicalId = physicalId;
  record.SystemAddress = callmodules_c::kFactoryAddress;
  return Send(physicalId, record);
}

}  // namespace gostel
