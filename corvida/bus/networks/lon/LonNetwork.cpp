// The LON network: adapter requests out, adapter replies in, as events.
#include "corvida/bus/networks/lon/LonNetwork.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "corvida/bus/BusGate.h"
#include "corvida/bus/DataChannel.h"
#include "corvida/bus/HexText.h"
#include "platform/GuiThread.h"
#include "platform/Logger.h"

namespace {

TSessionTraceRecorder& Recorder() {
  static TSessionTraceRecorder recorder;
  return recorder;
}

int& CodeFrameScopes() {
  static int scopes = 0;
  return scopes;
}

// Of a 'c' frame: command, length, three header bytes, the message's code and
// its 6-byte target come before what a code record's message carries.
constexpr int kFirstCodeByte = 2 + 3 + 1 + kNeuronIdSize;

// Received bytes that never end in a reply are handed to the session trace
// in blocks of this size, so that a noisy line cannot grow memory without end.
constexpr std::size_t kMaxReceivedCopy = 64 * 1024;

constexpr std::uint8_t kTraceWrite = 0;
constexpr std::uint8_t kTraceRead = 1;

void Record(std::uint8_t direction, const std::string& bytes) {
  if (Recorder()) Recorder()(direction, bytes);
}

// The 6 identifier bytes of `idHex`, which must be exactly 12 hexadecimal
// digits; EBusError otherwise.
void ParseNeuronId(const std::string& idHex, std::uint8_t* id) {
  if (idHex.size() != 2 * kNeuronIdSize || !IsHexBytes(idHex)) {
    throw EBusError("Invalid node identifier \"" + idHex.substr(0, 32) +
                    "\": 12 hexadecimal digits expected");
  }
  std::string bytes = HexToStr(idHex);
  std::memcpy(id, bytes.data(), kNeuronIdSize);
}

// The first `count` bytes written by `hex`, when it is hexadecimal bytes and
// holds at least `count` of them.
bool ParseData(const std::string& hex, int count, std::string& bytes) {
  if (count < 0 || !IsHexBytes(hex) || static_cast<std::size_t>(count) > hex.size() / 2) return false;
  bytes = HexToStr(std::string_view(hex).substr(0, 2 * static_cast<std::size_t>(count)));
  return true;
}

std::string PrintableText(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) text.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '.');
  return text;
}

}  // namespace

void SetSessionTraceRecorder(TSessionTraceRecorder recorder) { Recorder() = std::move(recorder); }

bool CodeFramesTravel() { return CodeFrameScopes() > 0; }

TCodeFrameScope::TCodeFrameScope() { ++CodeFrameScopes(); }
TCodeFrameScope::~TCodeFrameScope() { --CodeFrameScopes(); }

std::string MaskedFrameText(const std::uint8_t* data, std::size_t count, int firstMasked) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  // Positions: 0 the start byte, 1 the command; then the escaped body up to
  // the unescaped end byte, then the (possibly escaped) checksum.
  int body = 1;  // the command is body position 0
  bool escaped = false;
  bool inBody = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = data[i];
    bool masked = false;
    if (i >= 2) {
      if (inBody && !escaped && byte == kFrameEnd) {
        inBody = false;
      } else if (!escaped && byte == kFrameEscape) {
        escaped = true;
        // The escape shows which byte follows: it goes with that byte.
        masked = inBody ? body >= firstMasked : true;
      } else {
        masked = inBody ? body >= firstMasked : true;
        if (inBody) ++body;
        escaped = false;
      }
    }
    if (masked) {
      text += "xx";
    } else {
      text.push_back(kDigits[byte >> 4]);
      text.push_back(kDigits[byte & 0x0F]);
    }
  }
  return text;
}

TLonNetwork::TLonNetwork() : TLonNetwork(true) {}

TLonNetwork::TLonNetwork(bool reportTraffic)
    : reportTraffic_(reportTraffic),
      frame_([this](const std::uint8_t* data, int count) { return DoTx(data, count); }),
      alive_(std::make_shared<bool>(true)) {}

TLonNetwork::~TLonNetwork() { *alive_ = false; }

void TLonNetwork::FindNodes() {
  lastKind_ = TLonRequestKind::FindNodes;
  frame_.RequestFindNodes();
}

