// The switchboard's configuration exchange and record transfers: the state
// machine fed by the reply parser, the configuration read and write, the
// preset builder, and the device-list records with their acknowledged
// transfer.
#include <algorithm>
#include <cctype>

#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllDronik/DronikSwitchboard.h"
#include "plugins/DllDronik/bus/DronikBus.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/LineUseVariables.h"
#include "plugins/frame/PluginFrame.h"

namespace dronik {

std::uint8_t ExchangeState = 0;
std::uint8_t TransferAckState = 0;

namespace {

constexpr int kDescriptionStatus = 0x82;
constexpr int kMemoryDataAck = 0x95;
constexpr int kConfigurationStatus = 0xA6;
constexpr int kConfigurationPresetCode = 0xA5;
constexpr int kStatusWaitMs = 5000;
constexpr int kPieceWaitMs = 60000;
constexpr int kPieceBytes = 23;
constexpr int kListRecordBytes = 42;
// Hex digits of code + source + payload of each reply the parser reads.
constexpr std::size_t kSourceDigits = 12;
constexpr std::size_t kAckDigits = 2 + kSourceDigits;
constexpr std::size_t kDescriptionDigits = kAckDigits + 2 * 16;
constexpr std::size_t kConfigurationDigits = kAckDigits + 2 * 13;

// The switchboard whose replies the parser takes (12 upper-case hex digits).
std::string& ServedTarget() {
  static std::string target;
  return target;
}

bool IsHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool IsDeviceId(const std::string& id) { return id.size() == 12 && IsHex(id); }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool Fits(long value, long last) { return value >= 0 && value <= last; }

// True when the call address `value` fits a word of a message to `target`
// (a released one, -1, goes as FFFF); otherwise the installer is told that
// nothing goes to `target`, naming `field` and the value.
bool AddressFits(const std::string& target, const std::string& field, int value) {
  std::string digits;
  if (EncodeField(value, 4, TWire::Address, digits)) return true;
  ReportValueRefusal(DeviceNamed(target), field, std::to_string(value));
  return false;
}

// Waits until `reached` or the bus time-out of `ms` fires, pumping the
// message loop; true when reached.
template <typename Reached>
bool WaitFor(TMainInterface& main, int ms, Reached reached) {
  main.StartTimeout(ms);
  // The bus time-out ends the wait; the bound behind it only guards against
  // a time-out that never fires.
  Gui().WaitUntil([&] { return reached() || main.TimedOut(); }, GuiThreadServices::Millis(ms + 1000));
  main.StopTimeout();
  return reached();
}

bool WaitForState(TMainInterface& main, int target, int ms) {
  return WaitFor(main, ms, [target] { return ExchangeState == target; });
}

bool WaitForAck(TMainInterface& main, int ms) {
  return WaitFor(main, ms, [] { return TransferAckState == 2; });
}

// The bytes of a 12-digit identifier.
std::string IdBytes(const std::string& id) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < id.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(id.substr(i, 2), nullptr, 16)));
  return bytes;
}

// `text` cut to `width` and padded with zero bytes.
std::string Field(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, '\0');
  return field;
}

std::string Word(int value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// Sends `record` as an acknowledged record transfer of `count` bytes (the
// bytes past its end go as zeros) into `list` of `target`.
bool TransferRecord(const std::string& target, int list, const std::string& record, int count) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected() || !IsDeviceId(target) || !Fits(count, 0xFF)) return false;
  try {
    ResetExchangeState();
    ServedTarget() = Upper(target);
    // Each step's acknowledgement is awaited once the step has left: one
    // that came before acknowledges an earlier step.
    main->SendRecordPreset(target, list, 1, count, 0);
    TransferAckState = 1;
    if (!WaitForAck(*main, kStatusWaitMs)) return false;
    for (int sent = 0; sent < count; sent += kPieceBytes) {
      const int size = std::min(count - sent, kPieceBytes);
      const std::string piece = static_cast<std::size_t>(sent) < record.size()
                                    ? record.substr(static_cast<std::size_t>(sent), size)
                                    : std::string();
      main->SendMemoryData(target, size, piece);
      TransferAckState = 1;
      if (!WaitForAck(*main, kPieceWaitMs)) return false;
    }
    main->SendMemoryCrc(target, main->CalcChecksum(record));
    TransferAckState = 1;
    return WaitForAck(*main, kStatusWaitMs);
  } catch (...) {
    main->StopTimeout();
    return false;
  }
}

}  // namespace

