// Encoder and receive parser of the adapter frame.
#include "corvida/bus/networks/lon/AdapterFrame.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "corvida/bus/BusError.h"

namespace {

bool IsByte(int value) { return value >= 0 && value <= 0xFF; }
bool NeedsEscape(std::uint8_t byte) {
  return byte == kFrameEscape || byte == kFrameStart || byte == kFrameEnd;
}

// The shortest data a reply needs for its layout, given its data, or -1 when
// the command is not one the adapter sends. Reads only data[0 .. length-1].
int RequiredLength(std::uint8_t command, const std::uint8_t* data, int length) {
  auto at = [&](int index) { return index < length ? data[index] : -1; };
  switch (command) {
    case '!':  // node scan finished: count
    case 't':  // switch value
    case '*':
    case 'P':
    case 'd':
      return 1;
    case '#':  // welcome: program id, configured, subnet, node, n, domain
      return at(11) < 0 ? 12 : 12 + at(11);
    case '?':   // repeat request
    case 0x40:  // text of any length
      return 0;
    case 'e':  // source id, status, [response code, response data]
      return at(6) > 0 ? 8 : 7;
    case 'f':  // program id, id, state, subnet, node
      return 17;
    case 'k':  // program id, id, state, node, subnet, n, domain
      return at(17) < 0 ? 18 : 18 + at(17);
    case 'u':  // three header bytes, device message
      return 3;
    case 'n':
      return 2;
    case 'v':
      return 3;
    case 'w':
    case 'p':
      return 5;
    case 'i':  // flag, [id, two bytes]
      return at(0) > 0 ? 9 : 1;
    case 'l':  // flag, [id]
      return at(0) > 0 ? 7 : 1;
    case '{':
      return 7;
    case 's':  // id, status, [five words, four bytes]
      return at(6) < 0 || at(6) == 3 ? 7 : 21;
    case 'S': {  // as 's', then 3 bytes, id, 3 bytes, id, 3 bytes, id
      int head = at(6) < 0 || at(6) == 3 ? 7 : 21;
      return head + 27;
    }
    case 'K':  // program id, id, 4, 6, 3 and 6 bytes
      return 33;
    default:
      return -1;
  }
}

}  // namespace

std::string_view TFenwaReply::Bytes(int from, int count) const {
  int valid = std::min<int>(Length, kMaxRequestData);
  if (from < 0 || count <= 0 || from >= valid) return {};
  count = std::min(count, valid - from);
  return std::string_view(reinterpret_cast<const char*>(Data.data()) + from, static_cast<std::size_t>(count));
}

TFenwa::TFenwa(TTransmit transmit) : transmit_(std::move(transmit)) {}

bool TFenwa::Send(std::uint8_t command, std::initializer_list<int> head, const std::uint8_t* bytes,
                  int count) {
  int n = 0;
  std::uint8_t sum = command;
  out_[n++] = kFrameStart;
  out_[n++] = command;
  auto put = [&](std::uint8_t byte) {
    sum = static_cast<std::uint8_t>(sum + byte);
    if (NeedsEscape(byte)) out_[n++] = kFrameEscape;
    out_[n++] = byte;
  };
  put(static_cast<std::uint8_t>(head.size() + static_cast<std::size_t>(count)));
  for (int value : head) put(static_cast<std::uint8_t>(value));
  for (int i = 0; i < count; ++i) put(bytes[i]);
  out_[n++] = kFrameEnd;
  if (NeedsEscape(sum)) out_[n++] = kFrameEscape;
  out_[n++] = sum;
  if (!transmit_) throw EBusError("FTx != NULL");
  return transmit_(out_.data(), n);
}

bool TFenwa::RequestFindNodes() { return Send('f', {}, nullptr, 0); }

bool TFenwa::RequestMonitorFlag(int value) {
  if (!IsByte(value) || value > 1) return false;
  return Send('u', {value}, nullptr, 0);
}

bool TFenwa::RequestWelcome() { return Send('u', {0x02}, nullptr, 0); }
bool TFenwa::RequestServicePin() { return Send('k', {}, nullptr, 0); }
bool TFenwa::RequestSwitch() { return Send('t', {}, nullptr, 0); }

bool TFenwa::RequestWriteConnection(int a, int b, int c, const std::uint8_t* bytes, int count) {
  if (!IsByte(a) || !IsByte(b) || !IsByte(c) || c > 15) return false;
  if (count < 0 || count > 31 || (count > 0 && bytes == nullptr)) return false;
  return Send('c', {a, b, c}, bytes, count);
}

