// The record lists of the simulated device and its transfer state machines.
#include "RecordListDevice.h"

#include <algorithm>

namespace sim {

namespace {

constexpr int kMemoryData = 0x94;
constexpr int kMemoryDataAck = 0x95;
constexpr int kMemoryCrc = 0x96;
constexpr int kRecordRequest = 0x9C;
constexpr int kRecordPreset = 0x9D;
constexpr int kRecordStatus = 0x9E;
constexpr int kRecordDelete = 0x9F;
constexpr int kListDeletion = 0xA3;
constexpr int kListAcknowledgement = 252;
constexpr int kNextRecord = 0x0C;
constexpr int kBeforeFirstRead = 0x7F;
constexpr std::size_t kBlock = 23;

int Checksum(const Bytes& bytes) {
  unsigned sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return static_cast<int>((0x10000 - (sum & 0xFFFF)) & 0xFFFF);
}

// The byte at `index` of the message, 0 past its end.
int At(const Bytes& message, std::size_t index) { return index < message.size() ? message[index] : 0; }

}  // namespace

RecordListDevice::RecordListDevice(const std::string& neuronIdHex, const std::string& programId)
    : SimulatedDevice(neuronIdHex, programId) {
  SetHandler(kRecordPreset, [this](const Bytes& m) { OnPreset(m); });
  SetHandler(kMemoryData, [this](const Bytes& m) { OnMemoryData(m); });
  SetHandler(kMemoryCrc, [this](const Bytes& m) { OnMemoryCrc(m); });
  SetHandler(kRecordRequest, [this](const Bytes& m) { OnRecordRequest(m); });
  SetHandler(kMemoryDataAck, [this](const Bytes& m) { OnMemoryDataAck(m); });
  SetHandler(kRecordDelete, [this](const Bytes& m) { OnRecordDelete(m); });
  SetHandler(kListDeletion, [this](const Bytes& m) { OnListDeletion(m); });
}

std::string RecordListDevice::CodeOf(const Record& record) {
  if ((record.classByte & 0x01) == 0) return {};
  std::size_t from = (record.classByte & 0x08) != 0 ? 2 : 0;
  std::string code;
  for (std::size_t i = from; i < record.bytes.size() && record.bytes[i] != 0; ++i) {
    code.push_back(static_cast<char>(record.bytes[i]));
  }
  return code;
}

void RecordListDevice::Acknowledge() { Send(kMemoryDataAck, {}); }

// 0x9D: target, table byte, class byte, count, length (16 bits), 16-bit zero.
void RecordListDevice::OnPreset(const Bytes& m) {
  read_.reset();
  Write w;
  w.table = At(m, 7);
  w.record.classByte = At(m, 8);
  w.record.count = At(m, 9);
  w.record.length = At(m, 10) * 256 + At(m, 11);
  write_ = w;
  Acknowledge();
}

// 0x94: target, count n, 23 bytes of which n count.
void RecordListDevice::OnMemoryData(const Bytes& m) {
  if (!write_) return;
  const std::size_t n = std::min<std::size_t>(At(m, 7), kBlock);
  for (std::size_t i = 0; i < n; ++i) write_->record.bytes.push_back(static_cast<std::uint8_t>(At(m, 8 + i)));
  Acknowledge();
}

// 0x96: target, checksum (16 bits). Stores the record when it matches;
// otherwise the write is dropped unacknowledged.
void RecordListDevice::OnMemoryCrc(const Bytes& m) {
  if (!write_) return;
  Write w = std::move(*write_);
  write_.reset();
  const std::size_t size = static_cast<std::size_t>(w.record.count + w.record.length);
  if (w.record.bytes.size() < size || Checksum(w.record.bytes) != At(m, 7) * 256 + At(m, 8)) {
    ++ChecksumFailures;
    return;
  }
  w.record.bytes.resize(size);
  Lists[w.table].push_back(std::move(w.record));
  Acknowledge();
}

// 0x9C: target, table byte or form (0x0C next, 0x7F before a first read),
// 10 data bytes (a user code to look up, zeros for the first record).
void RecordListDevice::OnRecordRequest(const Bytes& m) {
  write_.reset();
  const int form = At(m, 7);
  if (form == kBeforeFirstRead) {
    read_.reset();
    cursor_ = 0;
    return;
  }
  if (form == kNextRecord) {
    if (readTable_ < 0) return StartRead(0, nullptr, 0);
    std::vector<Record>& list = Lists[readTable_];
    if (list.empty()) return StartRead(readTable_, nullptr, 0);
    cursor_ = (cursor_ + 1) % list.size();  // past the last record the list starts again
    lastRead_ = std::make_pair(readTable_, cursor_);
    return StartRead(readTable_, &list[cursor_], static_cast<int>(cursor_) + 1);
  }
  readTable_ = form;
  cursor_ = 0;
  std::string code;
  for (std::size_t i = 8; i < 18 && At(m, i) != 0; ++i) code.push_back(static_cast<char>(At(m, i)));
  std::vector<Record>& list = Lists[form];
  if (code.empty()) {
    if (list.empty()) {
      lastRead_.reset();
      return StartRead(form, nullptr, 0);
    }
    lastRead_ = std::make_pair(form, std::size_t{0});
    return StartRead(form, &list[0], 1);
  }
  auto found = std::find_if(list.begin(), list.end(), [&code](const Record& r) { return CodeOf(r) == code; });
  if (found == list.end()) {
    lastRead_.reset();
    return StartRead(form, nullptr, 0);
  }
  cursor_ = static_cast<std::size_t>(found - list.begin());
  lastRead_ = std::make_pair(form, cursor_);
  StartRead(form, &*found, static_cast<int>(cursor_) + 1);
}

void RecordListDevice::StartRead(int table, const Record* record, int statusWord) {
  Read r;
  int classByte = 0x80;
  int count = 0;
  int length = 0;
  if (record != nullptr) {
    r.bytes = record->bytes;
    classByte = record->classByte;
    count = record->count;
    length = record->length;
  }
  r.checksum = Checksum(r.bytes);
  if (CorruptNextReadChecksum) {
    r.checksum = (r.checksum + 1) & 0xFFFF;
    CorruptNextReadChecksum = false;
  }
  read_ = r;
  Send(kRecordStatus, {static_cast<std::uint8_t>(table), static_cast<std::uint8_t>(classByte),
                       static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(length >> 8),
                       static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(statusWord >> 8),
                       static_cast<std::uint8_t>(statusWord)});
}

// The program acknowledges the status or a block: the next block, then the
// checksum; the acknowledgement after the checksum ends the read.
void RecordListDevice::OnMemoryDataAck(const Bytes&) {
  if (!read_) return;
  if (read_->checksumSent) {
    read_.reset();
    return;
  }
  if (read_->sent < read_->bytes.size()) {
    const std::size_t n = std::min(kBlock, read_->bytes.size() - read_->sent);
    Bytes block{static_cast<std::uint8_t>(n)};
    block.insert(block.end(), read_->bytes.begin() + static_cast<std::ptrdiff_t>(read_->sent),
                 read_->bytes.begin() + static_cast<std::ptrdiff_t>(read_->sent + n));
    read_->sent += n;
    Send(kMemoryData, block);
    return;
  }
  read_->checksumSent = true;
  Send(kMemoryCrc,
       {static_cast<std::uint8_t>(read_->checksum >> 8), static_cast<std::uint8_t>(read_->checksum)});
}

void RecordListDevice::OnRecordDelete(const Bytes&) {
  if (!lastRead_) return;
  std::vector<Record>& list = Lists[lastRead_->first];
  if (lastRead_->second < list.size())
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(lastRead_->second));
  lastRead_.reset();
}

// 0xA3: target, the table byte of the list.
void RecordListDevice::OnListDeletion(const Bytes& m) {
  Lists[At(m, 7)].clear();
  ++ListDeletions;
  lastRead_.reset();
  Send(kListAcknowledgement, {});
}

std::string RecordListDevice::HoldsMore() const {
  // A record preset taken whose checksum has not come: the device waits for
  // the rest of a record.
  std::string text = write_ ? " record open in list " + std::to_string(write_->table) : std::string();
  for (const auto& [table, list] : Lists) {
    if (list.empty()) continue;  // an erased list holds what one never written does
    text += " list " + std::to_string(table) + ":";
    for (const Record& record : list)
      text += " " + std::to_string(record.classByte) + "/" + std::to_string(record.count) + "/" +
              std::to_string(record.length) + "/" + ToHex(record.bytes);
  }
  return text;
}

}  // namespace sim