void TLonNetwork::WelcomeInfo() {
  lastKind_ = TLonRequestKind::WelcomeInfo;
  frame_.RequestWelcome();
}

void TLonNetwork::ServicePinTrap() {
  lastKind_ = TLonRequestKind::ServicePinTrap;
  frame_.RequestServicePin();
}

void TLonNetwork::ReadSwitch() {
  lastKind_ = TLonRequestKind::ReadSwitch;
  frame_.RequestSwitch();
}

bool TLonNetwork::WriteConnection(int a, int b, int c, const std::string& hex, int count) {
  std::string bytes;
  if (!ParseData(hex, count, bytes)) return false;
  lastKind_ = TLonRequestKind::WriteConnection;
  write_ = WriteParams{a, b, c, std::move(bytes)};
  return SendWrite();
}

bool TLonNetwork::ExplicitMessage(const std::string& neuronIdHex, int a, int code, const std::string& hex,
                                  int count) {
  ExplicitParams params;
  ParseNeuronId(neuronIdHex, params.id);
  if (!ParseData(hex, count, params.bytes)) return false;
  params.a = a;
  params.code = code;
  lastKind_ = TLonRequestKind::ExplicitMessage;
  explicit_ = std::move(params);
  return SendExplicit();
}

bool TLonNetwork::InternalDomain(int subnet, int node, int domainLength, const std::string& domainHex) {
  if (domainLength < 0 || domainLength > 6) return false;
  std::string_view digits(domainHex);
  digits = digits.substr(0, 2 * static_cast<std::size_t>(domainLength));
  if (digits.size() != 2 * static_cast<std::size_t>(domainLength) || !IsHexBytes(digits)) {
    throw EBusError("Invalid domain \"" + domainHex.substr(0, 32) +
                    "\": " + std::to_string(2 * domainLength) + " hexadecimal digits expected");
  }
  std::string domain = HexToStr(digits);
  lastKind_ = TLonRequestKind::InternalDomain;
  domain_ = DomainParams{subnet, node, domainLength, {}};
  std::memcpy(domain_.domain, domain.data(), domain.size());
  return SendDomain();
}

bool TLonNetwork::MonitorFlag(int value) {
  lastKind_ = TLonRequestKind::MonitorFlag;
  monitorValue_ = value;
  return frame_.RequestMonitorFlag(value);
}

bool TLonNetwork::BindMulticast(const std::string& idHex, int a, int b, int c, int d, int e) {
  BindParams params;
  ParseNeuronId(idHex, params.id);
  params.a = a;
  params.b = b;
  params.c = c;
  params.d = d;
  params.e = e;
  lastKind_ = TLonRequestKind::BindMulticast;
  bind_ = params;
  return SendBind();
}

bool TLonNetwork::SendWrite() {
  return frame_.RequestWriteConnection(write_.a, write_.b, write_.c,
                                       reinterpret_cast<const std::uint8_t*>(write_.bytes.data()),
                                       static_cast<int>(write_.bytes.size()));
}

bool TLonNetwork::SendExplicit() {
  return frame_.RequestExplicit(explicit_.id, explicit_.a, explicit_.code,
                                reinterpret_cast<const std::uint8_t*>(explicit_.bytes.data()),
                                static_cast<int>(explicit_.bytes.size()));
}

bool TLonNetwork::SendDomain() {
  return frame_.RequestDomain(domain_.subnet, domain_.node, domain_.length, domain_.domain);
}

bool TLonNetwork::SendBind() {
  return frame_.RequestBindMulticast(bind_.id, bind_.a, bind_.b, bind_.c, bind_.d, bind_.e);
}

bool TLonNetwork::Resend() {
  switch (lastKind_) {
    case TLonRequestKind::None:
      return false;
    case TLonRequestKind::FindNodes:
      return frame_.RequestFindNodes();
    case TLonRequestKind::WelcomeInfo:
      return frame_.RequestWelcome();
    case TLonRequestKind::WriteConnection:
      return SendWrite();
    case TLonRequestKind::ExplicitMessage:
      return SendExplicit();
    case TLonRequestKind::ServicePinTrap:
      return frame_.RequestServicePin();
    case TLonRequestKind::MonitorFlag:
      return frame_.RequestMonitorFlag(monitorValue_);
    case TLonRequestKind::InternalDomain:
      return SendDomain();
    case TLonRequestKind::BindMulticast:
      return SendBind();
    case TLonRequestKind::ReadSwitch:
      return frame_.RequestSwitch();
  }
  return false;
}

