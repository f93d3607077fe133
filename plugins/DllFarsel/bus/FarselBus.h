// The relay module's side of the bus: its configuration record, the
// configuration preset it is programmed with, the reply parser and exchange
// state of a read, programming a module from its row, reading it back into
// the row, the factory reset and the reading of its call address. Everything
// runs on the GUI thread through the host's bus services; the waits pump the
// message loop. Replies count only when they come from the module asked.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TTreeNode;
struct TTreeNodeDeviceData;
struct TPlantLonValues;

namespace farsel {

// One module's configuration, as the configuration preset carries it and
// the configuration status answers it.
struct TFarselConfiguration {
  std::string NeuronId;   // 12 hexadecimal digits; carried, not sent
  std::string ProgramId;  // 8 characters read from the module's memory
  int Subnet = 0;
  int Node = 0;
  std::string Description;  // 16 characters on the wire
  int Address = 0;
  std::array<int, 3> RelayTime{};  // timing index 0 to 15, relays 1 to 3
  std::array<int, 3> AuxRelay{};   // command 0 to 15
  std::array<int, 3> RelayAddr{};  // door lock call address
  std::array<int, 3> UserFirst{};  // aux range, first call address
  std::array<int, 3> UserLast{};   // aux range, last call address
  std::array<bool, 3> RelayEntry{};
};

// 0 idle; 5 description requested; 6 description received; 7 configuration
// requested; 8 configuration received.
extern std::uint8_t ExchangeState;

// The configuration preset 0x8B (31 bytes) as hex text; "" when the target
// is not 12 hex digits or a value does not fit its place (a timing or a
// command outside 0 to 15, an address outside 0 to 65535 that is not -1, a
// released one, which goes as FFFF), the installer told (BusRules.h).
std::string ConfigurationPreset(const std::string& target, const TFarselConfiguration& record);

// Takes one device message (hexadecimal text, code byte first) of
// evLonUpdateArrived and moves a read on when it is the answer the state
// waits for and comes from the module being read; anything else, or a
// message too short for its code, changes nothing.
void ParseDeviceReply(const std::string& message);

// Gives the module its LON address, then sends its description and the
// configuration preset, waiting 240 ms after it. False, with nothing sent,
// when not connected or a value does not fit its message (the installer is
// told); false with nothing further sent when the address write fails. The device is read back
// afterwards on every road (programming and factory reset alike), since it
// acknowledges none of the presets: true only when it holds, at the subnet
// and node it was given, what they carried; what differs is named.
[[nodiscard]] bool WriteFarselConfiguration(const std::string& target, const TPlantLonValues& plant,
                                            const TFarselConfiguration& record);

// Reads identity, description and configuration of the module `target`
// into `out`, 5 s for each answer. False when not connected or an answer
// does not come; `out` is then untouched.
[[nodiscard]] bool ReadFarselConfiguration(const std::string& target, TFarselConfiguration& out);

// The configuration a factory reset writes into the module `physicalId`.
TFarselConfiguration FactoryConfiguration(const std::string& physicalId);

// "$$DeviceAddressVyr": the call address the module of `node` holds, read
// from the device as decimal text. Only while connected and for a module
// with a real identifier in the tree (state neither "V" nor "#"): the node
// is shown on the status line, which then ends with " Done " or " FAIL! ".
// Empty in every other case, with the bus and the status line untouched.
std::string ReadDeviceAddress(TTreeNode* node, const TTreeNodeDeviceData* data);

// Event handlers (the frame's TEventHandler shape).
// evProgramDevice: programs the module from its row; 1 when done or skipped
// (not connected, in step, virtual, not in the tree), 0 when a value is
// refused or a step failed.
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// evReadDevice: reads the module back into its row and node; 1 on success,
// 0 when not connected, for a module in state "V" or "#", or on failure.
int OnReadDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// evSetFactoryDefault, record TSetFactoryDefaultRecord: writes the factory
// configuration into the physical module; nothing goes into the database.
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace farsel