bool TFenwa::RequestExplicit(const std::uint8_t* id, int a, int code, const std::uint8_t* bytes, int count) {
  if (id == nullptr || !IsByte(a) || !IsByte(code) || a > 15) return false;
  if (count < 0 || count > 34 || (count > 0 && bytes == nullptr)) return false;
  std::uint8_t data[kNeuronIdSize + 2 + 34];
  std::memcpy(data, id, kNeuronIdSize);
  data[6] = static_cast<std::uint8_t>(a);
  data[7] = static_cast<std::uint8_t>(code);
  if (count > 0) std::memcpy(data + 8, bytes, static_cast<std::size_t>(count));
  return Send('e', {}, data, 8 + count);
}

bool TFenwa::RequestDomain(int subnet, int node, int count, const std::uint8_t* domain) {
  if (!IsByte(subnet) || subnet == 0 || !IsByte(node) || node == 0 || node > 127) return false;
  if (count != 0 && count != 1 && count != 3 && count != 6) return false;
  if (count > 0 && domain == nullptr) return false;
  return Send('d', {subnet, node, count}, domain, count);
}

bool TFenwa::RequestBindMulticast(const std::uint8_t* id, int a, int b, int c, int d, int e) {
  if (id == nullptr || !IsByte(a) || !IsByte(b) || !IsByte(c) || !IsByte(d) || !IsByte(e)) return false;
  if (a == 0xFF || d > 1 || e > 15) return false;
  std::uint8_t data[kNeuronIdSize + 5];
  std::memcpy(data, id, kNeuronIdSize);
  data[6] = static_cast<std::uint8_t>(a);
  data[7] = static_cast<std::uint8_t>(b);
  data[8] = static_cast<std::uint8_t>(c);
  data[9] = static_cast<std::uint8_t>(d);
  data[10] = static_cast<std::uint8_t>(e);
  return Send('x', {}, data, sizeof data);
}

void TFenwa::StartFrame() {
  state_ = ParseState::InBody;
  count_ = 0;
  escape_ = false;
  sum_ = 0;
}

void TFenwa::Drop() {
  ++dropped_;
  state_ = ParseState::Idle;
  escape_ = false;
}

void TFenwa::ResetParser() {
  state_ = ParseState::Idle;
  count_ = 0;
  escape_ = false;
  sum_ = 0;
}

char TFenwa::ParseFrameByte(std::uint8_t byte) {
  switch (state_) {
    case ParseState::Idle:
      if (byte == kFrameStart) StartFrame();
      return 0;

    case ParseState::InBody:
      if (!escape_) {
        if (byte == kFrameEscape) {
          escape_ = true;
          return 0;
        }
        if (byte == kFrameEnd) {
          state_ = ParseState::ExpectingChecksum;
          return 0;
        }
      }
      // An unescaped 0x82 here is a body byte like any other: the interface
      // may send it so, and the parser does not restart on it.
      escape_ = false;
      if (count_ >= kMaxFrameBody) {
        Drop();
        return 0;
      }
      body_[count_++] = byte;
      sum_ = static_cast<std::uint8_t>(sum_ + byte);
      return 0;

    case ParseState::ExpectingChecksum:
      if (!escape_) {
        if (byte == kFrameEscape) {
          escape_ = true;
          return 0;
        }
      }
      escape_ = false;
      state_ = ParseState::Idle;
      return Accept(byte);
  }
  return 0;
}

char TFenwa::Accept(std::uint8_t checksum) {
  if (checksum != sum_ || count_ < 2) {
    ++dropped_;
    return 0;
  }
  const std::uint8_t command = body_[0];
  const int length = body_[1];
  // The length byte is what the decoders count with, whatever number of data
  // bytes came; they only ever see the bytes that did come, the rest of the
  // reply's fields read as zero.
  const int received = count_ - 2;
  std::array<std::uint8_t, kMaxRequestData> data{};
  std::memcpy(data.data(), body_.data() + 2, static_cast<std::size_t>(std::min(received, length)));
  int required = RequiredLength(command, data.data(), std::min(length, kMaxRequestData));
  if (required < 0 || length < required) {
    ++dropped_;
    return 0;
  }
  reply_.Command = command;
  reply_.Length = static_cast<std::uint8_t>(length);
  reply_.Data = data;
  return static_cast<char>(command);
}
