// The Zq device table of a block controller, as the recovery reads it: each
// record the controller hands over becomes a device row of the current plant
// (state "#") and a row of its type's data table with the addresses and
// settings the record carries. The record layouts are one table, keyed by
// the kind byte that opens the Zq identifier.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TMainInterface;

namespace recovery {

// One record as bytes: two hexadecimal digits a byte, a last odd digit
// ignored. Only the bytes the text holds: a byte that did not come is never
// made up. Throws std::invalid_argument for a digit that is not hexadecimal.
std::vector<std::uint8_t> PacketTextToBytes(const std::string& text);
// The Zq identifier of a record: its bytes 0 to 3 as 8 upper-case
// hexadecimal digits, the kind byte first; as many digits as the record has
// bytes when it has fewer.
std::string IdToHex(const std::vector<std::uint8_t>& record);

// The class a Zq kind byte stands for; "" for a kind outside the table.
std::string ZqKindClass(int kind);

// Whether a device of `kind` hands over a list of records, one per key, that
// may repeat one another (two "none" keys, two keys calling one flat).
bool ZqKindHoldsKeyList(int kind);

// A push-button interface's keys as its data row holds them: the call
// address of keys 1 to 64 (0: none) and the value of push buttons 1 to 10
// (0: an AUX button).
struct TKeyLayout {
  std::array<int, 64> Keys{};
  std::array<int, 10> Buttons{};
  bool operator==(const TKeyLayout&) const = default;
};
// One record of an interface's key list: its address word and value byte.
struct TKeyRecord {
  int Address = 0;
  int Value = 0;
  bool operator==(const TKeyRecord&) const = default;
};
// The records a download of `layout` leaves in the block controller's
// table, in order, without the empty record that closes them: each push
// button that carries something (an address, or a value other than AUX),
// then every key from 11 on up to the last that holds a call, a key or
// value without one as all bits set. No record names its button.
std::vector<TKeyRecord> KeyListRecords(const TKeyLayout& layout);
// Whether no layout but the one the loader reads from `records` gives
// them: false where the push buttons could stand elsewhere among the ten
// (fewer than ten carry something), or where the tenth record could be a
// push button as well as key 11.
bool KeyListTellsItsButtons(const std::vector<TKeyRecord>& records);

// How one record went: stored (or skipped because its data table cannot be
// opened), of a kind outside the table (nothing stored), shorter than the
// bytes its kind reads (nothing stored: a record that came short is no
// device), or not stored because of a database error or a text that is not
// hexadecimal (rows posted before stay).
enum class TZqStore { Stored, UnknownKind, Short, Failed };
TZqStore StoreZqRecord(TMainInterface& main, const std::string& recordHex);
// How storing the record would go, with nothing stored: Stored for a record
// that StoreZqRecord would take, else as StoreZqRecord answers it before it
// opens a table.
TZqStore CheckZqRecord(const std::string& recordHex);
// The bytes a record of `kind` must hold to be stored (its identifier and
// every field its layout reads); 0 for a kind outside the table.
std::size_t ZqRecordLength(int kind);

// Stores one record of the current plant of `main` into Dispositivi and the
// data table of its class, both on `main`'s database (rows of the same
// identifier are updated, not added). True when stored, or when the data
// table cannot be opened (nothing stored then); false for a kind outside the
// table or a database error (traced; rows posted before stay).
bool AddZqDevice(TMainInterface& main, const std::string& recordHex);

}  // namespace recovery
