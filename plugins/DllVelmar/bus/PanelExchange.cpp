// The panel's configuration exchange: the state machine fed by the reply
// parser, the configuration read and write, and the two preset builders.
#include <bit>
#include <cctype>
#include <cmath>

#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/DllVelmar/bus/VelmarBus.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/PluginFrame.h"

namespace velmar {

std::uint8_t PanelExchangeState = 0;
std::uint8_t PanelAckState = 0;

namespace {

constexpr int kDescriptionStatus = 0x82;
constexpr int kConfigurationStatus = 0x91;
constexpr int kMemoryDataAck = 0x95;
constexpr int kTradesmanStatus = 0x99;
constexpr int kDescriptionWaitMs = 5000;
constexpr int kConfigurationWaitMs = 20000;
// Hex digits of code + identifier + payload of each status the parser reads.
constexpr std::size_t kDescriptionDigits = 2 + 12 + 32;
constexpr std::size_t kConfigurationDigits = 2 + 12 + 2 * 21;
constexpr std::size_t kTradesmanDigits = 2 + 12 + 2 * 5;

bool IsHex(const std::string& text) {
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Hours and minutes of a time of day; seconds dropped.
void HourMinute(double time, int& hour, int& minute) {
  const double fraction = time - std::floor(time);
  long seconds = std::lround(fraction * 86400.0);
  if (seconds >= 86400) seconds = 86399;
  hour = static_cast<int>(seconds / 3600);
  minute = static_cast<int>((seconds % 3600) / 60);
}

// Waits until the exchange reaches `target` or `ms` run out, pumping the
// message loop; true when reached.
bool WaitForState(TMainInterface& main, int target, int ms) {
  main.StartTimeout(ms);
  // The bus time-out ends the wait; the GUI-thread bound behind it only
  // guards against a time-out that never fires.
  Gui().WaitUntil([&] { return PanelExchangeState == target || main.TimedOut(); },
                  GuiThreadServices::Millis(ms + 1000));
  main.StopTimeout();
  return PanelExchangeState == target;
}

// The panel being read: answers of any other device are not its.
std::string& ReadTarget() {
  static std::string target;
  return target;
}

// The weekdays whose band the read in progress has, one bit each (bit 0
// Monday).
std::uint8_t& BandsRead() {
  static std::uint8_t days = 0;
  return days;
}

}  // namespace

TVelmarConfiguration& PanelConfiguration() {
  static TVelmarConfiguration record;
  return record;
}

void ResetExchangeState() {
  if (TMainInterface* main = MainInterface()) main->ResetRequestStates();
  PanelExchangeState = 0;
  PanelAckState = 0;
}

double ReadTimeOfDay(const std::string& message, int& position, bool& valid) {
  TMainInterface& main = *MainInterface();
  const int hour = main.ReadPacketByte(message, position);
  const int minute = main.ReadPacketByte(message, position);
  valid = hour <= 23 && minute <= 59;
  return valid ? (hour * 60 + minute) / 1440.0 : 0.0;
}

void ParseDeviceReply(const std::string& message) {
  TMainInterface* main = MainInterface();
  if (!main || message.size() < 2 || !IsHex(message)) return;
  int position = 1;
  const int code = main->ReadPacketByte(message, position);
  if (code < 128 || code > 250) return;
  // Every device sends its own identifier: only the panel asked is heard.
  if (!ComesFrom(message, ReadTarget())) return;
  position += 12;  // the source identifier
  TVelmarConfiguration& record = PanelConfiguration();
  if (code == kDescriptionStatus && PanelExchangeState == 1 && message.size() >= kDescriptionDigits) {
    record.Description = DescriptionFromDevice(main->ReadPacketText(message, position, 16));
    PanelExchangeState = 2;
  } else if (code == kConfigurationStatus && PanelExchangeState == 3 &&
             message.size() >= kConfigurationDigits) {
    BandsRead() = 0;
    record.Address = main->ReadPacketWord(message, position);
    int lines[4] = {};
    main->ReadPacketBytes(message, position, lines);
    for (int i = 0; i < 4; ++i) record.Lines[i] = lines[i];
    record.DevsFirst = main->ReadPacketWord(message, position);
    record.DevsLast = main->ReadPacketWord(message, position);
    record.UsersFirst = main->ReadPacketWord(message, position);
    record.UsersLast = main->ReadPacketWord(message, position);
    record.DoorTime = main->ReadPacketByte(message, position);
    const int mode = main->ReadPacketByte(message, position);
    record.DCon1 = (mode & 0x01) != 0;
    record.DCon2 = (mode & 0x02) != 0;
    record.DCon3 = (mode & 0x04) != 0;
    record.DCon4 = (mode & 0x08) != 0;
    record.FixLum = (mode & 0x10) != 0;
    record.EpType = (mode & 0x80) != 0;
    record.AuxTime = main->ReadPacketByte(message, position) * 5;
    record.PayPhoneAddress = main->ReadPacketWord(message, position);
    record.FarselAddress = main->ReadPacketWord(message, position);
    PanelExchangeState = 4;
  } else if (code == kMemoryDataAck) {
    if (PanelAckState == 1) PanelAckState = 2;
  } else if (code == kTradesmanStatus && PanelExchangeState >= 4 && PanelExchangeState <= 10 &&
             message.size() >= kTradesmanDigits) {
    // Each band goes to the weekday the panel names (1 Monday): a repeated
    // or missing status never moves another day's band.
    const int weekday = main->ReadPacketByte(message, position);
    bool startValid = false;
    bool stopValid = false;
    const double start = ReadTimeOfDay(message, position, startValid);
    const double stop = ReadTimeOfDay(message, position, stopValid);
    // A band that is no time of day, or of no weekday, is ignored: the read
    // then times out.
    if (!startValid || !stopValid || weekday < 1 || weekday > 7) return;
    const int day = weekday - 1;
    record.TimeBands[2 * day] = start;
    record.TimeBands[2 * day + 1] = stop;
    BandsRead() |= static_cast<std::uint8_t>(1u << day);
    // The state counts the weekdays read; 11 once all seven came.
    PanelExchangeState = static_cast<std::uint8_t>(4 + std::popcount(BandsRead()));
  }
}

bool ReadPanelConfiguration(const std::string& target, TVelmarConfiguration& out) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected() || !IsNeuronIdentifier(target)) return false;
  TVelmarConfiguration& record = PanelConfiguration();
  try {
    if (!main->ReadNodeIdentity(target, record.Subnet, record.Node, record.ProgramId)) return false;
    ResetExchangeState();
    ReadTarget() = target;
    // Each state waits once its request has left: what came before answers
    // an earlier one.
    main->SendDescriptionRequest(target);
    PanelExchangeState = 1;
    if (!WaitForState(*main, 2, kDescriptionWaitMs)) return false;
    main->SendConfigurationRequest(target);
    PanelExchangeState = 3;
    if (!WaitForState(*main, 11, kConfigurationWaitMs)) return false;
    record.PhysicalId = target;
    out = record;
    return true;
  } catch (...) {
    main->StopTimeout();
    return false;
  }
}