TDronikConfiguration& ExchangeRecord() {
  static TDronikConfiguration record;
  return record;
}

void ResetExchangeState() {
  if (TMainInterface* main = MainInterface()) main->ResetRequestStates();
  ExchangeState = 0;
  TransferAckState = 0;
}

void ParseDeviceReply(const std::string& message) {
  TMainInterface* main = MainInterface();
  if (!main || message.size() < kAckDigits || !IsHex(message)) return;
  int position = 1;
  const int code = main->ReadPacketByte(message, position);
  if (code < 128 || code > 250) return;
  // Every device sends its own identifier: a reply of another one is not ours.
  if (Upper(message.substr(2, kSourceDigits)) != ServedTarget()) return;
  position += static_cast<int>(kSourceDigits);
  TDronikConfiguration& record = ExchangeRecord();
  if (code == kDescriptionStatus && ExchangeState == 5 && message.size() >= kDescriptionDigits) {
    record.Description = DescriptionFromDevice(main->ReadPacketText(message, position, 16));
    ExchangeState = 6;
  } else if (code == kMemoryDataAck) {
    if (TransferAckState == 1) TransferAckState = 2;
  } else if (code == kConfigurationStatus && ExchangeState == 7 && message.size() >= kConfigurationDigits) {
    record.Address = main->ReadPacketWord(message, position);
    int lines[4] = {};
    main->ReadPacketBytes(message, position, lines);
    std::copy(std::begin(lines), std::end(lines), record.Lines.begin());
    record.CallTmt = main->ReadPacketByte(message, position);
    record.PorterVideo = main->ReadPacketWord(message, position);
    record.AuxPorterCall = main->ReadPacketByte(message, position);
    record.VideoActMode = (main->ReadPacketByte(message, position) & 0x01) != 0;
    record.CallTransfer = StoredAddress(main->ReadPacketWord(message, position));
    ExchangeState = 8;
  }
}

bool ReadDronikConfiguration(const std::string& physicalId, TDronikConfiguration& out) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected() || !IsDeviceId(physicalId)) return false;
  TDronikConfiguration& record = ExchangeRecord();
  try {
    if (!main->ReadNodeIdentity(physicalId, record.Subnet, record.Node, record.ProgramId)) return false;
    ResetExchangeState();
    ServedTarget() = Upper(physicalId);
    // Each state waits once its request has left: what came before answers
    // an earlier one.
    main->SendDescriptionRequest(physicalId);
    ExchangeState = 5;
    if (!WaitForState(*main, 6, kStatusWaitMs)) return false;
    main->SendConfigurationRequest(physicalId);
    ExchangeState = 7;
    if (!WaitForState(*main, 8, kStatusWaitMs)) return false;
    record.NeuronId = physicalId;
    out = record;
    return true;
  } catch (...) {
    main->StopTimeout();
    return false;
  }
}

TBusMessage ConfigurationMessage(const std::string& target, const TDronikConfiguration& r) {
  TBusMessage message(kConfigurationPresetCode, Upper(target), kNeuronIdDigits);
  message.Address(kFieldAddress, r.Address);
  for (int i = 0; i < 4; ++i) message.Byte(kLineFields[i], r.Lines[static_cast<std::size_t>(i)]);
  // A released transfer target (-1) goes as FFFF.
  message.Byte(kFieldCallTime, r.CallTmt)
      .Address(kFieldPorterVideo, r.PorterVideo)
      .Byte(kFieldAuxPorterCall, r.AuxPorterCall)
      .Byte(kFieldVideoActMode, r.VideoActMode ? 1 : 0)
      .Address(kFieldCallTransfer, r.CallTransfer);
  return message;
}

std::string ConfigurationPreset(const std::string& target, const TDronikConfiguration& r) {
  return ConfigurationMessage(target, r).Text();
}

