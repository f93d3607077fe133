// The call module's side of the bus: its one configuration message, the
// "Brovel configuration preset" (0xB7), which the device acknowledges with its
// configuration status (0xB8), the routine that builds and sends it, and the
// programming and factory reset that the call modules and the PABX interface
// both run with it. The host carries the message; the plug-in never opens the
// bus.
#pragma once

#include <cstdint>
#include <string>

class TTable;
class TTreeNode;

namespace callmodules {

// The values of one configuration message, filled by the caller.
struct TCallModuleConfiguration {
  std::string PhysicalId;
  int Addr1 = 0;         // system address; low 16 bits
  int Addr2 = 0;         // second call address; low 16 bits
  int Addr3 = 0;         // third call address; low 16 bits
  int CallProgress = 0;  // call-progress address; low 16 bits
};
// The record under each member's name.
using TPilderConfiguration = TCallModuleConfiguration;
using TWendroConfiguration = TCallModuleConfiguration;
using TBrovelConfiguration = TCallModuleConfiguration;
using TZolmerConfiguration = TCallModuleConfiguration;
using TRuskanConfiguration = TCallModuleConfiguration;
using TFeldraConfiguration = TCallModuleConfiguration;
using THaskelConfiguration = TCallModuleConfiguration;

// What a factory reset writes into the device `physicalId`: every address
// 0xFFFF (none).
TCallModuleConfiguration FactoryConfiguration(const std::string& physicalId);

// The configuration message for the device `physicalId` as upper-case
// hexadecimal text (15 bytes for a Neuron identifier, 13 for a Zq one; the
// host pads it), the identifier inserted as it stands; "" when it is not 8
// or 12 hexadecimal digits, so that nothing is sent (the installer is told).
std::string ConfigurationPresetText(const std::string& physicalId, const TCallModuleConfiguration& record);

// Sends the configuration message and waits for the acknowledgement, then
// pauses 2500 ms. False, with nothing sent, while not connected or for an
// identifier that is not 8 or 12 hexadecimal digits; false when no
// acknowledgement came or an error arose.
[[nodiscard]] bool SendConfigurationPreset(const std::string& physicalId,
                                           const TCallModuleConfiguration& record);

// evProgramDevice's course: where it starts is the frame's ProgrammingStart
// (1, doing nothing, when not connected, for an empty tree or a node in
// state "X", "V" or "#"; 0 for an identifier that does not fit the class).
// Otherwise, with the node's
// row found, the node is shown on the status line and `fromRow`'s values
// are sent to the node's own identifier; on success the node is programmed
// (nscProgrammed). " Done " or " FAIL! " ends the status line. 1 or 0.
int ProgramFromRow(TTreeNode* node, TCallModuleConfiguration (*fromRow)(TTable& table));

// evSetFactoryDefault's course, record TSetFactoryDefaultRecord: the status
// text `statusFormat` (English, "%s" the identifier), the factory values sent
// and " Done " or " FAIL! ". 0, with nothing shown or sent, while not
// connected or for a virtual identifier. Nothing goes into the database.
int ResetToFactoryValues(void* record, const char* statusFormat);

}  // namespace callmodules