std::string ReadDeviceAddress(TTreeNode* node, const TTreeNodeDeviceData* data) {
  return ReadDeviceAddressWith(node, data, [](const std::string& id, int& address) {
    TVelmarConfiguration read;
    if (!ReadPanelConfiguration(id, read)) return false;
    address = read.Address;
    return true;
  });
}

namespace {

// The configuration preset 0x90, field by field.
TBusMessage ConfigurationMessage(const std::string& target, const TVelmarConfiguration& r) {
  const int mode = (r.DCon1 ? 0x01 : 0) | (r.DCon2 ? 0x02 : 0) | (r.DCon3 ? 0x04 : 0) | (r.DCon4 ? 0x08 : 0) |
                   (r.FixLum ? 0x10 : 0) | (r.EpType ? 0x80 : 0);
  TBusMessage message(0x90, target, kNeuronIdDigits);
  message.Address(kFieldAddress, r.Address);
  for (int i = 0; i < 4; ++i) message.Byte(kFieldLines[i], r.Lines[static_cast<std::size_t>(i)]);
  message.Address(kFieldDevsFirst, r.DevsFirst)
      .Address(kFieldDevsLast, r.DevsLast)
      .Address(kFieldUsersFirst, r.UsersFirst)
      .Address(kFieldUsersLast, r.UsersLast)
      .Byte(kFieldDoorTime, r.DoorTime)
      .Byte("mode", mode);
  // The aux time travels in steps of 5 seconds.
  if (r.AuxTime < 0 || r.AuxTime / 5 > 0xFF)
    message.Refuse(kFieldAuxTime, r.AuxTime);
  else
    message.Byte(kFieldAuxTime, r.AuxTime / 5);
  message.Address(kFieldPayPhone, r.PayPhoneAddress).Address(kFieldRelayModule, r.FarselAddress);
  return message;
}

// The tradesman preset 0x98 of `weekday` (1 to 7), field by field.
TBusMessage BandMessage(const std::string& target, int weekday, double start, double stop) {
  int startHour = 0, startMinute = 0, stopHour = 0, stopMinute = 0;
  HourMinute(start, startHour, startMinute);
  HourMinute(stop, stopHour, stopMinute);
  return TBusMessage(0x98, target, kNeuronIdDigits)
      .Byte("weekday", weekday)
      .Byte("start hour", startHour)
      .Byte("start minute", startMinute)
      .Byte("stop hour", stopHour)
      .Byte("stop minute", stopMinute);
}

}  // namespace

