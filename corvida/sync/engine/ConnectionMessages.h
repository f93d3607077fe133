// The bus messages the programming engine builds, as hexadecimal text handed
// to their carrier. Each builder checks its values first: one that does not
// fit its field (an identifier that is not 12 hexadecimal digits, a number
// out of range, data too long) makes it answer false and send nothing.
#pragma once

#include <string>

namespace engine {

// ---- Message codes -----------------------------------------------------------

enum TMessageCode : int {
  mcDescriptionRequest = 0x80,
  mcDescriptionPreset = 0x81,
  mcDescriptionStatus = 0x82,
  mcConfigurationRequest = 0x83,
  mcTobrinConfigurationStatus = 0x85,
  mcTobrinPushbuttonsStatus = 0x87,
  mcGarvoConfigurationStatus = 0x8A,  // also the Ulvan module's configuration status
  mcFarselConfigurationStatus = 0x8C,
  mcBrovoConfigurationStatus = 0x8F,
  mcVelmConfigurationPreset = 0x90,
  mcVelmConfigurationStatus = 0x91,
  mcMemoryBackupRequest = 0x92,
  mcMemoryData = 0x94,
  mcMemoryDataAck = 0x95,
  mcMemoryCrc = 0x96,
  mcTradesmanConfigurationStatus = 0x99,
  mcUlvanTelephoneStatus = 0x9B,
  mcRecordRequest = 0x9C,
  mcRecordPreset = 0x9D,
  mcRecordStatus = 0x9E,
  mcRecordDelete = 0x9F,
  mcDatabaseListDeletion = 0xA3,
  mcDronikConfigurationStatus = 0xA6,
  mcUlvanCountersStatus = 0xA8,
  mcBrovinaConfigurationStatus = 0xAC,
  mcKemraConfigurationStatus = 0xAF,
  mcSimbraConfigurationStatus = 0xB2,
  mcBrovelConfigurationStatus = 0xB8,
  mcWordMessage = 0xBD,
  mcClockMessage = 18,
  mcClockPreset = 0x2B,  // clock preset with legal time
  mcIdCode = 251,
  mcListAcknowledgement = 252,
  mcPlantReset = 0xFF,
};

// Device messages with a code in this range carry the 6-byte source
// identifier after the code.
inline constexpr int kFirstSourcedCode = 128;
inline constexpr int kLastSourcedCode = 250;

// ---- Record tables -----------------------------------------------------------

// The number of record tables; indices run 0 to 15.
inline constexpr int kRecordTableCount = 16;
// The byte the device expects for record table `index`; -1 for an index
// outside 0 to 15.
int DeviceTableByte(int index);
// The class and flags byte of table `index` (its field bits and bit 7);
// 0x80 for an index outside 1 to 15.
int RecordClassByte(int index);
// Bits 5 and 6 of the class byte for a selector: 1 -> 0x00, 2 -> 0x20,
// 4 -> 0x40, any other value -> 0x00.
int SelectorBits(int selector);
// The selector for the two-bit value of bits 5 and 6: 0 -> 1, 1 -> 2, 2 -> 4,
// 3 -> 1.
int SelectorFromBits(int bits);

// Field bits of the class and flags byte, in the order the fields follow.
inline constexpr int kRecordHasKey = 0x08;    // a 16-bit key, high byte first
inline constexpr int kRecordHasText1 = 0x01;  // a text ending with a zero byte
inline constexpr int kRecordHasText2 = 0x02;  // a second text ending with a zero byte
inline constexpr int kRecordHasBlock = 0x10;  // a block of 42 bytes
inline constexpr int kRecordHasData = 0x04;   // a data part of the length the message gives
inline constexpr int kRecordBlockSize = 42;

// ---- Connection-message builders ----------------------------------------------
// `target` is the addressed device's Neuron identifier, 12 hexadecimal digits.

// code + target.
bool SendAddressedMessage(int code, const std::string& target);
// 0x80 + target.
bool SendDescriptionRequest(const std::string& target);
// 0x81 + target + the description's first 16 characters (zero bytes after
// its end), then Delay (16). The field holds 16 characters: a longer text is
// cut to them.
bool SendDescriptionPreset(const std::string& target, const std::string& text);
// 0x83 + target.
bool SendConfigurationRequest(const std::string& target);
// 0x95 + target.
bool SendMemoryDataAck(const std::string& target);
// 0x9D + target + table byte + (class byte + selector bits) + count (0 to
// 255) + length (16 bits) + 16-bit zero.
bool SendRecordPreset(const std::string& target, int table, int selector, int count, int length);
// As SendRecordPreset, class byte + (selector & 3) x 32.
bool SendKeyedRecordPreset(const std::string& target, int table, int selector, int count, int length);
// As SendRecordPreset with class byte 0x86 (a second text and a data part).
bool SendRawRecordPreset(const std::string& target, int table, int count, int length);
// 0x94 + target + count (1 to 23) + 23 data bytes (at most 23 given; zero
// bytes past them).
bool SendMemoryData(const std::string& target, int count, const std::string& data);
// 0x96 + target + checksum (16 bits).
bool SendMemoryCrc(const std::string& target, int checksum);
// code + target + table byte + 10 data bytes (at most 10 given; zero bytes
// past them).
bool SendRecordCommand(int code, const std::string& target, int table, const std::string& data);
// SendRecordCommand (0x9C, ...).
bool SendRecordRequest(const std::string& target, int table, const std::string& data);
// 0x9C + target + 0x0C + 10 zero bytes: the next record.
bool SendRecordRequestNext(const std::string& target);
// 0x9C + target + 0x7F + 10 zero bytes: sent before the first read of a table.
bool SendRecordRequest7F(const std::string& target);
// 0x9F + target + 0x00 + 10 zero bytes: deletes the record read last.
bool SendRecordDelete(const std::string& target);
// SendRecordCommand (0xA3, target, list kind, no data).
bool SendDatabaseListDeletion(const std::string& target, int listKind);
// 0xBD + target + value (16 bits; -32768 to 65535, a negative value as its
// two's complement).
bool SendWordMessage(const std::string& target, int value);
// 0x2B + 16-bit zero + 16-bit zero + year (16 bits) + month + day + hour +
// minute + second + weekday (Monday 1 to Sunday 7) + legal-time flag (0 or
// 1). The date must exist (years 1 to 9999) and the time be a time of day.
bool SendClockPreset(int year, int month, int day, int hour, int minute, int second, bool legal);
// 0xFF: the plant reset, to every device.
bool SendPlantReset();
// The weekday of a date: Monday 1 to Sunday 7.
int WeekdayOf(int year, int month, int day);

// ---- Explicit-request builders ------------------------------------------------

enum TNetworkManagementCode : int {
  nmUpdateDomain = 0x63,
  nmUpdateAddress = 0x66,
  nmQueryAddress = 0x67,
  nmQueryDomain = 0x6A,
  nmSetNodeMode = 0x6C,
  nmReadMemory = 0x6D,
};

// 0x6A, data "00": domain table entry 0.
bool SendQueryDomain(const std::string& target);
// 0x6D, data "01000D08": the 8-byte program identifier.
bool SendReadProgramId(const std::string& target);
// 0x63, data "00" + domain (exactly 2 x `length` digits, `length` 0 to 6)
// + zero digits to 6 bytes + subnet (1 to 255) + (node (1 to 127) | 0x80) +
// length + a 6-byte zero key.
bool SendUpdateDomain(const std::string& target, const std::string& domain, int length, int subnet, int node);
// The address-table entry of a node's group, "80" "00" "61" "40" + group
// (0 to 255), as the update address writes it into entry 0 and the query
// address (0x67, data "00") reads it back.
std::string GroupAddressEntry(int group);
// 0x66, data "00" + GroupAddressEntry(group) (0 to 255).
bool SendUpdateAddress(const std::string& target, int group);
// 0x67, data "00": address table entry 0, where the group goes.
bool SendQueryGroupEntry(const std::string& target);
// 0x6C, data "0304": the node becomes configured.
bool SendNodeModeConfigured(const std::string& target);
// 0x6C, data "0302": the node becomes unconfigured.
bool SendNodeModeUnconfigured(const std::string& target);
// 0x6C, data "02": the node resets.
bool SendNodeReset(const std::string& target);

}  // namespace engine
