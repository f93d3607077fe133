// The router's configuration exchange: the preset builders, the state
// machine fed by the reply parser, and the configuration write and read.
#include <cctype>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/DebugOutput.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/DllTolma/TolmaRouter.h"
#include "plugins/DllTolma/bus/TolmaBus.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/PluginFrame.h"

namespace tolma {

std::uint8_t ExchangeState = 0;

namespace {

constexpr int kDescriptionStatus = 0x82;
constexpr int kConfigurationStatus = 0xBA;
constexpr int kBlockStatus = 0xBC;
constexpr int kReplyWaitMs = 5000;
constexpr int kBlockWaitMs = 1500;
// Hex digits of code + identifier + payload of each reply the parser reads.
constexpr std::size_t kDescriptionDigits = 2 + 12 + 2 * 16;
constexpr std::size_t kConfigurationDigits = 2 + 12 + 2 * (4 + 16);
constexpr std::size_t kBlockDigits = 2 + 12 + 2 * 12;
// The pauses after the presets, in ticks of 10 ms.
constexpr int kPresetPauseTicks = 20;
constexpr int kBlockPauseTicks = 14;

// The router being read: replies from any other device are dropped.
std::string& ExpectedSource() {
  static std::string source;
  return source;
}

// The record the reply parser fills, and the block entries it took in order.
TTolmaConfiguration& ReadRecord() {
  static TTolmaConfiguration record;
  return record;
}
std::deque<TBlockEntry>& ArrivedBlocks() {
  static std::deque<TBlockEntry> blocks;
  return blocks;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool TBlockEntry::Filled() const {
  return UserFirst != 0 || UserLast != 0 || BlockFirst != 0 || BlockLast != 0 || SimbraBase != 0 ||
         SimbraCount != 0 || Plate != 0;
}

TTolmaConfiguration FactoryConfiguration(const std::string& physicalId) {
  TTolmaConfiguration c;
  c.PhysicalId = physicalId;
  c.ProgramId = "TolmaR10";
  c.Subnet = 1;
  c.Node = 20;
  c.Line = {1, 2, 0, 0};
  c.Porter = {15000, 0, 0, 0, 0, 0, 0, 0};
  return c;
}

namespace {

// The configuration preset as it is built, field by field.
TBusMessage ConfigurationMessage(const std::string& target, const TTolmaConfiguration& c) {
  TBusMessage message(0xB9, Upper(target), kNeuronIdDigits);
  for (std::size_t i = 0; i < c.Line.size(); ++i) message.Byte(kFieldLines[i], c.Line[i]);
  // A released porter (-1) goes as FFFF.
  for (std::size_t i = 0; i < c.Porter.size(); ++i) message.Address(kFieldPorters[i], c.Porter[i]);
  return message;
}

// The block preset as it is built, field by field.
TBusMessage BlockMessage(const std::string& target, const TBlockEntry& e) {
  // On the wire the block range comes before the user range.
  TBusMessage message(0xBB, Upper(target), kNeuronIdDigits);
  message.Byte("TolmaBlocks.CfgDeviceLine", e.Line)
      .Address("TolmaBlocks.CfgBlockFirst", e.BlockFirst)
      .Address("TolmaBlocks.CfgBlockLast", e.BlockLast)
      .Address("TolmaBlocks.CfgUserFirst", e.UserFirst)
      .Address("TolmaBlocks.CfgUserLast", e.UserLast)
      .Address("TolmaBlocks.CfgSimbraBase", e.SimbraBase)
      .Byte("TolmaBlocks.CfgSimbraCount", e.SimbraCount)
      .Address("plate", e.Plate);
  return message;
}

}  // namespace

std::string ConfigurationPreset(const std::string& target, const TTolmaConfiguration& configuration) {
  return ConfigurationMessage(target, configuration).Text();
}

std::string BlockPreset(const std::string& target, const TBlockEntry& entry) {
  return BlockMessage(target, entry).Text();
}

std::string BlockText(const TBlockEntry& e) {
  return "L=" + std::to_string(e.Line) + ", User-range(" + std::to_string(e.UserFirst) + "," +
         std::to_string(e.UserLast) + "), Block-range(" + std::to_string(e.BlockFirst) + "," +
         std::to_string(e.BlockLast) + "), Simbra " + std::to_string(e.SimbraBase) + ", count=," +
         std::to_string(e.SimbraCount) + ", Plate=" + std::to_string(e.Plate);
}

void ParseDeviceReply(const std::string& message) {
  TMainInterface* main = MainInterface();
  if (!main || !IsHexText(message, message.size()) || !ComesFrom(message, ExpectedSource())) return;
  int position = 1;
  const int code = main->ReadPacketByte(message, position);
  if (code < 128 || code > 250) return;
  position += 12;
  TTolmaConfiguration& record = ReadRecord();
  if (code == kDescriptionStatus && ExchangeState == 3 && message.size() >= kDescriptionDigits) {
    record.Description = DescriptionFromDevice(main->ReadPacketText(message, position, 16));
    ExchangeState = 4;
  } else if (code == kConfigurationStatus && ExchangeState == 5 && message.size() >= kConfigurationDigits) {
    int lines[4] = {};
    main->ReadPacketBytes(message, position, lines);
    for (std::size_t i = 0; i < 4; ++i) record.Line[i] = lines[i];
    for (int& porter : record.Porter) porter = StoredAddress(main->ReadPacketWord(message, position));
    ExchangeState = 6;
  } else if (code == kBlockStatus && ExchangeState >= 6 && ExchangeState <= 8 &&
             message.size() >= kBlockDigits) {
    TBlockEntry entry;
    entry.Line = main->ReadPacketByte(message, position);
    entry.BlockFirst = main->ReadPacketWord(message, position);
    entry.BlockLast = main->ReadPacketWord(message, position);
    entry.UserFirst = main->ReadPacketWord(message, position);
    entry.UserLast = main->ReadPacketWord(message, position);
    entry.SimbraBase = main->ReadPacketWord(message, position);
    entry.SimbraCount = main->ReadPacketByte(message, position);
    ArrivedBlocks().push_back(entry);
    if (ExchangeState == 7) ExchangeState = 8;
  }
}

bool SendConfiguration(const std::string& target, const std::string& domain, int domainLength, int group,
                       const TTolmaConfiguration& configuration, bool withBlocks) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  TTolmaConfiguration c = configuration;
  if (withBlocks) c.Line[1] = c.Line[0];
  // Every message is built and checked before the first one goes out.
  const std::string preset = ConfigurationPreset(target, c);
  std::vector<std::pair<std::string, std::string>> blocks;
  if (withBlocks) {
    for (const TBlockEntry& entry : c.Block) {
      blocks.emplace_back(BlockPreset(target, entry), BlockText(entry));
      if (blocks.back().first.empty() || !entry.Filled()) break;
    }
  }
  // A message refused where it was built has told the installer why.
  bool valid = !preset.empty();
  for (const auto& block : blocks) valid = valid && !block.first.empty();
  if (!valid) return false;
  int subnet = c.Subnet;
  int node = c.Node;
  try {
    if (!main->SetNodeAddress(target, domain, domainLength, group, subnet, node)) return false;
    main->SendDescriptionPreset(target, c.Description);
    main->SendConnectionMessage(preset);
    main->Delay(kPresetPauseTicks);
    for (const auto& [message, text] : blocks) {
      TDebugLine() << "Sending block data " << text;
      main->SendConnectionMessage(message);
      main->Delay(kBlockPauseTicks);
    }
  } catch (...) {
    main->StopTimeout();
    return false;
  }
  // Nothing acknowledges the presets: the router is in step only when it
  // holds, read back, what they carried, its blocks included.
  TTolmaConfiguration held;
  bool blockMode = withBlocks;
  if (!ReadConfiguration(target, held, blockMode)) return false;
  if (withBlocks) held.Line[1] = held.Line[0];
  if (!NodeAddressHeldAsSent(target, subnet, node, held.Subnet, held.Node) ||
      !DescriptionHeld(target, c.Description, held.Description) ||
      !MessageHeldAsSent("configuration", ConfigurationMessage(target, c),
                         ConfigurationMessage(target, held)))
    return false;
  // A router reads back its blocks in block mode only: two equal lines, not
  // 0. Each row is named by its place in the router's list.
  for (std::size_t i = 0; c.Line[0] != 0 && i < blocks.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    if (!c.Block[i].Filled()) {
      // The end mark sent: a row read back there is one too many.
      if (held.Block[i].Filled())
        return HeldAsSent(target, "block row", row, TranslateText("the end of the list"),
                          BlockText(held.Block[i]));
    } else if (!MessageHeldAsSent("block row", row, BlockMessage(target, c.Block[i]),
                                  BlockMessage(target, held.Block[i]))) {
      return false;
    }
  }
  return true;
}

bool ReadConfiguration(const std::string& target, TTolmaConfiguration& out, bool& blockMode) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected() || !IsNeuronIdentifier(target)) return false;
  TTolmaConfiguration& record = ReadRecord();
  try {
    record = TTolmaConfiguration{};
    if (!main->ReadNodeIdentity(target, record.Subnet, record.Node, record.ProgramId)) return false;
    ::ResetExchangeState();
    ArrivedBlocks().clear();
    ExpectedSource() = Upper(target);
    // Each state waits once its request has left: what came before answers
    // an earlier one.
    main->SendDescriptionRequest(target);
    ExchangeState = 3;
    if (!WaitForExchangeState(ExchangeState, 4, kReplyWaitMs)) return false;
    main->SendConfigurationRequest(target);
    ExchangeState = 5;
    if (!WaitForExchangeState(ExchangeState, 6, kReplyWaitMs)) return false;
    record.PhysicalId = target;
    const bool blocks = record.Line[0] == record.Line[1] && record.Line[0] != 0;
    if (record.Line[0] != record.Line[1] && record.Line[0] != 0 && record.Line[1] != 0) blockMode = false;
    if (blocks) {
      blockMode = true;
      record.Line[1] = 0;
      TDebugLine() << "Tolma reading user blocks";
      std::size_t count = 0;
      while (count < record.Block.size()) {
        if (ArrivedBlocks().empty()) {
          ExchangeState = 7;
          // Only the end mark (or the 64th entry) ends the list: an entry
          // that does not come is a failed read, never the list's end.
          if (!WaitForExchangeState(ExchangeState, 8, kBlockWaitMs)) {
            TDebugLine() << "Tolma user block reading over with timeout";
            return false;
          }
        }
        const TBlockEntry entry = ArrivedBlocks().front();
        ArrivedBlocks().pop_front();
        TDebugLine() << "Got block " << static_cast<std::int32_t>(count) << ", cfg = " << BlockText(entry);
        if (!entry.Filled()) break;  // the end mark
        record.Block[count++] = entry;
      }
      ExchangeState = 9;
    }
    out = record;
    return true;
  } catch (...) {
    main->StopTimeout();
    return false;
  }
}

}  // namespace tolma
