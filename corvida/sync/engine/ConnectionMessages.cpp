// The connection-message and explicit-request builders.
#include "corvida/sync/engine/ConnectionMessages.h"

#include <array>

#include "corvida/sync/engine/ProgrammingEngine.h"

namespace engine {

namespace {

// Turns requests for a device into hexadecimal text and hands that text to the engine's senders. A
// builder checks the values it is responsible for, joins fixed-width fields in wire order and
// returns the sender's answer. The record builders take a table index, which kRecordTables maps to
// the byte sent and to the class byte. They share SendPreset, SendRecordCommand or
// SendRequestForm, so each layout is written once. Network-management requests go through
// SendExplicitMessage, with the code apart from its data.
struct TableRow {
  // Not unique: 0x00, 0x02, 0x09 and 0x0A each stand in two rows, so this byte alone does not lead
  // back to a table index.
  int deviceByte;
  // Bit 7 plus the kRecordHas bits: 0x8B is 0x80 + key 0x08 + second text 0x02 + first text 0x01.
  // Bits 5 and 6 are clear in every row, which lets the presets add a selector without a carry.
  int classByte;
};

// Device table byte and class byte of each record table index.
constexpr std::array<TableRow, kRecordTableCount> kRecordTables = {{
    {0x00, 0x80},
    {0x05, 0x82},
    {0x06, 0x82},
    {0x07, 0x82},
    {0x02, 0x82},
    {0x0A, 0x82},
    {0x04, 0x82},
    {0x00, 0x8B},
    {0x08, 0x81},
    {0x01, 0x89},
    {0x09, 0x81},
    {0x03, 0x8A},
    {0x09, 0x90},
    {0x0A, 0x90},
    {0x0B, 0x90},
    {0x02, 0x90},
}};

constexpr int kMemoryDataBytes = 23;
constexpr int kRecordCommandBytes = 10;
constexpr int kDescriptionBytes = 16;
constexpr int kMaxDomainBytes = 6;

std::string Hex2(int value) { return NumberToHex(value, 2); }
std::string Hex4(int value) { return NumberToHex(value, 4); }

// The refusal runs only when the test fails, and its answer becomes the result. CheckRange and
// CheckTable work the same way.
bool CheckTarget(const std::string& target) {
  return IsNeuronId(target) || RefuseValue("Invalid device identifier", target);
}

bool CheckRange(const char* what, int value, int low, int high) {
  return (value >= low && value <= high) || RefuseValue(what, std::to_string(value));
}

bool CheckTable(int table) {
  return DeviceTableByte(table) >= 0 || RefuseValue("Invalid record table", std::to_string(table));
}

// The common head of the record preset forms.
bool SendPreset(const std::string& target, int table, int classByte, int count, int length) {
  // The checks stop at the first failure, so one call reports one refusal. Callers work out
  // classByte before the table is checked here; RecordClassByte answers 0x80 for a bad index, so
  // the lookup stays within the array until this refusal.
  if (!CheckTarget(target) || !CheckTable(table) || !CheckRange("Invalid record byte count", count, 0, 255) ||
      !CheckRange("Invalid record length", length, 0, 0xFFFF)) {
    return false;
  }
  return SendConnectionMessage(Hex2(mcRecordPreset) + UpperHex(target) + Hex2(DeviceTableByte(table)) +
                               Hex2(classByte) + Hex2(count) + Hex4(length) + "0000");
}

// A fixed code and form byte of the 0x9C request, 10 zero bytes after it.
bool SendRequestForm(const std::string& target, int form) {
  // The form byte stands where SendRecordCommand puts the table byte. The forms used, 0x0C and
  // 0x7F, lie above the highest table byte, 0x0B, so they cannot be taken for a table.
  if (!CheckTarget(target)) return false;
  return SendConnectionMessage(Hex2(mcRecordRequest) + UpperHex(target) + Hex2(form) +
                               TextToHex({}, kRecordCommandBytes));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, since it indexes the array directly.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

int DeviceTableByte(int index) {
  if (index < 0 || index >= kRecordTableCount) return -1;
  return kRecordTables[static_cast<std::size_t>(index)].deviceByte;
}

// Index 0 takes the fallback too, which equals the class byte in its own row.
int RecordClassByte(int index) {
  if (index < 1 || index >= kRecordTableCount) return 0x80;
  return kRecordTables[static_cast<std::size_t>(index)].classByte;
}

// Selector 3 gives 0x00 here, whereas SendKeyedRecordPreset turns it into 0x60.
int SelectorBits(int selector) {
  switch (selector) {
    case 2:
      return 0x20;
    case 4:
      return 0x40;
    default:
      return 0x00;
  }
}

// Expects the class byte shifted down by 5; the mask then drops what was bit 7. For 0xA2 the shift
// gives 5, the mask leaves 1 and the selector is 2.
int SelectorFromBits(int bits) {
  static const int kSelectors[] = {1, 2, 4, 1};
  return kSelectors[bits & 3];
}

bool SendAddressedMessage(int code, const std::string& target) {
  if (!CheckRange("Invalid message code", code, 0, 0xFF) || !CheckTarget(target)) return false;
  return SendConnectionMessage(Hex2(code) + UpperHex(target));
}

bool SendDescriptionRequest(const std::string& target) {
  return SendAddressedMessage(mcDescriptionRequest, target);
}

bool SendDescriptionPreset(const std::string& target, const std::string& text) {
  if (!CheckTarget(target)) return false;
  if (!SendConnectionMessage(Hex2(mcDescriptionPreset) + UpperHex(target) +
                             TextToHex(text, kDescriptionBytes))) {
    return false;
  }
  // Reached only after a successful send; a refused or failed message returns without the wait.
  Delay(16);
  return true;
}

bool SendConfigurationRequest(const std::string& target) {
  return SendAddressedMessage(mcConfigurationRequest, target);
}

bool SendMemoryDataAck(const std::string& target) { return SendAddressedMessage(mcMemoryDataAck, target); }

// Table 7 with selector 2 gives class byte 0x8B + 0x20 = 0xAB, behind table byte 0x00.
bool SendRecordPreset(const std::string& target, int table, int selector, int count, int length) {
  return SendPreset(target, table, RecordClassByte(table) + SelectorBits(selector), count, length);
}

// The selector is used as a plain two-bit number: 1 gives 0x20, 2 gives 0x40, 3 gives 0x60 and 4
// wraps to 0x00. Selectors meant for SendRecordPreset therefore produce other bits here.
bool SendKeyedRecordPreset(const std::string& target, int table, int selector, int count, int length) {
  return SendPreset(target, table, RecordClassByte(table) + (selector & 3) * 32, count, length);
}

bool SendRawRecordPreset(const std::string& target, int table, int count, int length) {
  // The table supplies only its device byte; its own class byte is ignored, whatever fields it
  // lists.
  return SendPreset(target, table, 0x80 | kRecordHasText2 | kRecordHasData, count, length);
}

bool SendMemoryData(const std::string& target, int count, const std::string& data) {
  // The count and the data size are checked separately and not compared, so the caller keeps them
  // in step. Five bytes go out as count 5, the data and 18 zero bytes.
  if (!CheckTarget(target) || !CheckRange("Invalid memory data count", count, 1, kMemoryDataBytes))
    return false;
  if (data.size() > static_cast<std::size_t>(kMemoryDataBytes)) {
    return RefuseValue("Memory data longer than 23 bytes", std::to_string(data.size()));
  }
  return SendConnectionMessage(Hex2(mcMemoryData) + UpperHex(target) + Hex2(count) +
                               TextToHex(data, kMemoryDataBytes));
}

bool SendMemoryCrc(const std::string& target, int checksum) {
  if (!CheckTarget(target) || !CheckRange("Invalid checksum", checksum, 0, 0xFFFF)) return false;
  return SendConnectionMessage(Hex2(mcMemoryCrc) + UpperHex(target) + Hex4(checksum));
}

bool SendRecordCommand(int code, const std::string& target, int table, const std::string& data) {
  if (!CheckRange("Invalid message code", code, 0, 0xFF) || !CheckTarget(target) || !CheckTable(table)) {
    return false;
  }
  // A long key is refused, not cut as a description is, because a shortened key could match a
  // different record.
  if (data.size() > static_cast<std::size_t>(kRecordCommandBytes)) {
    return RefuseText("Record key longer than 10 characters", data);
  }
  return SendConnectionMessage(Hex2(code) + UpperHex(target) + Hex2(DeviceTableByte(table)) +
                               TextToHex(data, kRecordCommandBytes));
}

bool SendRecordRequest(const std::string& target, int table, const std::string& data) {
  return SendRecordCommand(mcRecordRequest, target, table, data);
}

bool SendRecordRequestNext(const std::string& target) { return SendRequestForm(target, 0x0C); }

bool SendRecordRequest7F(const std::string& target) { return SendRequestForm(target, 0x7F); }

bool SendRecordDelete(const std::string& target) { return SendRecordCommand(mcRecordDelete, target, 0, {}); }

// The list kind is a record table index and is translated like one: kind 3 is sent as 0x07.
bool SendDatabaseListDeletion(const std::string& target, int listKind) {
  return SendRecordCommand(mcDatabaseListDeletion, target, listKind, {});
}

bool SendWordMessage(const std::string& target, int value) {
  // The range covers signed and unsigned 16-bit values, so -1 and 65535 send the same four digits.
  if (!CheckTarget(target) || !CheckRange("Invalid word value", value, -0x8000, 0xFFFF)) return false;
  return SendConnectionMessage(Hex2(mcWordMessage) + UpperHex(target) + Hex4(value));
}

int WeekdayOf(int year, int month, int day) {
  // Days from 1970-01-01 (a Thursday) by the civil-calendar count.
  const int y = month <= 2 ? year - 1 : year;
  // Years are counted from March, which puts the leap day last. Division truncates toward zero, so
  // a negative year is shifted by 399 to land in the era below.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Days since 1 March: March 1 gives 0, and January 1 gives (153 * 10 + 2) / 5 = 306.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, y is 1969, era 4 and doe 135080, so
  // 584388 + 135080 - 719468 = 0.
  const long long days = static_cast<long long>(era) * 146097 + doe - 719468;
  // The second remainder keeps dates before 1970 in range: for 1969-12-28 days is -4, -1 becomes
  // 6, and the result is 7, Sunday.
  const long long fromMonday = ((days + 3) % 7 + 7) % 7;  // 1970-01-01 is weekday 3 from Monday
  return static_cast<int>(fromMonday) + 1;
}

bool SendClockPreset(int year, int month, int day, int hour, int minute, int second, bool legal) {
  // Year and month must be checked before the day, because DaysInMonth indexes by month and is
  // evaluated only once they have passed.
  if (!CheckRange("Invalid year", year, 1, 9999) || !CheckRange("Invalid month", month, 1, 12) ||
      !CheckRange("Invalid day", day, 1, DaysInMonth(year, month)) ||
      !CheckRange("Invalid hour", hour, 0, 23) || !CheckRange("Invalid minute", minute, 0, 59) ||
      !CheckRange("Invalid second", second, 0, 59)) {
    return false;
  }
  return SendConnectionMessage(Hex2(mcClockPreset) + "0000" + "0000" + Hex4(year) + Hex2(month) + Hex2(day) +
                               Hex2(hour) + Hex2(minute) + Hex2(second) + Hex2(WeekdayOf(year, month, day)) +
                               Hex2(legal ? 1 : 0));
}

bool SendPlantReset() { return SendConnectionMessage(Hex2(mcPlantReset)); }

bool SendQueryDomain(const std::string& target) { return SendExplicitMessage(target, nmQueryDomain, "00"); }

bool SendReadProgramId(const std::string& target) {
  return SendExplicitMessage(target, nmReadMemory, "01000D08");
}

bool SendUpdateDomain(const std::string& target, const std::string& domain, int length, int subnet,
                      int node) {
  if (!CheckTarget(target) || !CheckRange("Invalid domain length", length, 0, kMaxDomainBytes)) return false;
  // The length counts bytes and the text holds two digits for each, so length 3 needs exactly six
  // digits and length 0 an empty text.
  if (domain.size() != 2 * static_cast<std::size_t>(length) || !IsHexText(domain)) {
    return RefuseValue("Invalid domain", domain);
  }
  if (!CheckRange("Invalid subnet", subnet, 1, 255) || !CheckRange("Invalid node", node, 1, 127))
    return false;
  // The domain field is always six bytes: with length 1, five zero bytes follow the domain. The
  // node limit of 127 leaves bit 7 free for the 0x80, so node 5 is sent as 0x85.
  const std::string data = "00" + UpperHex(domain) + TextToHex({}, kMaxDomainBytes - length) + Hex2(subnet) +
                           Hex2(node | 0x80) + Hex2(length) + TextToHex({}, 6);
  return SendExplicitMessage(target, nmUpdateDomain, data);
}

// Does not check the group; SendUpdateAddress does so before calling, and other callers must keep
// it within one byte.
std::string GroupAddressEntry(int group) { return "80006140" + Hex2(group); }

bool SendUpdateAddress(const std::string& target, int group) {
  if (!CheckRange("Invalid group", group, 0, 255)) return false;
  return SendExplicitMessage(target, nmUpdateAddress, "00" + GroupAddressEntry(group));
}

bool SendQueryGroupEntry(const std::string& target) {
  return SendExplicitMessage(target, nmQueryAddress, "00");
}

bool SendNodeModeConfigured(const std::string& target) {
  return SendExplicitMessage(target, nmSetNodeMode, "0304");
}

bool SendNodeModeUnconfigured(const std::string& target) {
  return SendExplicitMessage(target, nmSetNodeMode, "0302");
}

// One data byte, where the two mode changes send 03 followed by the state wanted.
bool SendNodeReset(const std::string& target) { return SendExplicitMessage(target, nmSetNodeMode, "02"); }

}  // namespace engine
