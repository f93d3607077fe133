// The engine's record transfers: writing, reading back and deleting the
// numbered record lists of door panels and porter switchboards. A failure
// leaves its reason in LastError. GUI thread only.
#pragma once

#include <string>

#include "plugin-interface/RecordResults.h"

namespace engine {

// Time-outs of the steps, in milliseconds.
inline constexpr int kPresetAckTimeout = 5000;
inline constexpr int kChunkAckTimeout = 60000;
inline constexpr int kChecksumAckTimeout = 5000;
inline constexpr int kRecordReplyTimeout = 5000;
inline constexpr int kListDeletionTimeout = 60000;
inline constexpr int kQuickListDeletionTimeout = 5000;

// The most bytes of a record's counted part: its size travels in one byte.
inline constexpr int kMaxRecordCount = 255;
// The user records live in table 7, the keyed text records in table 9.
inline constexpr int kUserTable = 7;
inline constexpr int kKeyedTextTable = 9;

// Writers. Each is true when the preset, every chunk and the checksum were
// acknowledged by the addressed device; a step that is not acknowledged in
// time ends it with false and nothing further is sent. A record whose
// counted part would exceed 255 bytes, a key outside 16 bits or a text that
// holds a zero byte (it would end the field early) is refused.

// The data and a final zero byte, with the class byte of `table` and
// `selector`.
[[nodiscard]] bool WriteRecord(const std::string& target, int table, int selector, const std::string& data);
// WriteRecord with selector 1.
[[nodiscard]] bool WriteRecordDefault(const std::string& target, int table, const std::string& data);
// A zero byte (an empty second text), then the data as the record's data part.
[[nodiscard]] bool WriteRawRecord(const std::string& target, int table, const std::string& data);
// A keyed text record of table 9: key (16 bits), the text and a zero byte.
// The second argument is not used.
[[nodiscard]] bool WriteTextRecord(const std::string& target, int unused, const std::string& text, int key, int selector);
// A user record of table 7: key (16 bits), the code text, a zero byte and the
// name (already in the device code page).
[[nodiscard]] bool WriteUserRecord(const std::string& target, int key, const std::string& text, int selector,
                     const std::string& name);

// Readers. `form` 0 reads the first record of the table, 1 the next one.
// `result` must be the layout of the table read: TRecordReadResult for
// tables 1 to 6, TUserRecordReadResult for 7, TCodeRecordReadResult for 8
// and 10, TKeyedCodeRecordReadResult for 9, TListRecordReadResult for 11 to
// 15; nothing is written for another table. True when the record came
// whole, its checksum matched and it holds every field its class byte
// announces; false (LastError says why, `result` untouched) when a step went
// unanswered or an answer or the record came short: a failed read is never a
// record, nor the end of a list. Only the status of the record asked
// answers: one of `table`'s list (for a next read that follows no list read
// from its start: any), its first record or none for a first read, the
// place after the record read last for a next one.
[[nodiscard]] bool ReadRecord(const std::string& target, int table, int form, void* result);
// The first user record: ReadRecord's answer. A device that says it has no
// first record is asked a second time, and the list is empty (Status 0)
// only when the second look agrees; a first record at the second look is
// the answer.
[[nodiscard]] bool ReadUserRecord(const std::string& target, TUserRecordReadResult& result);
// The next user record (a Status of 1 is the list starting again: its end,
// given as 0); ReadRecord's answer.
[[nodiscard]] bool ReadUserRecordNext(const std::string& target, TUserRecordReadResult& result);
// As ReadUserRecord for `table`, each look after the request that precedes
// the first read of a table.
[[nodiscard]] bool ReadTableRecord(const std::string& target, int table, void* result);
// The next record of `table`; ReadRecord's answer.
[[nodiscard]] bool ReadTableRecordNext(const std::string& target, int table, void* result);
// Reads the user record whose code is `keyText` (at most 10 characters):
// on success `keyText` becomes the record's code, and `key`, `selector` and
// `name` are filled.
[[nodiscard]] bool ReadUserRecordByKey(const std::string& target, std::string& keyText, int& key, int& selector,
                         std::string& name);

// Reads the user record of `keyText`, then tells the device to delete it.
[[nodiscard]] bool DeleteUserRecord(const std::string& target, const std::string& keyText);
// DeleteUserRecord of `oldKeyText`, then WriteUserRecord; true when both
// succeed.
[[nodiscard]] bool ReplaceUserRecord(const std::string& target, int key, const std::string& text,
                       const std::string& oldKeyText, int selector, const std::string& name);

// Erases list `listKind` (a table index) on the device and waits up to 60 s
// (Quick: 5 s) for its acknowledgement.
[[nodiscard]] bool DeleteDatabaseList(const std::string& target, int listKind);
// The same, waiting up to `timeoutMs` for the acknowledgement.
[[nodiscard]] bool DeleteDatabaseListWithin(const std::string& target, int listKind, int timeoutMs);
[[nodiscard]] bool DeleteDatabaseListQuick(const std::string& target, int listKind);
[[nodiscard]] bool DeleteDatabaseListA(const std::string& target, int listKind);
[[nodiscard]] bool DeleteDatabaseListB(const std::string& target, int listKind);

// The field positions of the record in the transfer area, from its class and
// flags byte (the record-layout step of a read; exposed for the tests).
// False when the record is shorter than its fields: a key or a block cut
// off, a text without its zero byte, a data part shorter than announced.
bool ParseRecordLayout();

}  // namespace engine
