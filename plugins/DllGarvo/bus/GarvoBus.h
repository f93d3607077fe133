// The block controller's side of the bus: its configuration record, the
// configuration preset 0x89 built from it, the read-back of description and
// configuration status 0x8A with the library's own exchange state and reply
// parser, and the programming, read-back and factory-default events.
// Everything runs on the GUI thread through the host's bus services; the
// waits pump the message loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class TTreeNode;
struct TTreeNodeDeviceData;

namespace garvo {

// One controller's configuration, as the preset carries it and the status
// answers it.
struct TGarvoConfiguration {
  std::string NeuronId;
  std::string ProgramId;
  int Subnet = 0;
  int Node = 0;
  std::string Description;
  int UserFirst = 0;
  int UserLast = 0;
  std::array<int, 4> Line = {0, 0, 0, 0};
  int BlockFirst = 0;
  int BlockLast = 0;
  int MainFirst = 0;
  int MainLast = 0;
  int DefDoorOpen = 0;
  int SimbraBase = 0;
  int ComTmt = 0;
  int CallTmt = 0;
  bool ButMode = false;
  bool BaseProg = false;
  bool ButEnab = false;
  int SimbraMasterCount = 0;
};

// The configuration a factory reset writes into the controller `physicalId`.
TGarvoConfiguration FactoryConfiguration(const std::string& physicalId);

// ---- Exchange ------------------------------------------------------------------------------

// 0 idle; 5 description requested; 6 description received; 7 configuration
// requested; 8 configuration received.
extern std::uint8_t ExchangeState;

// Takes one device message (hexadecimal text, code byte first) of
// evLonUpdateArrived: the description status 0x82 in state 5 and the
// configuration status 0x8A in state 7 move the exchange on, when they come
// whole from the controller being read. Anything else changes nothing.
void ParseDeviceReply(const std::string& message);

// The configuration preset 0x89 to `target` as 62 hexadecimal digits; ""
// when the target is not 12 hexadecimal digits or a value does not fit its
// field (call addresses 0..65535 or -1, a released one, sent as FFFF; bytes
// 0..255), the installer told (BusRules.h).
std::string ConfigurationPreset(const std::string& target, const TGarvoConfiguration& configuration);

// Writes the LON address (domain, length, group, the configuration's subnet
// and node), with `full` clears the device's list 11, then sends the
// description and the configuration preset. False, with nothing sent, when
// not connected or the preset cannot be built; false with nothing further
// sent when the address write fails or the list is not acknowledged as
// cleared. The device is read back afterwards, on every road (programming
// and factory reset alike), since it acknowledges none of the presets: true
// only when it holds, at the subnet and node it was given, what they
// carried; what differs is named (BusRules.h).
[[nodiscard]] bool WriteGarvoConfiguration(const std::string& target, const std::string& domain,
                                           int domainLength, int group,
                                           const TGarvoConfiguration& configuration, bool full);

// Reads identity, description and configuration of the controller `target`
// into `out`. False when not connected, the identity read fails or a reply
// is not in within 5 s; `out` is then untouched.
[[nodiscard]] bool ReadGarvoConfiguration(const std::string& target, TGarvoConfiguration& out);

// "$$DeviceAddressVyr": the user range the controller holds, "first-last",
// read from the device. Only while connected and for a node whose state is
// neither "V" nor "#": the node is shown on the status line, which then ends
// with " Done " or " FAIL! ". Empty in every other case.
std::string ReadUserRange(TTreeNode* node, const TTreeNodeDeviceData* data);

// ---- Event handlers (the frame's TEventHandler shape) ------------------------------------------

// evProgramDevice: programs the controller from its row. 1 when programmed
// or skipped (not connected, in step, virtual identifier, not in the tree);
// 0 when the row is missing, a value is refused or the write failed.
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// evReadDevice: reads the controller back into its row and node; 1 on success.
int OnReadDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// evSetFactoryDefault, record TSetFactoryDefaultRecord: writes the factory
// configuration into the physical controller; nothing goes into the database.
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace garvo
