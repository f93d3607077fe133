// The Zq device table of a block controller, as the recovery reads it: each
// record the controller hands over becomes a device row of the current plant
// (state "#") and a row of its type's data table with the addresses and
// settings the record carries. The record layouts are one table, keyed by
// the kind byte that opens the Zq identifier.
#pragma once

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
