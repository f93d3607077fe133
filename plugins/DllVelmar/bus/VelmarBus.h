// The door panel's side of the bus: reading and writing its configuration
// with the panel's own exchange state machine and reply parser, programming
// a panel from its rows (configuration, message pages and logo, code lists,
// users list), reading a panel back into its rows, and the factory reset.
// Everything runs on the GUI thread through the host's bus services; the
// waits pump the message loop. Door-open, aux and secret codes never reach a
// status text or a trace.
#pragma once

#include <cstdint>
#include <string>

#include "plugin-interface/RecordResults.h"
#include "plugins/DllVelmar/bus/BuiltInLogo.h"
#include "plugins/DllVelmar/bus/LogoFile.h"

class TTreeNode;
struct TTreeNodeDeviceData;

namespace velmar {

// ---- Exchange state machine ---------------------------------------------------------------

// 0 idle; 1 description requested; 2 description received; 3 configuration
// requested; 4 configuration status received; 5 to 11 after the time band of
// Monday to Sunday.
extern std::uint8_t PanelExchangeState;
// Moved from 1 to 2 by a memory data acknowledge.
extern std::uint8_t PanelAckState;
// The record the reply parser fills; it keeps the last values read.
TVelmarConfiguration& PanelConfiguration();

// The engine forgets its pending requests; both state bytes become 0.
void ResetExchangeState();

// Takes one device message (hexadecimal text, code byte first) of
// evLonUpdateArrived and moves the exchange on when it is the answer the
// state waits for; anything else, or a malformed message, changes nothing.
void ParseDeviceReply(const std::string& message);

// A time of day (fraction of a day) from two bytes, hour then minute, at the
// 1-based hex `position`, which moves on by 4. `valid` is false for an hour
// above 23 or a minute above 59 (the time is then 0).
double ReadTimeOfDay(const std::string& message, int& position, bool& valid);

// Reads identity, description, configuration and the seven time bands of
// the panel `target` (12 hex digits) into `out`. False when not connected,
// the identity read fails, the description is not in within 5 s or the
// configuration and bands within 20 s; `out` is then untouched.
[[nodiscard]] bool ReadPanelConfiguration(const std::string& target, TVelmarConfiguration& out);

// "$$DeviceAddressVyr": the call address the panel of `node` (record `data`)
// holds, read from the device as decimal text. Only while connected and for
// a panel with a real identifier in the tree (state neither "V" nor "#"):
// the node is shown on the status line, which then ends with " Done " or,
// when the read fails, " FAIL! ". Empty in every other case, with the bus
// and the status line untouched.
std::string ReadDeviceAddress(TTreeNode* node, const TTreeNodeDeviceData* data);

// Writes the LON address (domain, length, group, the record's subnet and
// node), then sends the description, the configuration preset and the seven
// tradesman presets without awaiting answers. False, with nothing sent, when
// not connected or a value does not fit its message; false with nothing
// further sent when the address write fails. The panel is read back
// afterwards on every road (programming and factory reset alike), since it
// acknowledges none of the presets: true only when it answers at the subnet
// and node it was given and holds the description, the configuration and
// each weekday's band they carried; what differs is named.
[[nodiscard]] bool WritePanelConfiguration(const std::string& target, const std::string& domain,
                                           int domainLength, const TVelmarConfiguration& record, int group);

// The configuration preset 0x90 as hex text (28 bytes before padding); ""
// when the target is not 12 hex digits or a value is out of its range (call
// addresses 0 to 65535 or -1, a released one, sent as FFFF; the aux time
// goes as seconds / 5, which must fit one byte), the installer told
// (BusRules.h).
std::string VelmConfigurationPreset(const std::string& target, const TVelmarConfiguration& record);
// The tradesman preset 0x98 of `weekday` (1 Monday to 7 Sunday) as hex text;
// "" for a bad target or weekday. Seconds of the times are dropped.
std::string TradesmanPreset(const std::string& target, int weekday, double start, double stop);

// ---- Steps of programming and reading back (each: true when done) ---------------------------

// A text page or a name as the panel holds it: each row with its escapes
// resolved and fitted to `width`, joined, trailing blanks removed.
std::string JoinRows(const std::string (&lines)[4], int width);
[[nodiscard]] bool ProgramMessages(TTreeNode* node, bool showLogo);
[[nodiscard]] bool ProgramMessageType(const std::string& physicalId, int type, bool showLogo);
[[nodiscard]] bool ProgramDoorOpenCodes(TTreeNode* node);
[[nodiscard]] bool ProgramAuxCodes(TTreeNode* node);
[[nodiscard]] bool ProgramSecretCodes(TTreeNode* node);
[[nodiscard]] bool ProgramUsersList(TTreeNode* node);

// The configuration a factory reset writes into the panel `physicalId`.
TVelmarConfiguration FactoryConfiguration(const std::string& physicalId);

// ---- Event handlers (the frame's TEventHandler shape) ----------------------------------------

// evProgramDevice: programs the panel; 1 when in step or skipped (not
// connected, in step, virtual, not in the tree: the frame's
// ProgrammingStart), 0 when a part failed.
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// evReadDevice: reads the panel back into its row, node, links and pages;
// links and pages are replaced in one transaction only after every list was
// read whole. 1 on success.
int OnReadDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
// evSetFactoryDefault, record TSetFactoryDefaultRecord: writes the factory
// configuration into the physical panel; nothing goes into the database.
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace velmar
