// The record transfer sequences.
#include "corvida/sync/engine/RecordTransfer.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "corvida/bus/networks/lon/LonNetwork.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/ProgrammingEngine.h"
#include "platform/CodePages.h"
#include "platform/Translation.h"

namespace engine {

namespace {

constexpr int kChunkBytes = 23;

void BeginRequest(const std::string& target) {
  ResetRequestStates();
  State().ExpectedSource = UpperHex(target);
}

bool CheckTarget(const std::string& target) {
  return IsNeuronId(target) || RefuseValue("Invalid device identifier", target);
}

bool CheckTable(int table) {
  return DeviceTableByte(table) >= 0 || RefuseValue("Invalid record table", std::to_string(table));
}

bool CheckKey(int key) {
  return (key >= -0x8000 && key <= 0xFFFF) || RefuseValue("Invalid record key", std::to_string(key));
}

bool CheckText(const char* what, const std::string& text) {
  return text.find('\0') == std::string::npos || RefuseText(what, text);
}

bool CheckCount(int count) {
  return count <= kMaxRecordCount ||
         Fail(Translate("Record too long") + ": " + std::to_string(count) + " " + Translate("bytes"));
}

std::string KeyBytes(int key) {
  return std::string{static_cast<char>((key >> 8) & 0xFF), static_cast<char>(key & 0xFF)};
}

bool NotAcknowledged(const char* step, const std::string& target) {
  return Fail(Translate(step) + " " + UpperHex(target) + ": " + Translate("not acknowledged"));
}

// Sends a message that carries the bytes of the record being written (or
// their checksum): masked in the debug output while the records are codes.
bool SendCarryingRecordBytes(const std::function<bool()>& send) {
  std::optional<TCodeFrameScope> codes;
  if (State().CodeRecordWrites) codes.emplace();
  return send();
}

// The three phases of a write: `record` is what the checksum covers,
// `bytesToSend` (at least its size) what the chunks carry, `ack` the
// writer's acknowledgement state, `preset` sends the opening message.
bool TransferRecord(const std::string& target, const std::string& record, int bytesToSend, std::uint8_t& ack,
                    const std::function<bool()>& preset) {
  TEngineState& s = State();
  BeginRequest(target);
  ack = 1;
  s.RecordBuffer = record;
  s.RecordPos = 1;
  s.RecordRemaining = static_cast<std::uint16_t>(bytesToSend);
  if (!preset()) return false;
  if (WaitForState(ack, {2}, kPresetAckTimeout) != 2) return NotAcknowledged("Record preset to", target);

  while (s.RecordRemaining > 0) {
    const int n = std::min<int>(kChunkBytes, s.RecordRemaining);
    const std::size_t from = static_cast<std::size_t>(s.RecordPos - 1);
    const std::string chunk = from < s.RecordBuffer.size() ? s.RecordBuffer.substr(from, n) : std::string();
    ack = 1;
    if (!SendCarryingRecordBytes([&] { return SendMemoryData(target, n, chunk); })) return false;
    if (WaitForState(ack, {2}, kChunkAckTimeout) != 2) return NotAcknowledged("Record data to", target);
    s.RecordRemaining = static_cast<std::uint16_t>(s.RecordRemaining - n);
    s.RecordPos += n;
  }

  ack = 1;
  if (!SendCarryingRecordBytes([&] { return SendMemoryCrc(target, CalcChecksum(s.RecordBuffer)); })) {
    return false;
  }
  if (WaitForState(ack, {2}, kChecksumAckTimeout) != 2) return NotAcknowledged("Record checksum to", target);
  return true;
}

// The common part of every read: the request (sent by `request`), the record
// status, the acknowledged data blocks up to the matching checksum, the last
// acknowledgement and the layout. `tableAsked` and `placeAsked`: the device
// table byte of the record's list and its place in it (RecordTableAsked,
// RecordPlaceAsked); -1 and 0 for any.
bool ReceiveRecord(const std::string& target, const std::function<bool()>& request, int tableAsked,
                   int placeAsked) {
  TEngineState& s = State();
  // While the records are codes, what the device sends back is masked in the
  // debug output as what is written is.
  std::optional<TCodeFrameScope> codes;
  if (s.CodeRecordWrites) codes.emplace();
  BeginRequest(target);
  s.RecordChecksumMismatch = false;
  s.RecordReadState = 1;
  s.RecordTableAsked = tableAsked;
  s.RecordPlaceAsked = placeAsked;
  if (!request()) return false;
  if (WaitForState(s.RecordReadState, {2}, kRecordReplyTimeout) != 2 || !s.AnswerFault.empty()) {
    return StepFailed("Record request to", target, "no answer");
  }
  do {
    s.RecordReadState = 3;
    if (!SendMemoryDataAck(target)) return false;
    const std::uint8_t state = WaitForState(s.RecordReadState, {4, 5}, kRecordReplyTimeout);
    if ((state != 4 && state != 5) || !s.AnswerFault.empty()) {
      if (s.RecordChecksumMismatch) {
        return Fail(Translate("Record from") + " " + UpperHex(target) + ": " +
                    Translate("the checksum does not match"));
      }
      return StepFailed("Record data from", target, "no answer");
    }
  } while (s.RecordReadState != 5);
  SendMemoryDataAck(target);
  // A block or checksum that came twice for one request leaves the read
  // unable to tell its bytes from another record's.
  if (!s.AnswerFault.empty()) return StepFailed("Record data from", target, "no answer");
  if (!ParseRecordLayout()) {
    return Fail(Translate("Record from") + " " + UpperHex(target) + ": " +
                Translate("the record came short"));
  }
  return true;
}

// The device lists of a porter switchboard: the plates (11), the panels
// (12), the block controllers (13), the relay modules (14), the other
// switchboards (15).
bool IsDeviceListTable(int table) { return table >= 11 && table <= 15; }

// A record's 16-bit key as the plant numbers it: unsigned, since call
// addresses run up to 60000, except FFFF, which is how a released address
// (-1) was written.
int RecordKey(int bits) { return bits == 0xFFFF ? -1 : bits; }

// The fields of the record in the transfer area.
struct RecordFields {
  int selector = 1;
  // The second text as a name: tabs as blanks, converted from the device's
  // code page.
  std::string name;
  // The second text as the device holds it: a page's text, written in the
  // device's code page and so taken back byte for byte.
  std::string rawText2;
  int key = 0;
  std::string text1;
  std::string data;
};

RecordFields ExtractFields() {
  const TEngineState& s = State();
  RecordFields fields;
  fields.selector = SelectorFromBits((s.RecordFlags >> 5) & 3);
  if (s.Text2Pos > 0) {
    fields.rawText2 = ReadZeroTerminated(s.RecordBuffer, s.Text2Pos);
    fields.name = ConvertFromDeviceCodePage(TabsToSpaces(fields.rawText2));
  }
  if (s.KeyPos > 0) {
    auto at = [&s](int pos) {
      return pos >= 1 && pos <= static_cast<int>(s.RecordBuffer.size())
                 ? static_cast<unsigned char>(s.RecordBuffer[static_cast<std::size_t>(pos - 1)])
                 : 0;
    };
    fields.key = RecordKey(at(s.KeyPos) << 8 | at(s.KeyPos + 1));
  }
  if (s.Text1Pos > 0) fields.text1 = ReadZeroTerminated(s.RecordBuffer, s.Text1Pos);
  if (s.DataPos > 0 && s.RecordDataLength > 0 && s.DataPos <= static_cast<int>(s.RecordBuffer.size())) {
    fields.data = s.RecordBuffer.substr(static_cast<std::size_t>(s.DataPos - 1),
                                        static_cast<std::size_t>(s.RecordDataLength));
  }
  return fields;
}

// Writes the record just read into the caller's result of `table`'s layout.
void FillResult(int table, void* result) {
  const TEngineState& s = State();
  const RecordFields fields = ExtractFields();
  if (table >= 1 && table <= 6) {
    auto& r = *static_cast<TRecordReadResult*>(result);
    r.Status = s.RecordStatusWord;
    if (s.DataPos > 0) {
      r.IsData = true;
      r.Text = fields.data;
    } else if (s.Text2Pos > 0) {
      r.IsData = false;
      r.Selector = static_cast<std::uint8_t>(fields.selector);
      r.Text = fields.rawText2;
    }
  } else if (table == kUserTable) {
    auto& r = *static_cast<TUserRecordReadResult*>(result);
    r.Status = s.RecordStatusWord;
    r.Key = fields.key;
    r.Text1 = fields.text1;
    r.Selector = static_cast<std::uint8_t>(fields.selector);
    r.Name = fields.name;
  } else if (table == 8 || table == 10) {
    auto& r = *static_cast<TCodeRecordReadResult*>(result);
    r.Status = s.RecordStatusWord;
    r.Text1 = fields.text1;
  } else if (table == kKeyedTextTable) {
    auto& r = *static_cast<TKeyedCodeRecordReadResult*>(result);
    r.Status = s.RecordStatusWord;
    r.Text1 = fields.text1;
    r.Key = fields.key;
    r.SelectorBits = (s.RecordFlags >> 5) & 3;
  } else if (IsDeviceListTable(table)) {
    auto& r = *static_cast<TListRecordReadResult*>(result);
    r.Status = s.RecordStatusWord;
    r.Key = fields.key;
    r.Text = fields.rawText2;
    r.Block = s.BlockPos > 0
                  ? s.RecordBuffer.substr(static_cast<std::size_t>(s.BlockPos - 1), kRecordBlockSize)
                  : std::string();
  }
}

// Status := 0 in the caller's result of `table`'s layout.
void ClearStatus(int table, void* result) {
  if (table >= 1 && table <= 6) {
    static_cast<TRecordReadResult*>(result)->Status = 0;
  } else if (table == kUserTable) {
    static_cast<TUserRecordReadResult*>(result)->Status = 0;
  } else if (table == 8 || table == 10) {
    static_cast<TCodeRecordReadResult*>(result)->Status = 0;
  } else if (table == kKeyedTextTable) {
    static_cast<TKeyedCodeRecordReadResult*>(result)->Status = 0;
  } else if (IsDeviceListTable(table)) {
    static_cast<TListRecordReadResult*>(result)->Status = 0;
  }
}

std::int32_t StatusOf(int table, const void* result) {
  if (table >= 1 && table <= 6) return static_cast<const TRecordReadResult*>(result)->Status;
  if (table == kUserTable) return static_cast<const TUserRecordReadResult*>(result)->Status;
  if (table == 8 || table == 10) return static_cast<const TCodeRecordReadResult*>(result)->Status;
  if (table == kKeyedTextTable) return static_cast<const TKeyedCodeRecordReadResult*>(result)->Status;
  if (IsDeviceListTable(table)) return static_cast<const TListRecordReadResult*>(result)->Status;
  return 0;
}

// The list of `table` on `target` is no longer being read.
void ForgetList() {
  TEngineState& s = State();
  s.ListTarget.clear();
  s.ListPlace = 0;
  s.ListFirstRecord.clear();
}

// Whether the record just read is the list's first one, as it came when
// the list was read from its start.
bool IsFirstRecordAgain() {
  const TEngineState& s = State();
  return s.RecordFlags == s.ListFirstFlags && s.RecordBuffer == s.ListFirstRecord;
}

// ReadRecord without the guard. Every read names the record it asks: a
// first read the first record of `table`'s list (or none: the list is
// empty). A list read from its first record is followed: a next read takes
// only the status of the place after the one read last, or of the list
// starting again, and the list starting again ends it only when the record
// that comes is the first record once more (a first record's status
// repeated late says the list starts again too, but the record that follows
// it is another one). A next read that follows no list takes any record.
bool ReadRecordUnguarded(const std::string& target, int table, int form, void* result) {
  if (!CheckTarget(target) || !CheckTable(table)) return false;
  TEngineState& s = State();
  const bool next = form == 1;
  const bool following = next && s.ListPlace >= 1 && s.ListTarget == UpperHex(target) && s.ListTable == table;
  const int tableAsked = !next || following ? DeviceTableByte(table) : -1;
  const int placeAsked = following ? s.ListPlace + 1 : next ? 0 : 1;
  const auto request = [&] {
    return next ? SendRecordRequestNext(target) : SendRecordRequest(target, table, {});
  };
  if (!ReceiveRecord(target, request, tableAsked, placeAsked)) {
    ForgetList();
    return false;
  }
  if (next && s.RecordStatusWord == 1) {
    const bool confirmed = !following || IsFirstRecordAgain();
    ForgetList();
    if (!confirmed) {
      return Fail(Translate("Record from") + " " + UpperHex(target) + ": " +
                  Translate("the end of the list could not be confirmed"));
    }
    s.RecordStatusWord = 0;
  } else if (s.RecordStatusWord >= 1 && (following || s.RecordStatusWord == 1)) {
    s.ListTarget = UpperHex(target);
    s.ListTable = table;
    s.ListPlace = s.RecordStatusWord;
    if (s.ListPlace == 1) {
      s.ListFirstFlags = s.RecordFlags;
      s.ListFirstRecord = s.RecordBuffer;
    }
  } else {
    ForgetList();
  }
  if (result != nullptr) FillResult(table, result);
  return true;
}

// The first read of `table`, each look after `announce` when given: a
// failed read is false. A list ends only where a second look agrees: a
// device that says it has no first record is asked once more, and the list
// is empty (Status 0) only when it says so again; a first record that
// comes at the second look starts the list.
bool ReadFirst(const std::string& target, int table, void* result, const std::function<bool()>& announce) {
  for (int look = 0; look < 2; ++look) {
    if (announce && !announce()) return false;
    if (!ReadRecordUnguarded(target, table, 0, result)) return false;
    if (StatusOf(table, result) == 1) return true;
  }
  ClearStatus(table, result);
  return true;
}

bool ReadByKeyUnguarded(const std::string& target, std::string& keyText, int& key, int& selector,
                        std::string& name) {
  if (!CheckTarget(target)) return false;
  if (keyText.size() > 10) return RefuseText("Record key longer than 10 characters", keyText);
  const std::string request = keyText;
  // The device's place in its lists moves to the record found.
  ForgetList();
  if (!ReceiveRecord(
          target, [&] { return SendRecordRequest(target, kUserTable, request); }, DeviceTableByte(kUserTable),
          0))
    return false;
  const RecordFields fields = ExtractFields();
  // A record found answers only when it holds the code asked: another one
  // is the answer to an earlier request.
  if (State().Text1Pos > 0 && !request.empty() && fields.text1 != request) {
    return Fail(Translate("Record from") + " " + UpperHex(target) + ": " +
                Translate("the record is not the one asked for"));
  }
  selector = fields.selector;
  name = fields.name;
  key = fields.key;
  keyText = fields.text1;
  return true;
}

bool DeleteUserRecordUnguarded(const std::string& target, const std::string& keyText) {
  std::string found = keyText;
  int key = 0;
  int selector = 0;
  std::string name;
  if (!ReadByKeyUnguarded(target, found, key, selector, name)) return false;
  return SendRecordDelete(target);
}

bool WriteUserRecordUnguarded(const std::string& target, int key, const std::string& text, int selector,
                              const std::string& name) {
  if (!CheckTarget(target) || !CheckKey(key) || !CheckText("Invalid user code", text) ||
      !CheckText("Invalid user name", name)) {
    return false;
  }
  const std::string record = KeyBytes(key) + text + std::string(1, '\0') + name;
  const int count = static_cast<int>(record.size()) + 1;
  if (!CheckCount(count)) return false;
  return TransferRecord(target, record, count, State().UserRecordWriteAck,
                        [&] { return SendRecordPreset(target, kUserTable, selector, count, 0); });
}

bool DeleteList(const char* operation, const std::string& target, int listKind, int timeoutMs) {
  return RunConnected(operation, [&] {
    if (!CheckTarget(target) || !CheckTable(listKind)) return false;
    TEngineState& s = State();
    BeginRequest(target);
    s.ListDeletionState = 1;
    if (!SendDatabaseListDeletion(target, listKind)) return false;
    if (WaitForState(s.ListDeletionState, {2}, timeoutMs) == 2) return true;
    return NotAcknowledged("List deletion on", target);
  });
}

}  // namespace

bool WriteRecord(const std::string& target, int table, int selector, const std::string& data) {
  return RunConnected("WriteRecord", [&] {
    if (!CheckTarget(target) || !CheckTable(table)) return false;
    const int count = static_cast<int>(data.size()) + 1;
    if (!CheckCount(count)) return false;
    return TransferRecord(target, data, count, State().RecordWriteAck,
                          [&] { return SendRecordPreset(target, table, selector, count, 0); });
  });
}

bool WriteRecordDefault(const std::string& target, int table, const std::string& data) {
  return WriteRecord(target, table, 1, data);
}

bool WriteRawRecord(const std::string& target, int table, const std::string& data) {
  return RunConnected("WriteRawRecord", [&] {
    if (!CheckTarget(target) || !CheckTable(table)) return false;
    if (data.size() > 0xFFFF - 1)
      return Fail(Translate("Record too long") + ": " + std::to_string(data.size()));
    const std::string record = std::string(1, '\0') + data;
    const int length = static_cast<int>(data.size());
    return TransferRecord(target, record, static_cast<int>(record.size()), State().RecordWriteAck,
                          [&] { return SendRawRecordPreset(target, table, 1, length); });
  });
}

bool WriteTextRecord(const std::string& target, int /*unused*/, const std::string& text, int key,
                     int selector) {
  return RunConnected("WriteTextRecord", [&] {
    if (!CheckTarget(target) || !CheckKey(key) || !CheckText("Invalid record text", text)) return false;
    const std::string record = KeyBytes(key) + text + std::string(1, '\0');
    const int count = static_cast<int>(text.size()) + 4;
    if (!CheckCount(count)) return false;
    return TransferRecord(target, record, count, State().RecordWriteAck,
                          [&] { return SendKeyedRecordPreset(target, kKeyedTextTable, selector, count, 0); });
  });
}

bool WriteUserRecord(const std::string& target, int key, const std::string& text, int selector,
                     const std::string& name) {
  return RunConnected("WriteUserRecord",
                      [&] { return WriteUserRecordUnguarded(target, key, text, selector, name); });
}

bool ReadRecord(const std::string& target, int table, int form, void* result) {
  return RunConnected("ReadRecord", [&] { return ReadRecordUnguarded(target, table, form, result); });
}

bool ReadUserRecord(const std::string& target, TUserRecordReadResult& result) {
  return RunConnected("ReadUserRecord", [&] { return ReadFirst(target, kUserTable, &result, nullptr); });
}

bool ReadUserRecordNext(const std::string& target, TUserRecordReadResult& result) {
  return RunConnected("ReadUserRecordNext",
                      [&] { return ReadRecordUnguarded(target, kUserTable, 1, &result); });
}

bool ReadTableRecord(const std::string& target, int table, void* result) {
  return RunConnected("ReadTableRecord", [&] {
    if (!CheckTarget(target) || !CheckTable(table)) return false;
    return ReadFirst(target, table, result, [&] { return SendRecordRequest7F(target); });
  });
}

bool ReadTableRecordNext(const std::string& target, int table, void* result) {
  return RunConnected("ReadTableRecordNext", [&] { return ReadRecordUnguarded(target, table, 1, result); });
}

bool ReadUserRecordByKey(const std::string& target, std::string& keyText, int& key, int& selector,
                         std::string& name) {
  return RunConnected("ReadUserRecordByKey",
                      [&] { return ReadByKeyUnguarded(target, keyText, key, selector, name); });
}

bool DeleteUserRecord(const std::string& target, const std::string& keyText) {
  return RunConnected("DeleteUserRecord", [&] { return DeleteUserRecordUnguarded(target, keyText); });
}

bool ReplaceUserRecord(const std::string& target, int key, const std::string& text,
                       const std::string& oldKeyText, int selector, const std::string& name) {
  return RunConnected("ReplaceUserRecord", [&] {
    return DeleteUserRecordUnguarded(target, oldKeyText) &&
           WriteUserRecordUnguarded(target, key, text, selector, name);
  });
}

bool DeleteDatabaseList(const std::string& target, int listKind) {
  return DeleteList("DeleteDatabaseList", target, listKind, kListDeletionTimeout);
}

bool DeleteDatabaseListWithin(const std::string& target, int listKind, int timeoutMs) {
  return DeleteList("DeleteDatabaseList", target, listKind, timeoutMs);
}

bool DeleteDatabaseListQuick(const std::string& target, int listKind) {
  return DeleteList("DeleteDatabaseListQuick", target, listKind, kQuickListDeletionTimeout);
}

bool DeleteDatabaseListA(const std::string& target, int listKind) {
  return DeleteDatabaseList(target, listKind);
}

bool DeleteDatabaseListB(const std::string& target, int listKind) {
  return DeleteDatabaseList(target, listKind);
}

bool ParseRecordLayout() {
  TEngineState& s = State();
  s.KeyPos = s.Text1Pos = s.Text2Pos = s.BlockPos = s.DataPos = 0;
  const int size = static_cast<int>(s.RecordBuffer.size());
  int position = 1;
  bool fits = true;
  // A text's field ends after its zero byte; a text without one came short.
  auto pastText = [&](int from) {
    const std::string::size_type zero =
        from <= size ? s.RecordBuffer.find('\0', static_cast<std::size_t>(from - 1)) : std::string::npos;
    if (zero == std::string::npos) {
      fits = false;
      return size + 1;
    }
    return static_cast<int>(zero) + 2;
  };
  if (s.RecordFlags & kRecordHasKey) {
    s.KeyPos = position;
    position += 2;
    fits = fits && position - 1 <= size;
  }
  if (s.RecordFlags & kRecordHasText1) {
    s.Text1Pos = position;
    position = pastText(position);
  }
  if (s.RecordFlags & kRecordHasText2) {
    s.Text2Pos = position;
    position = pastText(position);
  }
  if (s.RecordFlags & kRecordHasBlock) {
    s.BlockPos = position;
    position += kRecordBlockSize;
    fits = fits && position - 1 <= size;
  }
  if (s.RecordFlags & kRecordHasData) {
    s.DataPos = position;
    fits = fits && position - 1 + std::max<int>(s.RecordDataLength, 0) <= size;
  }
  return fits;
}

}  // namespace engine
