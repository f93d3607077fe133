// The simulated device's identity, network management and message table.
#include "SimulatedDevice.h"

#include <algorithm>
#include <cctype>

#include "SimulatedAdapter.h"

namespace sim {

namespace {

// Codes the constructor's handlers answer to. Send puts a source identifier into the status 0x82,
// since 130 lies within 128 to 250.
constexpr int kDescriptionRequest = 0x80;
constexpr int kDescriptionPreset = 0x81;
constexpr int kDescriptionStatus = 0x82;
constexpr int kClockPreset = 0x2B;
constexpr int kPlantReset = 0xFF;

// Expects a hexadecimal digit and does not check it: '7' gives 7, 'b' and 'B' both give 11.
int HexValue(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                     : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

}  // namespace

Bytes NeuronIdBytes(const std::string& hex) {
  Bytes bytes;
  // Reads whole pairs only, so an odd last digit is dropped, and stops after six bytes however
  // long the text is.
  for (std::size_t i = 0; i + 1 < hex.size() && bytes.size() < 6; i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1])));
  }
  // Fixes the length at six, so callers may index or compare all of it: "01020304" becomes 01 02
  // 03 04 00 00.
  bytes.resize(6, 0);
  return bytes;
}

Bytes ZqRecord(const Bytes& neuronId, const Bytes& fields) {
  // An identifier shorter than four bytes is taken whole; the fields then start earlier.
  Bytes record(neuronId.begin(), neuronId.begin() + std::min<std::size_t>(4, neuronId.size()));
  record.insert(record.end(), fields.begin(), fields.end());
  return record;
}

void AppendWord(Bytes& bytes, int word) {
  // Bits above the low 16 are lost: 0x1234 appends 12 34.
  bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
}

std::string ToHex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

// Exactly 8 characters of text select the 4-byte identifier; any other length counts as 6 bytes.
// neuronId_ itself holds six bytes in both cases. The handlers capture `this`, which holds because
// the class cannot be copied.
SimulatedDevice::SimulatedDevice(const std::string& neuronIdHex, const std::string& programId)
    : ProgramId(programId), neuronId_(NeuronIdBytes(neuronIdHex)), idSize_(neuronIdHex.size() == 8 ? 4 : 6) {
  ProgramId.resize(8, ' ');
  SetHandler(kDescriptionRequest, [this](const Bytes&) {
    Bytes text(Description.begin(), Description.end());
    text.resize(16, ' ');
    Send(kDescriptionStatus, text);
  });
  SetHandler(kDescriptionPreset, [this](const Bytes& message) {
    Bytes text = PayloadOf(message);
    // Padded with zeros, not blanks, so a short preset leaves NUL characters in Description, which
    // keeps its 16 characters.
    text.resize(16, 0);
    Description.assign(text.begin(), text.end());
  });
  SetHandler(kClockPreset, [this](const Bytes& message) { LastClockPreset = message; });
  SetHandler(kPlantReset, [this](const Bytes&) { ++ResetCount; });
}

// Timers started by Send may outlive the device. They hold only a weak reference to alive_, and
// clearing the flag first turns them away even while destruction is under way.
SimulatedDevice::~SimulatedDevice() {
  *alive_ = false;
  if (adapter_ != nullptr) adapter_->RemoveDevice(*this);
}

void SimulatedDevice::SetHandler(int code, Handler handler) {
  if (handler) {
    handlers_[code] = std::move(handler);
  } else {
    handlers_.erase(code);
  }
}

Bytes SimulatedDevice::PayloadOf(const Bytes& message) const {
  return message.size() > PayloadAt()
             ? Bytes(message.begin() + static_cast<std::ptrdiff_t>(PayloadAt()), message.end())
             : Bytes();
}

// The size test comes first because the comparison reads idSize_ bytes after the code. For a
// 4-byte identifier the two bytes behind it are not compared.
bool SimulatedDevice::IsAddressedBy(const Bytes& message) const {
  return message.size() >= PayloadAt() &&
         std::equal(neuronId_.begin(), neuronId_.begin() + idSize_, message.begin() + 1);
}

