// The module's configuration exchange: the preset builder, the reply parser
// with its exchange state, and the configuration read and write.
#include <string>

#include "platform/DebugOutput.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/DllFarsel/FarselModule.h"
#include "plugins/DllFarsel/bus/FarselBus.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/PluginFrame.h"

namespace farsel {

std::uint8_t ExchangeState = 0;

namespace {

constexpr int kDescriptionStatus = 0x82;
constexpr int kConfigurationStatus = 0x8C;
// The wait for the description and for the configuration.
constexpr int kAnswerWaitMs = 5000;
constexpr int kPresetPauseTicks = 24;  // 240 ms
// Hex digits of code + source identifier + payload of each status the parser reads.
constexpr std::size_t kDescriptionDigits = 2 + 12 + 2 * 16;
constexpr std::size_t kConfigurationDigits = 2 + 12 + 2 * 24;

// The record the parser fills, and the module a read waits for.
TFarselConfiguration& Received() {
  static TFarselConfiguration record;
  return record;
}
std::string& ReadTarget() {
  static std::string target;
  return target;
}

}  // namespace

namespace {

// The configuration preset as it is built, field by field.
TBusMessage ConfigurationMessage(const std::string& target, const TFarselConfiguration& r) {
  TBusMessage message(0x8B, target, kNeuronIdDigits);
  message.Address(kFieldAddress, r.Address);
  // Each relay's command and timing share one byte, a nibble each.
  for (int relay = 0; relay < 3; ++relay)
    message.Add(kRelays[relay].AuxField, r.AuxRelay[relay], 1, TWire::Count)
        .Add(kRelays[relay].TimeField, r.RelayTime[relay], 1, TWire::Count);
  for (int relay = 0; relay < 3; ++relay) message.Address(kRelays[relay].LockField, r.RelayAddr[relay]);
  for (int relay = 0; relay < 3; ++relay)
    message.Address(kRelays[relay].FirstField, r.UserFirst[relay])
        .Address(kRelays[relay].LastField, r.UserLast[relay]);
  const int flags =
      (r.RelayEntry[0] ? 0x01 : 0) | (r.RelayEntry[1] ? 0x02 : 0) | (r.RelayEntry[2] ? 0x04 : 0);
  message.Byte("flags", flags);
  return message;
}

}  // namespace

std::string ConfigurationPreset(const std::string& target, const TFarselConfiguration& record) {
  return ConfigurationMessage(target, record).Text();
}

void ParseDeviceReply(const std::string& message) {
  TMainInterface* main = MainInterface();
  if (!main || message.size() < 14 || !IsHexText(message, message.size())) return;
  int position = 1;
  const int code = main->ReadPacketByte(message, position);
  if (code < 128 || code > 250) return;
  // Every device sends its own identifier: only the module asked is heard.
  if (!ComesFrom(message, ReadTarget())) return;
  position += 12;
  TFarselConfiguration& record = Received();
  if (code == kDescriptionStatus && ExchangeState == 5 && message.size() >= kDescriptionDigits) {
    record.Description = ReadDescriptionText(message, position);
    ExchangeState = 6;
  } else if (code == kConfigurationStatus && ExchangeState == 7 && message.size() >= kConfigurationDigits) {
    record.Address = main->ReadPacketWord(message, position);
    for (int relay = 0; relay < 3; ++relay) {
      const int byte = main->ReadPacketByte(message, position);
      record.RelayTime[relay] = byte & 0x0F;
      record.AuxRelay[relay] = byte >> 4;
    }
    for (int& address : record.RelayAddr) address = StoredAddress(main->ReadPacketWord(message, position));
    for (int relay = 0; relay < 3; ++relay) {
      record.UserFirst[relay] = main->ReadPacketWord(message, position);
      record.UserLast[relay] = main->ReadPacketWord(message, position);
    }
    const int flags = main->ReadPacketByte(message, position);
    for (int relay = 0; relay < 3; ++relay) record.RelayEntry[relay] = (flags & (1 << relay)) != 0;
    ExchangeState = 8;
  }
}

bool WriteFarselConfiguration(const std::string& target, const TPlantLonValues& plant,
                              const TFarselConfiguration& record) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  // Every message is built and checked before the first one goes out.
  const std::string preset = ConfigurationPreset(target, record);
  if (preset.empty() || !CheckLonAddress(target, plant, record.Subnet, record.Node)) return false;
  int subnet = record.Subnet;
  int node = record.Node;
  try {
    if (!main->SetNodeAddress(target, plant.Domain, plant.DomainLength, plant.Group, subnet, node))
      return false;
    main->SendDescriptionPreset(target, record.Description);
    main->SendConnectionMessage(preset);
    main->Delay(kPresetPauseTicks);
  } catch (...) {
    return false;
  }
  // Nothing acknowledges the presets: the module is in step only when it
  // holds, read back, what they carried.
  TFarselConfiguration held;
  return ReadFarselConfiguration(target, held) &&
         NodeAddressHeldAsSent(target, subnet, node, held.Subnet, held.Node) &&
         DescriptionHeld(target, record.Description, held.Description) &&
         MessageHeldAsSent("configuration", ConfigurationMessage(target, record),
                           ConfigurationMessage(target, held));
}

bool ReadFarselConfiguration(const std::string& target, TFarselConfiguration& out) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected() || !IsNeuronIdentifier(target)) return false;
  TFarselConfiguration& record = Received();
  try {
    if (!main->ReadNodeIdentity(target, record.Subnet, record.Node, record.ProgramId)) return false;
    ResetExchangeState();
    ReadTarget() = target;
    if (!RequestDescriptionAndConfiguration(target, ExchangeState, kAnswerWaitMs)) return false;
    record.NeuronId = target;
    out = record;
    return true;
  } catch (...) {
    main->StopTimeout();
    return false;
  }
}

}  // namespace farsel