std::string VelmConfigurationPreset(const std::string& target, const TVelmarConfiguration& r) {
  return ConfigurationMessage(target, r).Text();
}

std::string TradesmanPreset(const std::string& target, int weekday, double start, double stop) {
  if (weekday < 1 || weekday > 7) return {};
  return BandMessage(target, weekday, start, stop).Text();
}

bool WritePanelConfiguration(const std::string& target, const std::string& domain, int domainLength,
                             const TVelmarConfiguration& record, int group) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  // Every message is built and checked before the first one goes out.
  const std::string preset = VelmConfigurationPreset(target, record);
  std::string bands[7];
  // A message refused where it was built has told the installer why.
  bool fits =
      !preset.empty() && CheckLonAddress(target, {group, domainLength, domain}, record.Subnet, record.Node);
  for (int day = 0; day < 7 && fits; ++day) {
    bands[day] = TradesmanPreset(target, day + 1, record.TimeBands[2 * day], record.TimeBands[2 * day + 1]);
    fits = !bands[day].empty();
  }
  if (!fits) return false;
  int subnet = record.Subnet;
  int node = record.Node;
  try {
    if (!main->SetNodeAddress(target, domain, domainLength, group, subnet, node)) return false;
    main->SendDescriptionPreset(target, record.Description);
    main->SendConnectionMessage(preset);
    main->Delay(21);
    for (const std::string& band : bands) {
      main->SendConnectionMessage(band);
      main->Delay(5);
    }
  } catch (...) {
    main->StopTimeout();
    return false;
  }
  // Nothing acknowledges the presets: the panel is in step only when it
  // holds, read back, what they carried, each band under its own weekday.
  // Each difference is named: the description, the configuration's first
  // field that differs, and that of each weekday's band.
  TVelmarConfiguration held;
  if (!ReadPanelConfiguration(target, held)) return false;
  bool same = NodeAddressHeldAsSent(target, subnet, node, held.Subnet, held.Node);
  same = DescriptionHeld(target, record.Description, held.Description) && same;
  same = MessageHeldAsSent("Configuration preset", ConfigurationMessage(target, record),
                           ConfigurationMessage(target, held)) &&
         same;
  // Each band named by its weekday (1 Monday).
  const auto bandHeld = [&](const char* band, int weekday) {
    const int day = weekday - 1;
    return MessageHeldAsSent(
        band, BandMessage(target, weekday, record.TimeBands[2 * day], record.TimeBands[2 * day + 1]),
        BandMessage(target, weekday, held.TimeBands[2 * day], held.TimeBands[2 * day + 1]));
  };
  same = bandHeld("Monday tradesman band", 1) && same;
  same = bandHeld("Tuesday tradesman band", 2) && same;
  same = bandHeld("Wednesday tradesman band", 3) && same;
  same = bandHeld("Thursday tradesman band", 4) && same;
  same = bandHeld("Friday tradesman band", 5) && same;
  same = bandHeld("Saturday tradesman band", 6) && same;
  same = bandHeld("Sunday tradesman band", 7) && same;
  return same;
}

}  // namespace velmar