void SimulatedDevice::AnswerPresetWithStatus(int presetCode, int statusCode) {
  SetHandler(presetCode, [this, presetCode, statusCode](const Bytes& message) {
    // Kept before it is answered, so the status echoes the stored payload; a later preset of the
    // same code replaces it.
    Presets[presetCode] = PayloadOf(message);
    Send(statusCode, Presets[presetCode]);
  });
}

void SimulatedDevice::OnConnectionMessage(const Bytes& message) {
  // A missed message leaves no trace: it is neither recorded nor does it change addressedAs_.
  if (Misses && Misses(message)) return;
  Received.push_back(message);
  // Must precede the handler, whose Send may use these six bytes as the reply's source. A message
  // under seven bytes leaves the previous ones in force.
  if (message.size() >= 7) addressedAs_.assign(message.begin() + 1, message.begin() + 7);
  if (OnReceived) OnReceived(message);
  if (message.empty()) return;
  auto found = handlers_.find(message[0]);
  if (found == handlers_.end()) return;
  Handler handler = found->second;  // a handler may replace itself
  handler(message);
}

std::optional<Bytes> SimulatedDevice::OnNetworkManagement(int code, const Bytes& data) {
  // Tested before the switch, so a request made to fail changes nothing in the device.
  if (std::find(FailingRequests.begin(), FailingRequests.end(), code) != FailingRequests.end()) {
    return Bytes{static_cast<std::uint8_t>(code & 0x1F)};
  }
  // A response keeps the request's low five bits, with 0x20 added for success: 0x6A answers 0x2A,
  // or 0x0A on failure.
  const std::uint8_t success = static_cast<std::uint8_t>((code & 0x1F) | 0x20);
  switch (code) {
    case 0x6A: {  // query domain: entry 0
      Bytes response{success};
      Bytes domain = Domain;
      // Pads a copy, so the entry has its fixed size of 16 bytes with the code while Domain keeps
      // its own length.
      domain.resize(6, 0);
      response.insert(response.end(), domain.begin(), domain.end());
      response.push_back(static_cast<std::uint8_t>(Subnet));
      response.push_back(static_cast<std::uint8_t>(Node | 0x80));
      response.push_back(static_cast<std::uint8_t>(DomainLength));
      response.resize(response.size() + 6, 0);  // the authentication key
      return response;
    }
    case 0x6D: {  // read memory: mode, offset (16 bits), count
      if (data.size() < 4) return Bytes{static_cast<std::uint8_t>(code & 0x1F)};
      Bytes response{success};
      const int offset = data[1] * 256 + data[2];
      // Every byte asked for is answered; what lies outside the program identifier reads as zero.
      Bytes bytes(data[3], 0);
      if (data[0] == 1 && offset == 0x0D) {  // the program identifier
        for (std::size_t i = 0; i < bytes.size() && i < ProgramId.size(); ++i) {
          bytes[i] = static_cast<std::uint8_t>(ProgramId[i]);
        }
      }
      response.insert(response.end(), bytes.begin(), bytes.end());
      return response;
    }
    case 0x63: {  // update domain: index, domain (6), subnet, node | 0x80, length, key (6)
      // Ten bytes reach up to the length field; the key is not needed, as it is not kept.
      if (data.size() < 10) return Bytes{static_cast<std::uint8_t>(code & 0x1F)};
      // The limit of 6 keeps the copy below inside the domain field of the request.
      DomainLength = std::min<int>(data[9], 6);
      Domain.assign(data.begin() + 1, data.begin() + 1 + DomainLength);
      Subnet = data[7];
      Node = data[8] & 0x7F;
      return Bytes{success};
    }
    case 0x66:  // update address: index, then the entry; the group is its last byte
      if (data.size() < 6) return Bytes{static_cast<std::uint8_t>(code & 0x1F)};
      Group = data[5];
      GroupEntry.assign(data.begin() + 1, data.begin() + 6);
      return Bytes{success};
    case 0x67: {  // query address: index; the entry, zeros where none was written
      if (data.empty() || data[0] != 0) return Bytes{static_cast<std::uint8_t>(code & 0x1F)};
      Bytes response{success};
      Bytes entry = GroupEntry;
      entry.resize(5, 0);
      response.insert(response.end(), entry.begin(), entry.end());
      return response;
    }
    case 0x6C:                                    // set node mode
      if (data.size() == 1 && data[0] == 0x02) {  // reset: no answer
        ++ResetCount;
        return std::nullopt;
      }
      if (data.size() >= 2 && data[0] == 0x03) {
        // Other values of the second byte are answered with success but leave Configured as it is.
        if (data[1] == 0x04) Configured = true;
        if (data[1] == 0x02) Configured = false;
        return Bytes{success};
      }
      return Bytes{static_cast<std::uint8_t>(code & 0x1F)};
    default:
      return Bytes{static_cast<std::uint8_t>(code & 0x1F)};
  }
}