void TLonNetwork::SetDataChannel(TDataChannel* channel) {
  if (DataChannel != nullptr && RxHandlerId >= 0) DataChannel->RemoveRxHandler(RxHandlerId);
  frame_.ResetParser();
  received_.clear();
  pending_.clear();
  ++channelGeneration_;
  DataChannel = channel;
  openingsSeen_ = channel != nullptr ? channel->Openings() : 0;
  if (channel == nullptr) return;
  // The handler holds only a weak hold on the network: after the network is
  // destroyed it ignores whatever the channel still delivers.
  std::weak_ptr<bool> alive = alive_;
  RxHandlerId = channel->AddRxHandler([this, alive](const std::uint8_t* data, int count) {
    auto token = alive.lock();
    if (!token || !*token) return true;
    return OnRx(data, count);
  });
  if (RxHandlerId < 0 && reportTraffic_) {
    logger_t<log_sink_ods_t> log;
    log << "TLonNetwrk: no receive handler entry left on channel " << channel->GetName();
  }
}

bool TLonNetwork::OnRx(const std::uint8_t* data, int count) {
  if (data == nullptr) return !Busy;
  // A line opened afresh starts clean: the parser no longer restarts on a
  // start byte, so a frame cut by the old line must not swallow the first
  // frame of the new one.
  if (DataChannel != nullptr && DataChannel->Openings() != openingsSeen_) {
    openingsSeen_ = DataChannel->Openings();
    frame_.ResetParser();
    received_.clear();
  }
  if (IsEnabled && count > 0) Receive(data, count);
  return true;
}

void TLonNetwork::ParseChar(int byte) {
  std::uint8_t value = static_cast<std::uint8_t>(byte);
  Receive(&value, 1);
}

bool TLonNetwork::Receive(const std::uint8_t* data, int count) {
  // Busy: a delivery nested inside an event of an earlier one. Its bytes
  // wait behind the earlier ones, so the byte order is kept.
  if (Busy) {
    pending_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
    return true;
  }
  std::shared_ptr<bool> alive = alive_;
  Busy = true;
  struct BusyGuard {
    TLonNetwork* network;
    std::shared_ptr<bool> alive;
    ~BusyGuard() {
      if (*alive) {
        network->Busy = false;
        network->pending_.clear();
      }
    }
  } guard{this, alive};

  if (!ParseBlock(data, count)) return false;
  while (!pending_.empty()) {
    std::string block;
    block.swap(pending_);
    if (!ParseBlock(reinterpret_cast<const std::uint8_t*>(block.data()), static_cast<int>(block.size()))) {
      return false;
    }
  }
  return true;
}

bool TLonNetwork::ParseBlock(const std::uint8_t* data, int count) {
  const std::uint8_t* copied = data;
  for (int i = 0; i < count; ++i) {
    char command = frame_.ParseFrameByte(data[i]);
    if (command == 0) continue;
    received_.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(data + i + 1 - copied));
    copied = data + i + 1;
    ReportArrival();
    const std::uint32_t generation = channelGeneration_;
    if (!Act(command)) return false;
    // An event handler gave the network another channel: the rest of these
    // bytes belong to the old connection.
    if (generation != channelGeneration_) return false;
  }
  received_.append(reinterpret_cast<const char*>(copied), static_cast<std::size_t>(data + count - copied));
  if (received_.size() >= kMaxReceivedCopy) {
    if (reportTraffic_) Record(kTraceRead, received_);
    received_.clear();
  }
  return true;
}

void TLonNetwork::ReportArrival() {
  if (reportTraffic_) {
    Record(kTraceRead, received_);
    if (DebugOutputEnabled()) {
      logger_t<log_sink_ods_t> log;
      const TFenwaReply& reply = frame_.Reply();
      // A telephone configuration status (device message 0x9B after the
      // three header bytes) carries the device password: its bytes stay out.
      if (reply.Command == 'u' && reply.Length > 3 && reply.Data[3] == 0x9B) {
        log << "TLonNetwrk arrived " << static_cast<std::int32_t>(received_.size())
            << " bytes: a telephone configuration status, not shown";
      } else if (reply.Command == 'u' && CodeFrameScopes() > 0) {
        // Records of codes are being read: what a device sends may carry
        // their bytes or their checksum. Only its message code shows.
        log << "TLonNetwrk arrived " << static_cast<std::int32_t>(received_.size())
            << " bytes: device message "
            << (reply.Length > 3 ? LowerHex(&reply.Data[3], 1) : std::string("(none)"))
            << " while codes travel, not shown";
      } else {
        log << "TLonNetwrk arrived " << static_cast<std::int32_t>(received_.size()) << " bytes, read: "
            << LowerHex(reinterpret_cast<const std::uint8_t*>(received_.data()), received_.size()) << "("
            << PrintableText(received_) << ")";
      }
    }
  }
  received_.clear();
}

