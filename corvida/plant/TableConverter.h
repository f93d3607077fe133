// Rows of the older Tolma layout in project archives. Archives written before
// the Tolma block ranges moved into table TolmaBlocks hold each Tolma device
// as one wide row of Tolma: sixteen leading columns, then sixteen blocks of
// seven values (device line, first user, last user, first block, last block,
// Simbra base, Simbra count). The converter turns such a row into the current
// Tolma row and one TolmaBlocks row per block that has a device line; every
// other statement is left to the importer.
#pragma once

#include <string>
#include <vector>

#include "corvida/plant/SqlDump.h"
#include "platform/data/Database.h"

// The shape of the old layout: the leading columns that Tolma keeps, the
// blocks and the values per block; 128 values in all.
inline constexpr int kTolmaKeptColumns = 16;
inline constexpr int kTolmaBlockCount = 16;
inline constexpr int kTolmaBlockWidth = 7;
inline constexpr int kOldTolmaValueCount = kTolmaKeptColumns + kTolmaBlockCount * kTolmaBlockWidth;

// True when `statement` is a row of the old layout: an INSERT into table
// Tolma (its name compared without regard to case) whose columns include
// CfgDeviceLine1, the first block's device line.
bool IsOldTolmaStatement(const TSqlInsert& statement);

// The current Tolma row of an old row: its columns 0 to 15 with their
// values. `old` must hold at least 16 columns (std::out_of_range otherwise).
TSqlInsert BuildTolmaMainStatement(const TSqlInsert& old);

// The TolmaBlocks row of block `block` (0 to 15) of an old row: ImpCodice,
// DspNeuronId, CfgIndex, CfgDeviceLine, CfgUserFirst, CfgUserLast,
// CfgBlockFirst, CfgBlockLast, CfgSimbraBase, CfgSimbraCount, with the old
// values 0 and 1, the block number and the block's seven values. False, and
// `row` untouched, when the block's device line is NULL or zero, or when the
// old row does not reach the block's values.
bool BuildTolmaBlockStatement(const TSqlInsert& old, int block, TSqlInsert& row);

// The rows an old row becomes: the Tolma row first, then the TolmaBlocks rows
// in block order; each keeps the old statement's number. False, with `error`
// naming the statement, when the old row has fewer than 128 values: the
// conversion reads values by position and never past the list.
bool ConvertOldTolmaRows(const TSqlInsert& old, std::vector<TSqlInsert>& rows, std::string& error);

enum class TTolmaConversion {
  NotOldLayout,  // left to the importer; nothing was done
  Converted,     // every new row was inserted
  Failed         // nothing was inserted; the error says why
};

// Offers a parsed archive statement to the converter. A row of the old layout
// is converted and its new rows inserted (InsertSqlRow, the placeholder
// standing for `codeText`) in one transaction: all of them or, on any
// failure, none, with `error` (when given) naming the statement and the fault.
TTolmaConversion ConvertOldTolmaStatement(TDatabase& database, const TSqlInsert& statement,
                                          const std::string& codeText, std::string* error = nullptr);