std::string SimulatedDevice::Holds() const {
  std::string text = "node " + std::to_string(Subnet) + "/" + std::to_string(Node) + " domain " +
                     ToHex(Domain) + " group " + std::to_string(Group) + (Configured ? " configured" : "") +
                     " \"" + Description + "\"";
  // The map is ordered by code, so the text does not depend on the order in which the presets
  // arrived.
  for (const auto& [code, payload] : Presets)
    text += " preset " + std::to_string(code) + ":" + ToHex(payload);
  for (const Bytes& record : ZqRecords()) text += " zq " + ToHex(record);
  return text + HoldsMore();
}

// Builds the message at once and delivers it now or by timer. `answers` is read at the call,
// because the adapter may be handling another message, or none, when a timer fires.
void SimulatedDevice::Send(int code, const Bytes& payload) {
  if (Silent || PoweredOff || adapter_ == nullptr) return;
  // The program's message this answers, for a fault on the bus.
  const std::size_t answers = adapter_->Handling();
  if (AnsweredBy != nullptr && code >= 128 && code <= 250) {
    SimulatedDevice* controller = AnsweredBy;
    std::weak_ptr<bool> alive = controller->alive_;
    // The controller is touched only once its alive token has been checked. TAnswering then makes
    // its Send count as an answer to the original message, and its own ReplyDelay comes on top of
    // this delay.
    Gui().StartTimer(AnsweredByDelay, false, [controller, alive, code, payload, answers] {
      auto token = alive.lock();
      if (!token || !*token || controller->adapter_ == nullptr) return;
      SimulatedAdapter::TAnswering scope(*controller->adapter_, answers);
      controller->Send(code, payload);
    });
    if (!AnswersItself) return;
  }
  Bytes message{static_cast<std::uint8_t>(code)};
  if (code >= 128 && code <= 250) {
    // ReplySource wins; next, for a 4-byte identifier, the bytes last addressed; otherwise the
    // device's own six.
    const Bytes& source =
        ReplySource ? *ReplySource : (idSize_ == 4 && !addressedAs_.empty() ? addressedAs_ : neuronId_);
    message.insert(message.end(), source.begin(), source.end());
  }
  message.insert(message.end(), payload.begin(), payload.end());
  // Only lengthens: a description status has 1 + 6 + 16 = 23 bytes and gains 8 zeros, while a
  // message over 31 bytes goes out uncut.
  if (PadsMessages && message.size() < kDeviceMessageSize) message.resize(kDeviceMessageSize, 0);
  if (ReplyDelay.count() <= 0) {
    adapter_->DeliverDeviceMessage(*this, message, answers);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // The finished message is captured by value, so a message arriving during the delay cannot
  // change its source. The adapter is tested again because the device may have left the bus
  // meanwhile.
  Gui().StartTimer(ReplyDelay, false, [this, alive, message, answers] {
    auto token = alive.lock();
    if (token && *token && adapter_ != nullptr) adapter_->DeliverDeviceMessage(*this, message, answers);
  });
}

}  // namespace sim
