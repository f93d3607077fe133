// The Zq records of a block controller (ZqRecords.h).
#include "corvida/sync/recovery/ZqRecords.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>

#include "corvida/sync/recovery/RecoveryTables.h"
#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "plugin-interface/MainInterface.h"

namespace recovery {

namespace {

using Record = std::vector<std::uint8_t>;

// Decodes the hexadecimal records of Zq devices into the plant's tables, and builds the records of
// a key list for the opposite direction. A record's first byte selects an entry of kKinds, which
// names the class, the data table and the layout, and the length is checked against that entry
// before any field is read. Most layouts fit in one record, while a key list spans several, so its
// progress is kept between calls and its records must come in the order they were sent. Words are
// stored high byte first: 0x01 0x2C reads as 300.
int Word(const Record& r, int at) { return (r[at] << 8) | r[at + 1]; }

// One data-table field and where the record keeps it.
struct FieldAt {
  const char* name;
  // Counted from the start of the record. The identifier takes bytes 0 to 3, so the first field
  // sits at 4.
  int offset;
  int width;  // 1 byte or 2 (a word, high byte first)
};

const FieldAt kSingleAddress[] = {{"CfgAddr", 4, 2}};
const FieldAt kReceiver[] = {{"CfgAddr1", 4, 2},
                             {"CfgAddr2", 6, 2},
                             {"CfgAddr3", 8, 2},
                             {"CfgIntercommIndex", 10, 1},
                             {"CfgCallProgress", 11, 2}};
// There is no intercom index here, so CfgCallProgress starts at 10 instead of 11 and the record
// needs 12 bytes instead of 13.
const FieldAt kCallModule[] = {
    {"CfgAddr1", 4, 2}, {"CfgAddr2", 6, 2}, {"CfgAddr3", 8, 2}, {"CfgCallProgress", 10, 2}};
const FieldAt kPabx[] = {
    {"CfgPabxAddrA", 4, 2}, {"CfgPabxAddrB", 6, 2}, {"CfgPabxAddrAuxA", 8, 2}, {"CfgCallProgress", 10, 2}};
// Bytes 11 and 13 are missing from this table because WriteFields reads them itself, one as part
// of a sum and the other as flags.
const FieldAt kSimbra[] = {{"CfgAddr", 4, 2},
                           {"CfgLastSimbraAddr", 6, 2},
                           {"CfgBlockUserFirst", 8, 2},
                           {"CfgBlockUserCount", 10, 1},
                           {"CfgUsedButtons", 12, 1}};
// The position in this list is the bit number in the flag byte, so the order must not change.
const char* const kSimbraFlags[] = {"CfgPlateType", "CfgButtonMode", "CfgPEMode", "CfgPorterButtonEn",
                                    "CfgPEConfigMode"};

enum class Layout { Fields, Simbra, Kemra };

struct ZqKind {
  int kind;
  const char* classId;    // written into DspProgramId and DspDescrizione
  // Can differ from classId: a Tervin is entered as "Tervin" among the devices but keeps its data
  // row in the table of Oldra.
  const char* dataClass;  // whose data table holds the row
  Layout layout;
  const FieldAt* fields;
  std::size_t fieldCount;
};

// Taking the array by reference lets the compiler supply its length, so fieldCount follows when a
// field is added to a table.
template <std::size_t N>
constexpr ZqKind Kind(int kind, const char* classId, const char* dataClass, const FieldAt (&fields)[N]) {
  return {kind, classId, dataClass, Layout::Fields, fields, N};
}

// Every Zq kind the delivered type table gives a Zq family: the class it
// stands for, the type whose data table holds its row, and its layout.
const ZqKind kKinds[] = {
    Kind(0x00, "Brovo", "Brovo", kSingleAddress),
    Kind(0x40, "Brovina", "Brovina", kReceiver),
    Kind(0x41, "Oldra", "Oldra", kReceiver),
    Kind(0x43, "Tervin", "Oldra", kReceiver),
    Kind(0x44, "Tervix", "Oldra", kReceiver),
    Kind(0x42, "Lustra", "Lustra", kReceiver),
    Kind(0x45, "Pendor", "Pendor", kReceiver),
    Kind(0x46, "Orsel", "Oldra", kReceiver),
    Kind(0x47, "Orsan", "Oldra", kReceiver),
    Kind(0x48, "Pavro", "Oldra", kReceiver),
    Kind(0x49, "Pavno", "Oldra", kReceiver),
    Kind(0x4A, "Mirsk", "Oldra", kReceiver),
    Kind(0x4B, "Quendo", "Oldra", kReceiver),
    Kind(0x4C, "Solkana", "Oldra", kReceiver),
    Kind(0x4D, "Dreva", "Oldra", kReceiver),
    Kind(0x4E, "Wimbo", "Oldra", kReceiver),
    Kind(0x60, "Brovel", "Brovel", kCallModule),
    Kind(0x61, "Pilder", "Pilder", kCallModule),
    Kind(0x62, "Feldra", "Feldra", kCallModule),
    Kind(0x63, "Zolmer", "Zolmer", kCallModule),
    Kind(0x64, "Ruskan", "Ruskan", kCallModule),
    Kind(0x65, "Wendro", "Wendro", kCallModule),
    Kind(0x66, "Mirsa", "Pilder", kCallModule),
    Kind(0x67, "Solk", "Pilder", kCallModule),
    Kind(0x80, "Marlo", "Marlo", kSingleAddress),
    Kind(0x81, "Gostel", "Gostel", kSingleAddress),
    Kind(0x90, "Haskel", "Haskel", kPabx),
    {0xA0, "Kemra.O", "Kemra.O", Layout::Kemra, nullptr, 0},
    {0xA1, "Kemra.U", "Kemra.U", Layout::Kemra, nullptr, 0},
    {0xC0, "Simbra", "Simbra", Layout::Simbra, kSimbra, std::size(kSimbra)},
};

const ZqKind* FindKind(int kind) {
  for (const ZqKind& k : kKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

// The Zq identifier's bytes, and the bytes past the fields of the layouts
// that read more than their field table: a push-button interface's address
// and intercom index, a plate's flag byte.
constexpr std::size_t kIdBytes = 4;
constexpr std::size_t kKemraRecordBytes = 7;
constexpr std::size_t kSimbraFlagByte = 13;

// The length is where the furthest field ends, not the sum of the widths. For kReceiver that is 11
// + 2 = 13. The Simbra fields also end at 13, and the flag byte at offset 13 raises the need to
// 14.
std::size_t RecordLength(const ZqKind& kind) {
  std::size_t length = kIdBytes;
  for (std::size_t i = 0; i < kind.fieldCount; ++i)
    length = std::max(length, static_cast<std::size_t>(kind.fields[i].offset + kind.fields[i].width));
  if (kind.layout == Layout::Kemra) length = std::max(length, kKemraRecordBytes);
  if (kind.layout == Layout::Simbra) length = std::max(length, kSimbraFlagByte + 1);
  return length;
}

// Slots 1 to 10 are push buttons with an address and an intercom index; slots 11 to 64 hold an
// address alone, which leaves room for 54 keys.
constexpr int kKemraAddressSlots = 64;
constexpr int kKemraIntercomSlots = 10;

std::string SlotName(const char* format, int number) {
  char name[32];
  std::snprintf(name, sizeof name, format, number);
  return name;
}

// Reads by offset without checking the size, so the record must have passed the RecordLength test
// first.
void WriteFields(TDataSet& row, const ZqKind& kind, const Record& r, bool existing, const std::string& id) {
  for (std::size_t i = 0; i < kind.fieldCount; ++i) {
    const FieldAt& f = kind.fields[i];
    row.FieldByName(f.name).SetAsInteger(f.width == 2 ? Word(r, f.offset) : r[f.offset]);
  }
  if (kind.layout != Layout::Simbra) return;
  // Derived from the first user and byte 11: a first user of 100 and a byte of 5 store 105.
  row.FieldByName("CfgBlockCallOffset").SetAsInteger(Word(r, 8) + r[11]);
  for (int bit = 0; bit < 5; ++bit)
    row.FieldByName(kSimbraFlags[bit]).SetAsBoolean((r[kSimbraFlagByte] >> bit) & 1);
  Trace("Adding Simbra device " + id + ", existing = " + (existing ? "1" : "0") +
        ", Addr = " + std::to_string(Word(r, 4)));
}

// Where the next record of each interface's key list goes while the list
// comes, by database, plant and identifier. A download sends the push
// buttons that carry something first, in order, then every key from 11 on
// up to the last that holds a call, an empty one as "none": the first
// "none", or the record after the tenth button, begins the keys from 11 on,
// and from there each record is its key's place whatever it holds.
struct KemraRun {
  int Buttons = 0;  // push buttons stored
  int Keys = 0;     // keys from 11 on stored, "none" ones included
};
// The map lives as long as the program, because each record arrives in a separate call. An entry
// goes away when its list closes or when a new data row is begun for the same key.
std::map<std::string, KemraRun>& KemraRuns() {
  static std::map<std::string, KemraRun> runs;
  return runs;
}

constexpr int kNoneAddress = 0xFFFF;
constexpr int kNoneValue = 0xFF;

// The push-button interface loader: records of one identifier each bring
// one key (its call address and, for a push button, its intercom index) to
// the data row, in the order the download sent them, while the device row
// stays "?"; the first record with neither closes the list ("#").
void StoreKemra(TDataSet& devices, TDataSet& data, const ZqKind& kind, const Record& r, int plant,
                const std::string& id, const std::string& database) {
  const int address = Word(r, 4);
  const int intercom = r[6];
  // A new row starts as "?", while an existing one keeps its state. A list already closed with "#"
  // therefore takes no more keys, even from a record that carries some.
  if (!EditOrAppendDevice(devices, plant, id)) devices.FieldByName("DspStato").SetAsString("?");
  devices.FieldByName("DspDescrizione").SetAsString(kind.classId);
  devices.FieldByName("DspProgramId").SetAsString(kind.classId);
  const bool gathering = devices.FieldByName("DspStato").AsString() == "?" && (address != 0 || intercom != 0);
  devices.FieldByName("DspStato").SetAsString(gathering ? "?" : "#");
  devices.Post();

  const std::string runKey = database + " " + std::to_string(plant) + " " + id;
  if (!EditOrAppendDevice(data, plant, id)) {
    // A fresh data row must count from the first button again; a run left from an earlier list
    // would put the keys in later slots.
    KemraRuns().erase(runKey);
    for (int i = 1; i <= kKemraAddressSlots; ++i)
      data.FieldByName(SlotName("CfgAddressKey%02d", i)).SetAsInteger(0);
    for (int i = 1; i <= kKemraIntercomSlots; ++i)
      data.FieldByName(SlotName("CfgIntercomm%02d", i)).SetAsInteger(0);
  }
  if (gathering) {
    KemraRun& run = KemraRuns()[runKey];
    const bool none = address == kNoneAddress && intercom == kNoneValue;
    const int held = address == kNoneAddress ? 0 : address;
    // Once one key is stored, no later record counts as a button. After three buttons, a "none"
    // takes slot 11 and the next record takes slot 12, even if it has an address and an intercom
    // index.
    if (run.Keys == 0 && !none && run.Buttons < kKemraIntercomSlots) {
      ++run.Buttons;
      data.FieldByName(SlotName("CfgAddressKey%02d", run.Buttons)).SetAsInteger(held);
      data.FieldByName(SlotName("CfgIntercomm%02d", run.Buttons))
          .SetAsInteger(intercom == kNoneValue ? 0 : intercom);
    } else if (kKemraIntercomSlots + run.Keys < kKemraAddressSlots) {
      ++run.Keys;
      // Keys has just been raised, so the first key lands in slot 11 and the 54th in slot 64.
      data.FieldByName(SlotName("CfgAddressKey%02d", kKemraIntercomSlots + run.Keys)).SetAsInteger(held);
    } else {
      DebugOutput(
          ("Errore: Kemra [" + id + "]: manca lo spazio per associare l'indirizzo " + std::to_string(address))
              .c_str());
    }
  } else {
    KemraRuns().erase(runKey);
  }
  data.Post();
}

void StoreFields(TDataSet& devices, TDataSet& data, const ZqKind& kind, const Record& r, int plant,
                 const std::string& id) {
  // The data row is posted before the device row is marked "#", so an exception while writing the
  // data leaves the device row untouched.
  const bool existing = EditOrAppendDevice(data, plant, id);
  WriteFields(data, kind, r, existing, id);
  data.Post();

  EditOrAppendDevice(devices, plant, id);
  devices.FieldByName("DspDescrizione").SetAsString(kind.classId);
  devices.FieldByName("DspProgramId").SetAsString(kind.classId);
  devices.FieldByName("DspStato").SetAsString("#");
  devices.Post();
}

}  // namespace

std::vector<std::uint8_t> PacketTextToBytes(const std::string& text) {
  // Two digits make one byte, and an odd last digit is left out.
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
    // The digits are tested first because strtoul would accept a blank or a sign and would return
    // 0 for other text instead of reporting it.
    if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
        !std::isxdigit(static_cast<unsigned char>(pair[1])))
      throw std::invalid_argument(std::string("not a hexadecimal byte: ") + pair);
    bytes[i] = static_cast<std::uint8_t>(std::strtoul(pair, nullptr, 16));
  }
  return bytes;
}

// Gives eight digits for a record of four bytes or more, and fewer for a shorter one, so it can
// also be used in the message about a short record.
std::string IdToHex(const std::vector<std::uint8_t>& record) {
  std::string text;
  for (std::size_t i = 0; i < record.size() && i < kIdBytes; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", record[i]);
    text += digits;
  }
  return text;
}

std::size_t ZqRecordLength(int kind) {
  const ZqKind* k = FindKind(kind);
  return k == nullptr ? 0 : RecordLength(*k);
}

bool ZqKindHoldsKeyList(int kind) {
  const ZqKind* k = FindKind(kind);
  return k != nullptr && k->layout == Layout::Kemra;
}

std::string ZqKindClass(int kind) {
  const ZqKind* k = FindKind(kind);
  return k == nullptr ? std::string() : k->classId;
}

namespace {

// The record's bytes and its kind, or why it cannot be stored (traced when
// `trace`).
TZqStore ParseRecord(const std::string& recordHex, Record& r, const ZqKind*& kind, bool trace) {
  try {
    r = PacketTextToBytes(recordHex);
  } catch (const std::exception&) {
    if (trace) Trace("Errore: AddZqDevice: record is not hexadecimal: " + recordHex);
    return TZqStore::Failed;
  }
  if (r.empty()) {
    if (trace) Trace("Errore: AddZqDevice: empty record");
    return TZqStore::Short;
  }
  kind = FindKind(r[0]);
  if (kind == nullptr) {
    if (trace) {
      char line[96];
      std::snprintf(line, sizeof line,
                    "Errore: AddZqDevice: importazione da GarvoR30: id dispositivo sconosciuto: %02x", r[0]);
      DebugOutput(line);
    }
    return TZqStore::UnknownKind;
  }
  // Only a shortage is refused; bytes past the needed length are ignored.
  if (r.size() < RecordLength(*kind)) {
    if (trace)
      Trace("Errore: AddZqDevice: record " + IdToHex(r) + " came short: " + std::to_string(r.size()) +
            " of " + std::to_string(RecordLength(*kind)) + " bytes");
    return TZqStore::Short;
  }
  return TZqStore::Stored;
}

}  // namespace

// Runs the same parse as StoreZqRecord but opens no table and traces nothing, so a record can be
// judged before it is stored.
TZqStore CheckZqRecord(const std::string& recordHex) {
  Record r;
  const ZqKind* kind = nullptr;
  return ParseRecord(recordHex, r, kind, false);
}

TZqStore StoreZqRecord(TMainInterface& main, const std::string& recordHex) {
  Record r;
  const ZqKind* kind = nullptr;
  // A record that does not parse returns here, before a table is opened.
  if (const TZqStore parsed = ParseRecord(recordHex, r, kind, true); parsed != TZqStore::Stored)
    return parsed;
  const std::string database = main.GetDatabaseName();
  TTable data(main.GetDataTableName(kind->dataClass), database);
  if (!OpenRecoveryTable(data)) return TZqStore::Stored;
  try {
    TTable devices("Dispositivi", database);
    devices.Open();
    const int plant = main.GetPlantCode();
    const std::string id = IdToHex(r);
    if (kind->layout == Layout::Kemra) {
      StoreKemra(devices, data, *kind, r, plant, id, database);
    } else {
      StoreFields(devices, data, *kind, r, plant, id);
    }
    return TZqStore::Stored;
  } catch (const std::exception& error) {
    Trace(std::string("AddZqDevice: ") + error.what());
    return TZqStore::Failed;
  }
}

std::vector<TKeyRecord> KeyListRecords(const TKeyLayout& layout) {
  std::vector<TKeyRecord> records;
  // Zero is sent as all ones because a record with both parts zero would close the list in
  // StoreKemra.
  const auto word = [](int value) { return value == 0 ? kNoneAddress : value & 0xFFFF; };
  const auto byte = [](int value) { return value == 0 ? kNoneValue : value & 0xFF; };
  for (int button = 0; button < kKemraIntercomSlots; ++button) {
    const int address = layout.Keys[static_cast<std::size_t>(button)];
    const int value = layout.Buttons[static_cast<std::size_t>(button)];
    // Empty buttons are skipped, so the records do not carry button numbers: buttons 1 and 4 alone
    // go out as the first two records.
    if (address != 0 || value != 0) records.push_back({word(address), byte(value)});
  }
  // Ends up as the number of the last key with an address. If that is key 13, records go out for
  // 11, 12 and 13, the empty ones as "none", since a key's place is known by counting. With no
  // such key it stays 10 and the next loop adds nothing.
  int last = kKemraIntercomSlots;
  for (int key = kKemraIntercomSlots; key < kKemraAddressSlots; ++key)
    if (layout.Keys[static_cast<std::size_t>(key)] != 0) last = key + 1;
  for (int key = kKemraIntercomSlots; key < last; ++key)
    records.push_back({word(layout.Keys[static_cast<std::size_t>(key)]), kNoneValue});
  return records;
}

// Tells whether the receiver can be sure where the buttons end. With three buttons and an address
// on key 11, the fourth record would look like a button too.
bool KeyListTellsItsButtons(const std::vector<TKeyRecord>& records) {
  const TKeyRecord none{kNoneAddress, kNoneValue};
  std::size_t buttons = 0;
  while (buttons < records.size() && buttons < kKemraIntercomSlots && !(records[buttons] == none)) ++buttons;
  if (buttons == 0) return true;
  // Keys from 11 on are sent without an intercom value, so a value in the tenth record proves it
  // is a button, and with it the nine before it.
  return buttons == kKemraIntercomSlots && records[buttons - 1].Value != kNoneValue;
}

bool AddZqDevice(TMainInterface& main, const std::string& recordHex) {
  return StoreZqRecord(main, recordHex) == TZqStore::Stored;
}

}  // namespace recovery