bool TLonNetwork::Act(char command) {
  std::weak_ptr<bool> alive = alive_;
  const TFenwaReply& reply = frame_.Reply();
  auto byte = [&reply](int index) { return static_cast<int>(reply.Data[static_cast<std::size_t>(index)]); };
  auto bytes = [&reply](int from, int count) { return std::string(reply.Bytes(from, count)); };
  auto hex = [&reply](int from, int count) { return ::StrToHex(reply.Bytes(from, count), count); };
  // The domain: at most 6 bytes, written with the count the reply gives.
  auto domainHex = [&reply](int from, int length) {
    return ::StrToHex(reply.Bytes(from, length < 6 ? length : 6), length);
  };

  switch (command) {
    case '!':
      if (auto event = OnNoMoreNodes) event(this, byte(0));
      break;
    case '#':
      if (auto event = OnWelcomeInfo) {
        event(this, bytes(0, kProgramIdSize), byte(8) != 0, byte(9), byte(10), byte(11),
              domainHex(12, byte(11)));
      }
      break;
    case '?':
      Resend();
      break;
    case 'e':
      if (auto event = OnExplicitMessage) {
        int status = byte(6);
        int length = reply.Length;
        if (status != 0) {
          event(this, hex(0, kNeuronIdSize), status, byte(7), length, hex(8, length - 8));
        } else {
          event(this, hex(0, kNeuronIdSize), status, 0, length, std::string());
        }
      }
      break;
    case 'f':
      if (auto event = OnNodeFound) {
        event(this, bytes(0, kProgramIdSize), hex(0, kProgramIdSize), hex(8, kNeuronIdSize), byte(14),
              byte(15), byte(16));
      }
      break;
    case 'k':
      if (auto event = OnServicePin) {
        event(this, bytes(0, kProgramIdSize), hex(0, kProgramIdSize), hex(8, kNeuronIdSize), byte(14),
              byte(16), byte(15), byte(17), domainHex(18, byte(17)));
      }
      break;
    case 't':
      if (auto event = OnSwitch) event(this, byte(0));
      break;
    case 'u':
      if (auto event = OnUpdate) {
        int length = reply.Length;
        event(this, byte(0), byte(1), byte(2), length, hex(3, length - 3));
      }
      break;
    default:
      break;
  }
  auto token = alive.lock();
  return token && *token;
}

bool TLonNetwork::DoTx(const std::uint8_t* data, int count) {
  if (!IsEnabled || DataChannel == nullptr || !DataChannel->IsConnected()) return false;
  // Every frame goes out for the command that owns the program, or not at all.
  if (!BusExchangePermitted("a LON frame")) return false;
  std::shared_ptr<bool> alive = alive_;
  if (reportTraffic_ && DebugOutputEnabled()) {
    logger_t<log_sink_ods_t> log;
    log << "TLonNetwrk starting to send " << count << " bytes";
  }
  // A copy for the trace: `data` lives in the framing context, which an
  // event run by the channel's Send may destroy together with the network.
  std::string frame;
  if (reportTraffic_) frame.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
  bool sent = DataChannel->Send(data, count);
  if (!*alive) return sent;
  if (reportTraffic_) {
    Record(kTraceWrite, frame);
    if (DebugOutputEnabled()) {
      logger_t<log_sink_ods_t> log;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
      log << "TLonNework::DoTx: " << count << " bytes, write: "
          << (CodeFrameScopes() > 0 ? MaskedFrameText(bytes, frame.size(), kFirstCodeByte)
                                    : LowerHex(bytes, frame.size()));
    }
  }
  Gui().ProcessMessages();
  return sent;
}
