// The router's side of the bus: its configuration record, the configuration
// preset 0xB9 (lines and porters) and the block preset 0xBB built from it,
// the read-back of description, configuration status 0xBA and the block
// entries 0xBC that follow it, with the library's own exchange state and
// reply parser, and the programming, read-back and factory-default events.
// Everything runs on the GUI thread through the host's bus services; the
// waits pump the message loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TTreeNode;

namespace tolma {

// One entry of the router's block table; Line 0 is an empty entry.
struct TBlockEntry {
  int Line = 0;
  int UserFirst = 0;
  int UserLast = 0;
  int BlockFirst = 0;
  int BlockLast = 0;
  int SimbraBase = 0;
  int SimbraCount = 0;
  int Plate = 0;

  // True when any value but the line is set: an entry that is not the end mark.
  bool Filled() const;
};

// One router's configuration, as the presets carry it and the replies answer it.
struct TTolmaConfiguration {
  std::string PhysicalId;
  std::string ProgramId;
  int Subnet = 0;
  int Node = 0;
  std::string Description;
  std::array<int, 4> Line = {0, 0, 0, 0};
  std::array<int, 8> Porter = {0, 0, 0, 0, 0, 0, 0, 0};
  std::array<TBlockEntry, 64> Block = {};
};

// The configuration a factory reset writes into the router `physicalId`.
TTolmaConfiguration FactoryConfiguration(const std::string& physicalId);

// ---- Messages --------------------------------------------------------------------------------

// The configuration preset 0xB9 to `target`; "" when the target is not 12
// hexadecimal digits or a value does not fit its field (a released porter,
// -1, goes as FFFF), the installer told (BusRules.h).
std::string ConfigurationPreset(const std::string& target, const TTolmaConfiguration& configuration);
// The block preset 0xBB of `entry` to `target`; "" likewise.
std::string BlockPreset(const std::string& target, const TBlockEntry& entry);
// The entry as the debug output shows it.
std::string BlockText(const TBlockEntry& entry);

// ---- Exchange ------------------------------------------------------------------------------

// 0 idle; 3 description requested; 4 description received; 5 configuration
// requested; 6 configuration received; 7 waiting for a block entry; 8 block
// entry received; 9 block list complete.
extern std::uint8_t ExchangeState;

// Takes one device message (hexadecimal text, code byte first) of
// evLonUpdateArrived, when it comes whole from the router being read: the
// description 0x82 in state 3, the configuration 0xBA in state 5, and the
// block entries 0xBC once the configuration is in (kept in order, so that
// entries arriving together are not lost). Anything else changes nothing.
void ParseDeviceReply(const std::string& message);

// Writes the LON address, the description and the configuration preset,
// then with `withBlocks` marks block mode (the second line equal to the
// first) and sends the filled block entries followed by the end mark (none
// after 64 filled entries). False, with nothing sent, when not connected or
// a message cannot be built; false with nothing further sent when the
// address write fails. The device is read back
// afterwards on every road (programming and factory reset alike), since it
// acknowledges none of the presets: true only when it holds, at the subnet
// and node it was given, what they carried; what differs is named.
[[nodiscard]] bool SendConfiguration(const std::string& target, const std::string& domain, int domainLength,
                                     int group, const TTolmaConfiguration& configuration, bool withBlocks);

// Reads identity, description, configuration and, when the device reports
// block mode (two equal non-zero lines), its block entries, into `out`;
// `blockMode` tells which it was. False when not connected, the identity
// read fails, a reply is not in within 5 s or no block entry came within
// 1.5 s; `out` is then untouched.
[[nodiscard]] bool ReadConfiguration(const std::string& target, TTolmaConfiguration& out, bool& blockMode);

// ---- Event handlers (the frame's TEventHandler shape) ------------------------------------------

int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnReadDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace tolma
