// The controller's configuration exchange: the preset builder, the state
// machine fed by the reply parser, and the configuration read and write.
#include <cctype>
#include <string>

#include "platform/DebugOutput.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllGarvo/GarvoController.h"
#include "plugins/DllGarvo/bus/GarvoBus.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"

namespace garvo {

std::uint8_t ExchangeState = 0;

namespace {

constexpr int kDescriptionStatus = 0x82;
constexpr int kConfigurationStatus = 0x8A;
constexpr int kReplyWaitMs = 5000;
// Hex digits of code + identifier + payload of each status the parser reads.
constexpr std::size_t kDescriptionDigits = 2 + 12 + 2 * 16;
constexpr std::size_t kConfigurationDigits = 2 + 12 + 2 * 24;
// The pause after the preset, in ticks of 10 ms.
constexpr int kPresetPauseTicks = 24;

// The controller being read: replies from any other device are dropped.
std::string& ExpectedSource() {
  static std::string source;
  return source;
}

// The record the reply parser fills.
TGarvoConfiguration& ReadRecord() {
  static TGarvoConfiguration record;
  return record;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TGarvoConfiguration FactoryConfiguration(const std::string& physicalId) {
  TGarvoConfiguration c;
  c.NeuronId = physicalId;
  c.Subnet = 1;
  c.Node = 5;
  c.UserFirst = 1;
  c.UserLast = 9999;
  c.BlockFirst = 10000;
  c.BlockLast = 10000;
  c.DefDoorOpen = 10000;
  c.ComTmt = 60;
  c.CallTmt = 30;
  c.BaseProg = true;
  c.ButEnab = true;
  return c;
}

void ParseDeviceReply(const std::string& message) {
  TMainInterface* main = MainInterface();
  if (!main || message.size() < 14 || !IsHexText(message)) return;
  int position = 1;
  const int code = main->ReadPacketByte(message, position);
  if (code < 128 || code > 250) return;
  if (Upper(message.substr(2, 12)) != ExpectedSource()) return;
  position += 12;
  TGarvoConfiguration& record = ReadRecord();
  if (code == kDescriptionStatus && ExchangeState == 5 && message.size() >= kDescriptionDigits) {
    record.Description = DescriptionFromDevice(main->ReadPacketText(message, position, 16));
    ExchangeState = 6;
  } else if (code == kConfigurationStatus && ExchangeState == 7 && message.size() >= kConfigurationDigits) {
    record.UserFirst = main->ReadPacketWord(message, position);
    record.UserLast = main->ReadPacketWord(message, position);
    int lines[4] = {};
    main->ReadPacketBytes(message, position, lines);
    for (int i = 0; i < 4; ++i) record.Line[static_cast<std::size_t>(i)] = lines[i];
    record.BlockFirst = main->ReadPacketWord(message, position);
    record.BlockLast = main->ReadPacketWord(message, position);
    record.MainFirst = main->ReadPacketWord(message, position);
    record.MainLast = main->ReadPacketWord(message, position);
    record.DefDoorOpen = main->ReadPacketWord(message, position);
    record.SimbraBase = main->ReadPacketWord(message, position);
    record.ComTmt = main->ReadPacketByte(message, position);
    record.CallTmt = main->ReadPacketByte(message, position);
    const int flags = main->ReadPacketByte(message, position);
    record.ButMode = (flags & 0x01) != 0;
    record.BaseProg = (flags & 0x02) != 0;
    record.ButEnab = (flags & 0x04) != 0;
    record.SimbraMasterCount = main->ReadPacketByte(message, position);
    ExchangeState = 8;
  }
}

namespace {

// The configuration preset as it is built, field by field.
TBusMessage ConfigurationMessage(const std::string& target, const TGarvoConfiguration& c) {
  const int flags = (c.ButMode ? 0x01 : 0) | (c.BaseProg ? 0x02 : 0) | (c.ButEnab ? 0x04 : 0);
  TBusMessage message(0x89, Upper(target), kNeuronIdDigits);
  message.Address(kFieldUserFirst, c.UserFirst).Address(kFieldUserLast, c.UserLast);
  for (int i = 0; i < 4; ++i) message.Byte(kFieldLines[i], c.Line[static_cast<std::size_t>(i)]);
  message.Address(kFieldBlockFirst, c.BlockFirst)
      .Address(kFieldBlockLast, c.BlockLast)
      .Address(kFieldMainFirst, c.MainFirst)
      .Address(kFieldMainLast, c.MainLast)
      .Address(kFieldDefaultDoor, c.DefDoorOpen)
      .Address(kFieldZqBase, c.SimbraBase)
      .Byte(kFieldTalkTime, c.ComTmt)
      .Byte(kFieldCallTime, c.CallTmt)
      .Byte("flags", flags)
      .Byte(kFieldZqCount, c.SimbraMasterCount);
  return message;
}

}  // namespace

std::string ConfigurationPreset(const std::string& target, const TGarvoConfiguration& configuration) {
  return ConfigurationMessage(target, configuration).Text();
}

bool WriteGarvoConfiguration(const std::string& target, const std::string& domain, int domainLength,
                             int group, const TGarvoConfiguration& configuration, bool full) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  // The preset is built and checked before the first message goes out.
  const std::string preset = ConfigurationPreset(target, configuration);
  if (preset.empty()) return false;
  int subnet = configuration.Subnet;
  int node = configuration.Node;
  try {
    if (!main->SetNodeAddress(target, domain, domainLength, group, subnet, node)) return false;
    // The emptied list cannot be read back: its deletion counts only on the
    // controller's own acknowledgement, and nothing follows without it.
    if (full && !main->DeleteDatabaseListQuick(target, 11)) return false;
    main->SendDescriptionPreset(target, configuration.Description);
    main->SendConnectionMessage(preset);
    main->Delay(kPresetPauseTicks);
  } catch (...) {
    main->StopTimeout();
    return false;
  }
  // Nothing acknowledges the presets: the controller is in step only when it
  // holds, read back, what they carried.
  TGarvoConfiguration held;
  return ReadGarvoConfiguration(target, held) &&
         NodeAddressHeldAsSent(target, subnet, node, held.Subnet, held.Node) &&
         DescriptionHeld(target, configuration.Description, held.Description) &&
         MessageHeldAsSent("configuration", ConfigurationMessage(target, configuration),
                           ConfigurationMessage(target, held));
}

bool ReadGarvoConfiguration(const std::string& target, TGarvoConfiguration& out) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected() || !IsNeuronIdentifier(target)) return false;
  TGarvoConfiguration& record = ReadRecord();
  try {
    if (!main->ReadNodeIdentity(target, record.Subnet, record.Node, record.ProgramId)) return false;
    ::ResetExchangeState();
    ExpectedSource() = Upper(target);
    // Each state waits once its request has left: what came before answers
    // an earlier one.
    main->SendDescriptionRequest(target);
    ExchangeState = 5;
    if (!WaitForExchangeState(ExchangeState, 6, kReplyWaitMs)) return false;
    main->SendConfigurationRequest(target);
    ExchangeState = 7;
    if (!WaitForExchangeState(ExchangeState, 8, kReplyWaitMs)) return false;
    record.NeuronId = target;
    out = record;
    return true;
  } catch (...) {
    main->StopTimeout();
    return false;
  }
}

std::string ReadUserRange(TTreeNode* node, const TTreeNodeDeviceData* data) {
  TMainInterface* main = MainInterface();
  if (!main || !node || !data || !main->IsConnected()) return {};
  if (data->State == kStateVirtual || data->State == kStateNotInTree) return {};
  main->ShowSynchronizing(node);
  TGarvoConfiguration read;
  const bool done = ReadGarvoConfiguration(data->PhysicalId, read);
  AppendOutcome(done);
  return done ? std::to_string(read.UserFirst) + "-" + std::to_string(read.UserLast) : std::string();
}

}  // namespace garvo
