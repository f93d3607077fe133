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
// ignored. Bytes the text does not hold read 0 (`size` bytes are returned).
std::vector<std::uint8_t> PacketTextToBytes(const std::string& text, std::size_t size = 30);
// The Zq identifier of a record: its bytes 0 to 3 as 8 upper-case
// hexadecimal digits, the kind byte first.
std::string IdToHex(const std::vector<std::uint8_t>& record);

// The class a Zq kind byte stands for; "" for a kind outside the table.
std::string ZqKindClass(int kind);

// How one record went: stored (or skipped because its data table cannot be
// opened), of a kind outside the table (nothing stored), or not stored
// because of a database error (rows posted before stay).
enum class TZqStore { Stored, UnknownKind, Failed };
TZqStore StoreZqRecord(TMainInterface& main, const std::string& recordHex);

// Stores one record of the current plant of `main` into Dispositivi and the
// data table of its class, both on `main`'s database (rows of the same
// identifier are updated, not added). True when stored, or when the data
// table cannot be opened (nothing stored then); false for a kind outside the
// table or a database error (traced; rows posted before stay).
bool AddZqDevice(TMainInterface& main, const std::string& recordHex);

}  // namespace recovery
