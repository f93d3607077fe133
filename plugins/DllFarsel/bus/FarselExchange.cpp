// The module's configuration exchange: the preset builder, the reply parser
// with its exchange state, and the configuration read and write.
#include <string>

#include "platform/DebugOutput.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/DllFarsel/bus/FarselBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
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

bool Fits(int value, int last) { return value >= 0 && value <= last; }

}  // namespace

std::string ConfigurationPreset(const std::string& target, const TFarselConfiguration& r) {
  if (!IsHexText(target, 12) || !Fits(r.Address, 0xFFFF)) return {};
  std::string text = "8B" + target + HexDigits(r.Address, 4);
  for (int relay = 0; relay < 3; ++relay) {
    if (!Fits(r.AuxRelay[relay], 15) || !Fits(r.RelayTime[relay], 15)) return {};
    text += HexDigits(r.AuxRelay[relay] * 16 + r.RelayTime[relay], 2);
  }
  for (const int address : r.RelayAddr) {
    if (!Fits(address, 0xFFFF)) return {};
    text += HexDigits(address, 4);
  }
  for (int relay = 0; relay < 3; ++relay) {
    if (!Fits(r.UserFirst[relay], 0xFFFF) || !Fits(r.UserLast[relay], 0xFFFF)) return {};
    text += HexDigits(r.UserFirst[relay], 4) + HexDigits(r.UserLast[relay], 4);
  }
  const int flags =
      (r.RelayEntry[0] ? 0x01 : 0) | (r.RelayEntry[1] ? 0x02 : 0) | (r.RelayEntry[2] ? 0x04 : 0);
  return text + HexDigits(flags, 2);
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
    for (int& address : record.RelayAddr) address = main->ReadPacketWord(message, position);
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
  if (preset.empty() || !LonAddressFits(plant, record.Subnet, record.Node)) {
    DebugOutput(
        (std::string("Farsel ") + target + ": configuration not sent: a value is out of range").c_str());
    return false;
  }
  try {
    int subnet = record.Subnet;
    int node = record.Node;
    if (!main->SetNodeAddress(target, plant.Domain, plant.DomainLength, plant.Group, subnet, node))
      return false;
    main->SendDescriptionPreset(target, record.Description);
    main->SendConnectionMessage(preset);
    main->Delay(kPresetPauseTicks);
    return true;
  } catch (...) {
    return false;
  }
}

bool ReadFarselConfiguration(const std::string& target, TFarselConfiguration& out) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected() || !IsHexText(target, 12)) return false;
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
