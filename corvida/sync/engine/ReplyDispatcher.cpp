// The reply dispatcher: one table row per (code, waiting state) pair, tried
// in order; the first row whose precondition holds takes the message.
#include "corvida/sync/engine/ReplyDispatcher.h"

#include <array>

#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/EngineText.h"
#include "corvida/sync/engine/PresetAcknowledgement.h"
#include "platform/Logger.h"
#include "platform/Translation.h"

namespace engine {

namespace {

void Trace(const std::string& text) {
  if (!DebugOutputEnabled()) return;
  logger_t<log_sink_ods_t> log;
  log << "UpdateArrivedParser: " << text;
}

bool FromAddressedDevice(const TEngineState& s, const std::string& sourceHex, const char* what) {
  if (s.ExpectedSource.empty() || UpperHex(sourceHex) == s.ExpectedSource) return true;
  Trace(std::string(what) + " from " + sourceHex + " dropped: waiting for " + s.ExpectedSource);
  return false;
}

// ---- Decoders ---------------------------------------------------------------

void ReadDescription(TPacketReader& in, TDeviceIdentity& record) {
  std::string text = in.Text(16);
  text[0] = static_cast<char>(static_cast<unsigned char>(text[0]) & 0x7F);
  record.Description = text;
}

template <std::size_t N>
void ReadBytes(TPacketReader& in, std::array<std::int32_t, N>& values) {
  for (auto& value : values) value = in.Byte();
}

template <std::size_t N>
void ReadWords(TPacketReader& in, std::array<std::int32_t, N>& values) {
  for (auto& value : values) value = in.Word();
}

template <std::size_t N>
void ReadFlags(int byte, const int (&bits)[N], std::array<bool, N>& flags) {
  for (std::size_t i = 0; i < N; ++i) flags[i] = (byte >> bits[i]) & 1;
}

void ReadUlvanConfiguration(TPacketReader& in, TUlvanConfiguration& c) {
  c.Word1 = in.Word();
  c.Word2 = in.Word();
  ReadBytes(in, c.Bytes);
  ReadWords(in, c.Words);
  ReadBytes(in, c.Bytes2);
  c.Flag = (in.Byte() >> 6) & 1;
}

void ReadUlvanTelephone(TPacketReader& in, TUlvanConfiguration& c) {
  c.PhoneByte = in.Byte();
  for (std::string& text : c.PhoneTexts) text = in.Text(3);
  c.Password = in.Text(9);
  ReadBytes(in, c.PhoneBytes);
}

void ReadGarvoConfiguration(TPacketReader& in, TGarvoConfiguration& c) {
  c.Word1 = in.Word();
  c.Word2 = in.Word();
  ReadBytes(in, c.Bytes);
  ReadWords(in, c.Words);
  ReadBytes(in, c.Bytes2);
  static const int kBits[] = {0, 1, 2};
  ReadFlags(in.Byte(), kBits, c.Flags);
  c.LastByte = in.Byte();
}

void ReadTobrinConfiguration(TPacketReader& in, TTobrinConfiguration& c) {
  c.Word1 = in.Word();
  ReadBytes(in, c.Bytes);
  ReadWords(in, c.Words);
  c.Text = in.Text(4);
  c.Byte = in.Byte();
  static const int kBits[] = {0, 1, 2, 3, 7};
  ReadFlags(in.Byte(), kBits, c.Flags);
}

void ReadFarselConfiguration(TPacketReader& in, TFarselConfiguration& c) {
  c.Word1 = in.Word();
  for (std::size_t i = 0; i < 3; ++i) {
    int byte = in.Byte();
    c.LowNibbles[i] = byte & 0x0F;
    c.HighNibbles[i] = byte >> 4;
  }
  ReadWords(in, c.Words);
  static const int kBits[] = {0, 1, 2};
  ReadFlags(in.Byte(), kBits, c.Flags);
}

void ReadDronikConfiguration(TPacketReader& in, TDronikConfiguration& c) {
  c.Word1 = in.Word();
  ReadBytes(in, c.Bytes);
  c.Byte1 = in.Byte();
  c.Word2 = in.Word();
  c.Byte2 = in.Byte();
  c.Flag = in.Byte() & 1;
}

void ReadVelmarConfiguration(TPacketReader& in, TVelmarConfiguration& c) {
  c.Address = in.Word();
  ReadBytes(in, c.Lines);
  c.DevsFirst = in.Word();
  c.DevsLast = in.Word();
  c.UsersFirst = in.Word();
  c.UsersLast = in.Word();
  c.DoorTime = in.Byte();
  const int mode = in.Byte();
  c.DCon1 = mode & 0x01;
  c.DCon2 = mode & 0x02;
  c.DCon3 = mode & 0x04;
  c.DCon4 = mode & 0x08;
  c.FixLum = mode & 0x10;
  c.EpType = mode & 0x80;
  c.AuxTime = in.Byte() * 5;
  c.PayPhoneAddress = in.Word();
  c.FarselAddress = in.Word();
}

void ReadPushbuttons(TPacketReader& in, TEngineState& s) {
  const int first = in.Byte();
  const int last = in.Byte();
  const int address = in.Word();
  if (first >= 1 && last <= 64) {
    for (int key = first; key <= last; ++key) {
      s.Tobrin.KeyAddresses[static_cast<std::size_t>(key - 1)] = address + (key - first);
    }
  }
  if (last == 64) s.TobrinReadState = 10;
}

// Whether a record status of list `table` at `place` answers the read
// awaited (RecordTableAsked, RecordPlaceAsked).
bool AnswersRecordAsked(const TEngineState& s, int table, int place) {
  if (s.RecordTableAsked >= 0 && table != s.RecordTableAsked) return false;
  if (s.RecordPlaceAsked <= 0 || place == s.RecordPlaceAsked || place == 1) return true;
  return s.RecordPlaceAsked == 1 && place < 1;
}

// 0x9E: the list, size, flags and status word of the record that follows.
// The status word is the record's place in its list: a status of another
// list or place than the one the read asks (AnswersRecordAsked) is an
// earlier record's, repeated late, and is dropped unread.
void ReadRecordStatus(TPacketReader& in, TEngineState& s) {
  const int table = in.Byte();
  const int flags = in.Byte();
  const int count = in.Byte();
  const int length = in.SignedWord();
  const int place = in.SignedWord();
  if (!AnswersRecordAsked(s, table, place)) {
    return Trace("record status of list " + NumberToHex(table, 2) + ", place " + std::to_string(place) +
                 " dropped: waiting for list " +
                 (s.RecordTableAsked >= 0 ? NumberToHex(s.RecordTableAsked, 2) : std::string("any")) +
                 ", place " + std::to_string(s.RecordPlaceAsked));
  }
  s.RecordFlags = static_cast<std::uint8_t>(flags);
  s.RecordRemaining = static_cast<std::uint16_t>(count);
  s.RecordDataLength = static_cast<std::int16_t>(length);
  if (s.RecordDataLength < 0) {
    // No record has a size below nothing.
    s.AnswerFault = Translate("the record's size is not valid");
    return;
  }
  s.RecordRemaining = static_cast<std::uint16_t>(s.RecordRemaining + s.RecordDataLength);
  s.RecordStatusWord = static_cast<std::int16_t>(place);
  s.RecordPos = 1;
  s.RecordBuffer.clear();
  s.RecordReadState = 2;
}

// 0x94: one block of the record. Bytes beyond the size the record status
// announced are read but not kept: the checksum step cuts them off anyway,
// and a device that keeps sending cannot grow the buffer without end. A
// block that starts past that size belongs to no place of the record: the
// blocks came one more than asked (one of them answered another request),
// and the read fails.
void ReadMemoryData(TPacketReader& in, TEngineState& s) {
  const int count = in.Byte();
  if (count > 0 && s.RecordPos > static_cast<int>(s.RecordRemaining)) {
    s.AnswerFault = Translate("the device answered one request twice");
    return Trace("a block past the record's size: the read fails");
  }
  for (int i = 0; i < count; ++i) {
    const char byte = static_cast<char>(in.Byte());
    if (s.RecordPos > static_cast<int>(s.RecordRemaining)) continue;
    if (s.RecordPos > static_cast<int>(s.RecordBuffer.size())) s.RecordBuffer.resize(s.RecordPos);
    s.RecordBuffer[static_cast<std::size_t>(s.RecordPos - 1)] = byte;
    ++s.RecordPos;
  }
  s.RecordReadState = 4;
}

// 0x96: the record's checksum; the read completes when it matches.
void ReadMemoryCrc(TPacketReader& in, TEngineState& s) {
  const std::uint16_t crc = static_cast<std::uint16_t>(in.Word());
  if (s.RecordBuffer.size() > s.RecordRemaining) s.RecordBuffer.resize(s.RecordRemaining);
  if (s.RecordBuffer.size() == s.RecordRemaining && CalcChecksum(s.RecordBuffer) == crc) {
    s.RecordReadState = 5;
    return;
  }
  // A code record's checksum would give its code away.
  const auto shown = [&](std::uint16_t sum) {
    return s.CodeRecordWrites ? std::string("xxxx") : NumberToHex(sum, 4);
  };
  Trace("record checksum does not match: received " + shown(crc) + ", computed " +
        shown(CalcChecksum(s.RecordBuffer)) + " over " + std::to_string(s.RecordBuffer.size()) + " of " +
        std::to_string(s.RecordRemaining) + " bytes");
  s.RecordChecksumMismatch = true;
}

// ---- The table ----------------------------------------------------------------

struct Row {
  int code;
  bool (*applies)(const TEngineState&);
  // Reads the rest of the message (after the source identifier, when there
  // is one) and moves the state.
  void (*apply)(TPacketReader&, TEngineState&, const std::string& messageHex);
  // The bytes after the code that `apply` reads, the source identifier
  // included: a shorter message came short.
  int needs;
  // False for a reply that carries no source identifier after its code.
  bool sourced = true;
};

using TState = const TEngineState&;
using TReader = TPacketReader&;
using TMutable = TEngineState&;
using THex = const std::string&;

void ReadCounters(TPacketReader& in, TEngineState& s) {
  s.UlvanCounters.Word = in.Word();
  for (std::uint32_t* counter : {&s.UlvanCounters.Counter1, &s.UlvanCounters.Counter2}) {
    const std::uint32_t high = static_cast<std::uint32_t>(in.Word());
    *counter = (high << 16) | static_cast<std::uint32_t>(in.Word());
  }
  s.CountersReadState = 2;
}

void ReadIdCode(TPacketReader& in, TEngineState& s) {
  const int high = in.Word();
  s.IdCodeText = NumberToHex(high, 4) + NumberToHex(in.Word(), 4);
  s.IdCodeState = 2;
}

// The description status: the source, then 16 characters.
constexpr int kDescriptionBytes = 6 + 16;

const Row kRows[] = {
    {mcDescriptionStatus, [](TState s) { return s.UlvanReadState == 1; },
     [](TReader in, TMutable s, THex) {
       ReadDescription(in, s.Ulvan);
       s.UlvanReadState = 2;
     },
     kDescriptionBytes},
    {mcDescriptionStatus, [](TState s) { return s.VelmarReadState == 1; },
     [](TReader in, TMutable s, THex) {
       ReadDescription(in, s.Velmar);
       s.VelmarReadState = 2;
     },
     kDescriptionBytes},
    {mcDescriptionStatus, [](TState s) { return s.GarvoReadState == 5; },
     [](TReader in, TMutable s, THex) {
       ReadDescription(in, s.Garvo);
       s.GarvoReadState = 6;
     },
     kDescriptionBytes},
    {mcDescriptionStatus, [](TState s) { return s.TobrinReadState == 5; },
     [](TReader in, TMutable s, THex) {
       ReadDescription(in, s.Tobrin);
       s.TobrinReadState = 6;
     },
     kDescriptionBytes},
    {mcDescriptionStatus, [](TState s) { return s.FarselReadState == 5; },
     [](TReader in, TMutable s, THex) {
       ReadDescription(in, s.Farsel);
       s.FarselReadState = 6;
     },
     kDescriptionBytes},
    {mcDescriptionStatus, [](TState s) { return s.DronikReadState == 5; },
     [](TReader in, TMutable s, THex) {
       ReadDescription(in, s.Dronik);
       s.DronikReadState = 6;
     },
     kDescriptionBytes},
    {mcGarvoConfigurationStatus, [](TState s) { return s.UlvanReadState == 3; },
     [](TReader in, TMutable s, THex) {
       ReadUlvanConfiguration(in, s.Ulvan);
       s.UlvanReadState = 5;
     },
     6 + 23},
    {mcGarvoConfigurationStatus, [](TState s) { return s.GarvoReadState == 7; },
     [](TReader in, TMutable s, THex) {
       ReadGarvoConfiguration(in, s.Garvo);
       s.GarvoReadState = 8;
     },
     6 + 24},
    {mcTobrinConfigurationStatus, [](TState s) { return s.TobrinReadState == 7; },
     [](TReader in, TMutable s, THex) {
       ReadTobrinConfiguration(in, s.Tobrin);
       s.TobrinReadState = 8;
     },
     6 + 20},
    {mcTobrinPushbuttonsStatus, [](TState s) { return s.TobrinReadState == 9; },
     [](TReader in, TMutable s, THex) { ReadPushbuttons(in, s); }, 6 + 4},
    {mcFarselConfigurationStatus, [](TState s) { return s.FarselReadState == 7; },
     [](TReader in, TMutable s, THex) {
       ReadFarselConfiguration(in, s.Farsel);
       s.FarselReadState = 8;
     },
     6 + 24},
    {mcVelmConfigurationStatus, [](TState s) { return s.VelmarReadState == 3; },
     [](TReader in, TMutable s, THex) {
       ReadVelmarConfiguration(in, s.Velmar);
       s.VelmarReadState = 4;
     },
     6 + 21},
    // The main program's copy stores no time band: the door panel's own
    // parser does.
    {mcTradesmanConfigurationStatus,
     [](TState s) { return s.VelmarReadState >= 4 && s.VelmarReadState <= 10; },
     [](TReader in, TMutable s, THex) {
       in.Byte();
       ++s.VelmarReadState;
     },
     6 + 1},
    {mcUlvanTelephoneStatus, [](TState s) { return s.UlvanReadState == 5; },
     [](TReader in, TMutable s, THex) {
       ReadUlvanTelephone(in, s.Ulvan);
       s.UlvanReadState = 6;
     },
     6 + 21},
    {mcDronikConfigurationStatus, [](TState s) { return s.DronikReadState == 7; },
     [](TReader in, TMutable s, THex) {
       ReadDronikConfiguration(in, s.Dronik);
       s.DronikReadState = 8;
     },
     6 + 11},
    {mcUlvanCountersStatus, [](TState s) { return s.CountersReadState == 1; },
     [](TReader in, TMutable s, THex) { ReadCounters(in, s); }, 6 + 10},
    {mcRecordStatus, [](TState s) { return s.RecordReadState == 1; },
     [](TReader in, TMutable s, THex) { ReadRecordStatus(in, s); }, 6 + 7},
    // The count byte, then as many bytes as it says (MessageBytesNeeded).
    {mcMemoryData, [](TState s) { return s.RecordReadState == 3; },
     [](TReader in, TMutable s, THex) { ReadMemoryData(in, s); }, 6 + 1},
    {mcMemoryCrc, [](TState s) { return s.RecordReadState == 3; },
     [](TReader in, TMutable s, THex) { ReadMemoryCrc(in, s); }, 6 + 2},
    {mcMemoryDataAck, [](TState s) { return s.RecordWriteAck == 1; },
     [](TReader, TMutable s, THex) { s.RecordWriteAck = 2; }, 6},
    {mcMemoryDataAck, [](TState s) { return s.UserRecordWriteAck == 1; },
     [](TReader, TMutable s, THex) { s.UserRecordWriteAck = 2; }, 6},
    {mcListAcknowledgement, [](TState s) { return s.ListDeletionState == 1; },
     [](TReader, TMutable s, THex) { s.ListDeletionState = 2; }, 0},
    {mcListAcknowledgement, [](TState s) { return s.StatusTextState == 1; },
     [](TReader, TMutable s, THex) { s.StatusTextState = 3; }, 0},
    {mcIdCode, [](TState s) { return s.IdCodeState == 1; },
     [](TReader in, TMutable s, THex) { ReadIdCode(in, s); }, 4},
};

// A record of a block controller's Zq device table: 30 bytes.
constexpr int kTableRecordBytes = 30;

// The configuration statuses that acknowledge no preset (PresetAcknowledgement.h)
// share these rows, whatever their code.
const Row kConfigurationStatusRows[] = {
    // A block controller answers a memory request with one record of its Zq
    // device table right after the code: the record's first bytes are the Zq
    // device's identifier, not the controller's, so no source is checked. A
    // record is whole or it is none.
    {0, [](TState s) { return s.StatusTextState == 1; },
     [](TReader, TMutable s, THex hex) {
       s.RecordBuffer = hex.substr(2, 2 * kTableRecordBytes);
       s.StatusTextState = 2;
     },
     kTableRecordBytes, false},
};

// The bytes after the code that `row` needs of `messageHex`: its own count,
// and for a memory data block the bytes its count byte announces.
int MessageBytesNeeded(const Row& row, int code, const std::string& messageHex) {
  constexpr std::size_t kCountDigit = 2 + 2 * 6;
  if (code != mcMemoryData || messageHex.size() < kCountDigit + 2) return row.needs;
  return row.needs + HexDigitsToInt(messageHex.substr(kCountDigit, 2));
}

// A block or the checksum of the record being read, from the device read,
// that comes while none is awaited (the status, a block or the checksum in
// hand, or the next acknowledgement not on the bus yet) answers one request
// twice: one of the two answered another request (a block of another
// record, repeated late), and the read cannot tell which: it fails.
void NoteSurplusRecordAnswer(int code, const std::string& messageHex, TEngineState& s) {
  const bool reading = s.RecordReadState >= 2 && s.RecordReadState <= 5;
  const bool awaited = s.RecordReadState == 3 && s.AwaitArmed;
  if ((code != mcMemoryData && code != mcMemoryCrc) || !reading || awaited || messageHex.size() < 14 ||
      !FromAddressedDevice(s, messageHex.substr(2, 12), "record block"))
    return;
  s.AnswerFault = Translate("the device answered one request twice");
  Trace("message " + NumberToHex(code, 2) + " answers a request answered already: the read fails");
}

const Row* FindRow(int code, const TEngineState& s) {
  if (IsConfigurationStatus(code)) {
    for (const Row& row : kConfigurationStatusRows) {
      if (row.applies(s)) return &row;
    }
    return nullptr;
  }
  for (const Row& row : kRows) {
    if (row.code == code && row.applies(s)) return &row;
  }
  return nullptr;
}

}  // namespace

void UpdateArrivedParser(const std::string& messageHex) {
  TEngineState& s = State();
  TPacketReader in(messageHex);
  const int code = in.Byte();
  const int bytes = static_cast<int>(messageHex.size() / 2) - 1;
  const bool sourced = code >= kFirstSourcedCode && code <= kLastSourcedCode;
  // A configuration status is a preset's acknowledgement, or what a preset
  // still owes (PresetAcknowledgement.h), before anything else. While only
  // a status text is awaited, every configuration status is that text: the
  // text's first bytes name a Zq device, not the controller that sends it.
  if (IsConfigurationStatus(code) && bytes >= 6 && (s.MessageAckState == 1 || s.StatusTextState != 1) &&
      TakeAcknowledgement(messageHex))
    return;
  // An answer completes the request awaited now when its code is one the
  // request's waiting state takes and it comes from the device asked, once
  // the request has left; anything else completes nothing. A message no
  // waiting state expects is dropped unread, so that a short message of
  // some other exchange raises no over-read message.
  const Row* row = FindRow(code, s);
  if (row == nullptr) return NoteSurplusRecordAnswer(code, messageHex, s);
  const std::string what = "message " + NumberToHex(code, 2);
  // A table record names no source: an acknowledgement a device gave,
  // repeated while a table is read, looks like one of its records.
  if (IsConfigurationStatus(code) && RepeatsAnAcknowledgement(messageHex))
    return Trace(what + " repeats an acknowledgement taken: dropped");
  if (row->sourced && sourced) {
    // Without its whole source a message cannot be told from another device's.
    if (bytes < 6) return Trace(what + " without its source dropped");
    if (!FromAddressedDevice(s, in.Hex(6), what.c_str())) return;
  }
  if (!s.AwaitArmed) {
    NoteSurplusRecordAnswer(code, messageHex, s);
    return Trace(what + " came before the request it would answer had left: dropped");
  }
  // A short answer is never read with zeros in place of what it lacks: the
  // request it answers fails.
  if (bytes < MessageBytesNeeded(*row, code, messageHex)) {
    s.AnswerFault = Translate("the answer came short");
    return Trace(what + " came short: " + std::to_string(bytes) + " bytes");
  }
  row->apply(in, s, messageHex);
}

void ExplicitMessageResult(const std::string& sourceIdHex, int status, int responseCode,
                           const std::string& dataHex) {
  if (status == 0) return;
  TEngineState& s = State();
  struct Transition {
    int response;
    std::uint8_t* state;
    std::uint8_t from;
    std::uint8_t to;
    // The data bytes a successful result must carry (the domain entry up to
    // its node byte, the 5 bytes of an address-table entry, the 8 bytes of
    // a program identifier), kept for the request; -1 for a result whose
    // data nobody reads.
    int keepsData;
  };
  const Transition kTransitions[] = {
      {0x03, &s.NodeSetupState, 3, 0, -1}, {0x23, &s.NodeSetupState, 3, 4, -1},
      {0x06, &s.NodeSetupState, 5, 0, -1}, {0x26, &s.NodeSetupState, 5, 6, -1},
      {0x0C, &s.NodeSetupState, 1, 0, -1}, {0x0C, &s.NodeSetupState, 7, 0, -1},
      {0x2C, &s.NodeSetupState, 1, 2, -1}, {0x2C, &s.NodeSetupState, 7, 8, -1},
      {0x07, &s.IdentityState, 3, 0, -1},  {0x27, &s.IdentityState, 3, 4, 5},
      {0x0A, &s.IdentityState, 1, 0, -1},  {0x2A, &s.IdentityState, 1, 2, 8},
      {0x0D, &s.IdentityState, 5, 0, -1},  {0x2D, &s.IdentityState, 5, 6, 8},
  };
  for (const Transition& t : kTransitions) {
    if (t.response != responseCode || *t.state != t.from) continue;
    const std::string what = "explicit result " + NumberToHex(responseCode, 2);
    if (!FromAddressedDevice(s, sourceIdHex, what.c_str())) return;
    if (t.keepsData > 0 && static_cast<int>(dataHex.size() / 2) < t.keepsData) {
      // Read with zeros in place of what it lacks, it would give a node
      // number or a program nobody set: the request fails.
      s.AnswerFault = Translate("the answer came short");
      return Trace(what + " came short: " + std::to_string(dataHex.size() / 2) + " bytes");
    }
    *t.state = t.to;
    if (t.keepsData >= 0) s.ExplicitReplyData = dataHex;
    return;
  }
}

}  // namespace engine