bool WriteDronikConfiguration(const std::string& physicalId, const std::string& domain, int domainLength,
                              int group, const TDronikConfiguration& record) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  // Every message is built and checked before the first one goes out.
  const std::string preset = ConfigurationPreset(physicalId, record);
  if (preset.empty() ||
      !CheckLonAddress(physicalId, {group, domainLength, domain}, record.Subnet, record.Node))
    return false;
  int subnet = record.Subnet;
  int node = record.Node;
  try {
    if (!main->SetNodeAddress(physicalId, domain, domainLength, group, subnet, node)) return false;
    main->SendDescriptionPreset(physicalId, record.Description);
    main->SendConnectionMessage(preset);
    main->Delay(13);
    main->SendWordMessage(physicalId, record.CallTransfer);
  } catch (...) {
    return false;
  }
  // The switchboard holds one call transfer, which the preset and the word
  // message both set and its status reports: the status read back confirms
  // both.
  TDronikConfiguration held;
  if (!ReadDronikConfiguration(physicalId, held)) return false;
  const bool address = NodeAddressHeldAsSent(physicalId, subnet, node, held.Subnet, held.Node);
  const bool description = DescriptionHeld(physicalId, record.Description, held.Description) && address;
  return MessageHeldAsSent("Configuration", ConfigurationMessage(physicalId, record),
                           ConfigurationMessage(physicalId, held)) &&
         description;
}

std::string ReadDeviceAddress(TTreeNode* node, const TTreeNodeDeviceData* data) {
  return ReadDeviceAddressWith(node, data, [](const std::string& id, int& address) {
    TDronikConfiguration read;
    if (!ReadDronikConfiguration(id, read)) return false;
    address = read.Address;
    return true;
  });
}

std::string ListRecordBytes(const TListRecord& r) {
  if (!IsDeviceId(r.DeviceId)) return {};
  std::string bytes =
      IdBytes(r.DeviceId) + Field(r.ClassId, 8) + Word(r.WordA) + Word(r.WordB) + Field(r.Description, 16);
  for (const int line : r.Lines) bytes.push_back(static_cast<char>(line & 0xFF));
  bytes.push_back(static_cast<char>((r.Flag1 ? 0x80 : 0) | (r.Flag2 ? 0x40 : 0)));
  bytes += Word(r.WordC);
  bytes.push_back(static_cast<char>(r.ByteD & 0xFF));
  return bytes;
}

int PanelList(const std::string& classId) { return classId == kClassId ? 15 : 12; }

bool SendListRecord(const std::string& target, int list, const TListRecord& record, TSentLists* sent) {
  // The words travel in 16 bits: a value outside them is refused, not cut.
  const std::string entry = TranslateText("Device list") + " " + record.DeviceId + " ";
  if (!AddressFits(target, entry + "first address", record.WordA) ||
      !AddressFits(target, entry + "last address", record.WordB) ||
      !AddressFits(target, entry + "first Zq block", record.WordC))
    return false;
  const std::string bytes = ListRecordBytes(record);
  if (bytes.empty() || !TransferRecord(target, list, bytes, kListRecordBytes)) return false;
  if (sent) sent->Devices[list].push_back(ListRecordSent(bytes));
  return true;
}

bool SendBlockControllerRecord(const std::string& target, const std::string& id, const std::string& classId,
                               int firstUser, int lastUser, const std::string& description,
                               const std::array<int, 4>& lines, bool ownController, int firstZqBlock,
                               int zqBlockCountTimes4, TSentLists* sent) {
  return SendListRecord(target, 13,
                        {id, classId, firstUser, lastUser, description, lines, true, ownController,
                         firstZqBlock, zqBlockCountTimes4},
                        sent);
}

bool SendPanelRecord(const std::string& target, const std::string& id, const std::string& classId,
                     int address, const std::string& description, const std::array<int, 4>& lines, bool flag1,
                     bool flag2, TSentLists* sent) {
  return SendListRecord(target, PanelList(classId),
                        {id, classId, address, address, description, lines, flag1, flag2, 0, 0}, sent);
}

bool SendRelayModuleRecord(const std::string& target, const std::string& id, const std::string& classId,
                           int address, const std::string& description, TSentLists* sent) {
  return SendListRecord(target, 14,
                        {id, classId, address, address, description, {0, 0, 0, 0}, true, true, 0, 0}, sent);
}

bool SendPlateRecord(const std::string& target, int key, const std::string& text, TSentLists* sent) {
  if (!AddressFits(target, std::string(kPlateZqClass) + " " + kMetaAddressVyr, key)) return false;
  const std::string record = Word(key) + text;
  // The closing zero byte is announced and travels as the engine's padding.
  if (!TransferRecord(target, 11, record, static_cast<int>(record.size()) + 1)) return false;
  if (sent) sent->Devices[11].push_back(PlateRecordSent(key, text));
  return true;
}

bool DeleteDronikList(const std::string& target, int list) {
  TMainInterface* main = MainInterface();
  return main && main->DeleteDatabaseList(target, list);
}

}  // namespace dronik
