// The qvd driver: request forms out, frames in, events and time-outs.
#include "corvida/bus/qvd/QvdDriver.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>

#include "corvida/bus/BusError.h"

namespace {

// Form bytes: 0..255 as they stand; the two model bytes are filled in from
// the slot's model when the form is copied.
constexpr int XX = -1;
// Negative, so neither marker can be mistaken for a form byte. Compose must replace them before
// Byte() runs, which would otherwise turn -1 into 0xFF.
constexpr int YY = -2;

// These go to frame bytes 2 to 7. A received frame has to repeat them except at byte 5, where a
// slot frame must carry 0 and a bus-interface frame 2; the latter's byte 6 is not compared.
constexpr std::uint8_t kSlotHeader[6] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
constexpr std::uint8_t kBusInterfaceHeader[6] = {0x01, 0x00, 0x00, 0x02, 0x03, 0x00};

// Interface commands.
constexpr std::uint8_t kResponse = 0x16;
constexpr std::uint8_t kIncoming = 0x18;
constexpr std::uint8_t kSlotNotice = 0x50;

// A bus-interface frame's header: length, endpoint header, id, model, a, b.
constexpr int kBusInterfaceHeaderSize = 14;

// Positions in a received frame.
constexpr int kCommandAt = 12;
// Positions count from the frame's first length byte. The message length includes the code, so the
// data holds one byte less than it says.
constexpr int kMessageLengthAt = 16;
constexpr int kSourceAt = 22;
constexpr int kCodeAt = 28;
constexpr int kDataAt = 29;

// Network-management codes and their success responses.
constexpr int kQueryIdResponse = 0x21;
// The success codes here are the request's low five bits plus 0x20: request 0x63 is answered by
// 0x23, and 0x51 by 0x31. kServicePinCode stands apart, since it arrives unasked.
constexpr int kUpdateDomainResponse = 0x23;
constexpr int kUpdateAddressResponse = 0x26;
constexpr int kQueryAddressResponse = 0x27;
constexpr int kQueryVariableResponse = 0x28;
constexpr int kQueryDomainResponse = 0x2A;
constexpr int kUpdateVariableResponse = 0x2B;
constexpr int kReadMemoryResponse = 0x2D;
constexpr int kWriteMemoryResponse = 0x2E;
constexpr int kStatusResponse = 0x31;
constexpr int kServicePinCode = 0x7F;

// Times, in clock units of 10 ms.
constexpr std::uint32_t Ticks(int milliseconds) { return static_cast<std::uint32_t>(milliseconds / 10); }

// The memory a slot update reads back before writing: 21 blocks of 30 bytes.
constexpr int kReadBackAddress = 0x7E00;
// 21 x 30 = 630 bytes, so the last block starts at 0x7E00 + 20 x 30 = 0x8058.
constexpr int kReadBackBlocks = 21;
constexpr int kReadBackBlockSize = 30;

// Keeps the low eight bits without complaint: 300 becomes 44. Ranges have to be checked by the
// caller.
std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Whether `response` answers a request with code `request`.
bool ResponseMatches(int request, int response) {
  // Works on code ranges, not exact pairs: request 0x6D (109) lies in 96..115 and response 0x2D
  // (45) in 33..61, so they match, whereas response 0x0D (13) does not. Requests 63, 79 and 127
  // fall between the ranges and match nothing.
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  return (request <= 62 && response <= 62) || (in(request, 64, 78) && in(response, 64, 78)) ||
         (in(request, 80, 95) && in(response, 49, 63)) || (in(request, 96, 115) && in(response, 33, 61)) ||
         (in(request, 116, 126) && in(response, 52, 62)) || (request >= 128 && response >= 128);
}

// LonTalk node states as the events report them.
std::uint8_t ReportedNodeState(std::uint8_t state) {
  switch (state) {
    case 2:
    case 3:
      return 0;  // unconfigured
    case 4:
      return 1;  // configured
    case 6:
      return 2;  // configured, off line
    // Also the result for a response too short to hold the state, because missing bytes read as 0.
    default:
      return 3;
  }
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that IsHexDigit accepted. Setting bit 0x20 folds the case: 'B' becomes 'b',
// giving 1 + 10 = 11.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool IsUpdateSeparator(char c) { return c == ' ' || c == ',' || c == '\r' || c == '\n'; }

}  // namespace

namespace {

using Form = std::initializer_list<int>;

// Requests to the bus (interface command 0x12).
const Form kRespondOnBroadcast = {0x12, 0x10, 0x27, 0x08, 0x02, 0x03, 0x00, XX,   YY,
                                  0,    0,    0,    0,    0,    0,    0,    0x62, 0x01};
// Form byte i lands at frame byte 12 + i, so the markers fill bytes 19 and 20, the zeros at 22 to
// 27 leave room for a target id, and the code sits at 28, as in received frames. These 18 bytes
// make the frame length 30 that callers pass.
const Form kQueryIdBroadcast = {0x12, 0x10, 0x69, 0x08, 0x02, 0x03, 0x00, XX,   YY,
                                0,    0,    0,    0,    0,    0,    0,    0x61, 0x01};
const Form kRespondOffNode = {0x12, 0x10, 0x27, 0x08, 0x02, 0x02, 0x00, XX,   YY,
                              0,    0,    0,    0,    0,    0,    0,    0x62, 0x00};
const Form kQueryStatusNode = {0x12, 0x0F, 0x69, 0x08, 0x01, 0x02, 0x00, XX, YY, 0, 0, 0, 0, 0, 0, 0, 0x51};
const Form kQueryDomainNode = {0x12, 0x10, 0x63, 0x08, 0x02, 0x02, 0x00, XX,   YY,
                               0,    0,    0,    0,    0,    0,    0,    0x6A, 0x00};
const Form kResetBroadcast = {0x12, 0x10, 0x49, 0x08, 0x02, 0x03, 0x00, XX,   YY,
                              0,    0,    0,    0,    0,    0,    0,    0x6C, 0x02};
// A template: SendExplicitFrame writes the lengths, the id, the code and the data over it.
const Form kExplicit = {0x12, 0x0F, 0x66, 0x08, 0x01, 0x02, 0x00, XX, YY, 0, 0, 0, 0, 0, 0, 0, 0x00};
const Form kConnection = {0x12, 0x2F, 0x23, 0x08, 0x21, 0x80, 0x00, XX, YY, 0x01, 0, 0, 0, 0, 0, 0};
// Requests to the slot's own node (interface command 0x22).
const Form kOwnRespondOn = {0x22, 0x10, 0x09, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x62, 0x01};
// The forms for the own node hold no model markers, so Compose cannot refuse them and callers may
// ignore its answer.
const Form kOwnQueryDomain = {0x22, 0x10, 0x63, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x6A, 0x00};
const Form kOwnQueryId = {0x22, 0x10, 0x69, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x61, 0x01};
const Form kOwnUpdateDomain = {0x22, 0x1F, 0x63, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x63, 0x00};
const Form kOwnReadBinding = {0x22, 0x13, 0x64, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x6D, 0x01, 0x00};
const Form kOwnQueryAddress = {0x22, 0x0F, 0x64, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x67, 0x00};
const Form kOwnUpdateAddress = {0x22, 0x15, 0x64, 0, 0x07, 0,    0,    0,    0,    0,    0,   0,
                                0,    0,    0,    0, 0x66, 0x00, 0x80, 0x00, 0x31, 0x67, 0x01};
const Form kOwnQueryVariable = {0x22, 0x10, 0x64, 0, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x68, 0x00};
const Form kOwnUpdateVariable = {0x22, 0x13, 0x64, 0, 0x05, 0,    0,    0,    0,    0,   0,
                                 0,    0,    0,    0, 0,    0x6B, 0x00, 0x00, 0x00, 0x0F};
const Form kOwnReadBlock = {0x22, 0x13, 0x64, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x6D, 0x04};
const Form kOwnWriteBlock = {0x22, 0x3A, 0x64, 0, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x6E, 0x04};

// Base time-out and found-node poll delay by slot model, in milliseconds.
struct ModelTimes {
  int model, timeout, pollDelay;
};
// In clock units, model 4 waits 1000 for an answer and polls a found node after 350.
constexpr ModelTimes kModelTimes[] = {{2, 2000, 1200}, {3, 3000, 1200}, {4, 10000, 3500}};
constexpr ModelTimes kDefaultTimes = {0, 2000, 1200};
constexpr int kBusInterfaceTimeout = 40950;

}  // namespace

TQvdDriver::TQvdDriver() { ClearAll(); }

// Resets what belongs to one run of the driver. The clock now_ is left alone because it follows
// the network's timer, and mode, address and time-outs are left to the Init calls that use this.
void TQvdDriver::ClearAll() {
  rxPhase_ = 1;
  rxCount_ = 0;
  state_ = kQvdIdle;
  scanSubState_ = 0;
  deadline_ = 0;
  deadlineArmed_ = false;
  pollAt_ = 0;
  target_.fill(0);
  programId_.fill(0);
  nodeState_ = 0;
  domainLength_ = subnet_ = node_ = 0;
  domain_.fill(0);
  nodesFound_ = 0;
  monitorValue_ = 0;
  servicePinArmed_ = false;
  welcomeDone_ = false;
  bindVariable_ = bindSelector_ = bindGroup_ = bindDirection_ = bindLast_ = bindEntry_ = 0;
  explicitCode_ = explicitParam_ = 0;
  event_ = TQvdEvent();
  pendingUpdate_ = TQvdEvent();
  image_.clear();
  position_ = 0;
  transferPhase_ = 0;
  records_.clear();
  nextRecord_ = 0;
  lastError_.clear();
}

// Prepares the driver for one slot. The four address bytes go into each composed frame and are
// compared with bytes 8 to 11 of received ones, so a frame meant for another slot is ignored.
void TQvdDriver::InitSlot(int busInterfaceId, int slotId, int busInterfaceModel, int slotModel) {
  ClearAll();
  std::copy(std::begin(kSlotHeader), std::end(kSlotHeader), header_.begin());
  address_ = {Byte(busInterfaceId), Byte(slotId), Byte(busInterfaceModel), Byte(slotModel)};
  // A model above 5 puts the slot in a waiting mode in which most requests are refused until
  // PreUpdateSlot switches it to slot mode.
  mode_ = address_[3] > 5 ? kQvdModeAwaitingUpdate : kQvdModeSlot;
  ModelTimes times = kDefaultTimes;
  for (const ModelTimes& t : kModelTimes) {
    if (t.model == address_[3]) times = t;
  }
  baseTimeout_ = Ticks(times.timeout);
  pollDelay_ = Ticks(times.pollDelay);
  // A placeholder until the first two received bytes supply the real length.
  rxExpected_ = 12;
  // The slot's own node: every address entry a group entry, every variable
  // unbound, the configuration of the first variables known.
  const bool modelFour = address_[3] == 4;
  for (auto& entry : addressTable_) {
    entry = {0x80, 0x00, 0x00, 0x00, 0x01};
    if (address_[3] == 2) entry[2] = 0x31, entry[3] = 0x67;
    if (modelFour) entry[2] = 0x61, entry[3] = 0x8A;
  }
  for (auto& variable : variables_) variable = {0x00, 0x00, 0x6F};
  variableKnown_.fill(false);
  // Variables not marked known are queried before their first message is reported; see OnIncoming.
  for (int i = 0; i < (modelFour ? 4 : 2); ++i) variableKnown_[static_cast<std::size_t>(i)] = true;
}

void TQvdDriver::InitBusInterface(int busInterfaceId, int busInterfaceModel) {
  ClearAll();
  std::copy(std::begin(kBusInterfaceHeader), std::end(kBusInterfaceHeader), header_.begin());
  // The zero model also makes ModelDefinesBusForms false, so bus forms stay unavailable in this
  // mode.
  address_ = {0, 0, 0, 0};
  busId_ = Byte(busInterfaceId);
  busModel_ = Byte(busInterfaceModel);
  mode_ = kQvdModeBusInterface;
  baseTimeout_ = Ticks(kBusInterfaceTimeout);
  pollDelay_ = 0;
  rxExpected_ = 14;
  variableKnown_.fill(false);
}

// Model 3 is left out: its requests on the bus are limited to Connection, which writes the model
// bytes itself.
bool TQvdDriver::ModelDefinesBusForms() const { return address_[3] == 2 || address_[3] == 4; }

// Builds a frame in tx_: length in bytes 0 and 1, header in 2 to 7, address in 8 to 11, form from
// 12 on. `length` is the whole frame, so 45 becomes 0x00, 0x2D. A refusal leaves tx_ as it was.
// With `modelBytesOverridden` the caller promises to write bytes 19 and 20 afterwards.
bool TQvdDriver::Compose(std::initializer_list<int> form, int length, bool modelBytesOverridden) {
  const bool defined = ModelDefinesBusForms() || modelBytesOverridden;
  for (int v : form) {
    if ((v == XX || v == YY) && !defined) return false;
  }
  // Bytes between the form's end and `length` are sent too, so they must not keep values from an
  // earlier frame.
  tx_.fill(0);
  tx_[0] = Byte(length >> 8);
  tx_[1] = Byte(length);
  std::copy(header_.begin(), header_.end(), tx_.begin() + 2);
  std::copy(address_.begin(), address_.end(), tx_.begin() + 8);
  const bool modelFour = address_[3] == 4;
  int at = 12;
  for (int v : form) {
    if (v == XX) v = modelFour ? 0x61 : 0x31;
    if (v == YY) v = modelFour ? 0x8A : 0x67;
    tx_[static_cast<std::size_t>(at++)] = Byte(v);
  }
  return true;
}

void TQvdDriver::Pause(int milliseconds) {
  if (NPause) NPause(milliseconds);
}

void TQvdDriver::SendFrame() {
  if (!NSend) throw EBusError("hnd_pnt->bustruct.NSend != NULL");
  // Decided once, before sending, so the pause after the frame matches the one before it even if
  // the state changes meanwhile. A paced frame costs 200 + 400 = 600 ms; the three of SendPoll
  // therefore take 1800 ms.
  const bool paced = address_[3] == 4 && mode_ != kQvdModeBusInterface && state_ < kQvdMemoryRead;
  if (paced) Pause(200);
  const auto count = static_cast<std::uint16_t>((tx_[0] << 8) | tx_[1]);
  // A copy: the callback may run events that send again.
  std::array<std::uint8_t, kQvdBufferSize> frame = tx_;
  NSend(frame.data(), count);
  if (paced) Pause(400);
}

// Must follow Compose, which clears tx_.
void TQvdDriver::SetTargetId(const std::uint8_t* id, int at) {
  std::memcpy(&tx_[static_cast<std::size_t>(at)], id, kQvdIdSize);
}

bool TQvdDriver::SendOwn(std::initializer_list<int> form, int length) {
  if (!Compose(Form(form), length)) return false;
  SendFrame();
  return true;
}

// The order matters: the welcome state first waits for the domain answer and takes the id answer
// after that.
void TQvdDriver::SendWelcomeRequests() {
  SendOwn(kOwnRespondOn, 30);
  SendOwn(kOwnQueryDomain, 30);
  SendOwn(kOwnQueryId, 30);
}

void TQvdDriver::SendQueryId() {
  if (Compose(kQueryIdBroadcast, 30)) SendFrame();
}

// Sends nothing when the slot's model has no bus forms.
void TQvdDriver::SendToTarget(std::initializer_list<int> form, int length) {
  if (!Compose(form, length)) return;
  SetTargetId(target_.data(), 22);
  SendFrame();
}

// The first frame tells the found node to stop answering id queries, so the next query reaches the
// others. Status is asked before the domain because the domain answer completes the node's report.
void TQvdDriver::SendPoll() {
  SendToTarget(kRespondOffNode, 30);
  SendToTarget(kQueryStatusNode, 29);
  SendToTarget(kQueryDomainNode, 30);
}

bool TQvdDriver::FindNodes() {
  // Without a slot there is nothing to ask: no frame goes out, and after 200 clock units the
  // time-out reports a scan with 0 nodes.
  if (mode_ != kQvdModeSlot) {
    state_ = kQvdScan;
    nodesFound_ = 0;
    deadline_ = now_ + Ticks(2000);
    deadlineArmed_ = true;
    return true;
  }
  // A scan needs a finished welcome exchange since the last Init. Both Compose calls below rely on
  // the model test here.
  if (!welcomeDone_ || !ModelDefinesBusForms()) return false;
  Compose(kRespondOnBroadcast, 30);
  SendFrame();
  if (address_[3] == 4) Pause(500);
  Compose(kQueryIdBroadcast, 30);
  SendFrame();
  state_ = kQvdScan;
  scanSubState_ = 0;
  nodesFound_ = 0;
  // Model 2 gets 2 x 200 = 400 units, which is 4 seconds. The first id answer replaces this
  // deadline with a longer one.
  deadline_ = now_ + (address_[3] == 4 ? Ticks(10000) : 2 * baseTimeout_);
  deadlineArmed_ = true;
  return true;
}

bool TQvdDriver::Welcome() {
  // Sends nothing in this case; the time-out after 100 units produces the '#' event itself.
  if (mode_ != kQvdModeSlot) {
    state_ = kQvdWelcomeNoSlot;
    deadline_ = now_ + Ticks(1000);
    deadlineArmed_ = true;
    return true;
  }
  state_ = kQvdWelcome;
  deadline_ = now_ + baseTimeout_;
  deadlineArmed_ = true;
  SendWelcomeRequests();
  return true;
}

bool TQvdDriver::MonitorFlag(int value) {
  if (mode_ != kQvdModeSlot || value < 0 || value > 2) return false;
  // The value is kept on this side: 0 suppresses the 'u' events, and the '#' event of the welcome
  // exchange started here reports it back.
  monitorValue_ = value;
  return Welcome();
}

// Leaves the state and deadline alone, so a reset has no event of its own.
bool TQvdDriver::Reset() {
  if (mode_ != kQvdModeSlot || !Compose(kResetBroadcast, 30)) return false;
  SendFrame();
  return true;
}

bool TQvdDriver::Status(const std::uint8_t* id, int flag) {
  // Compose comes last in the chain, so a refused request changes neither the state nor the
  // target.
  if (mode_ != kQvdModeSlot || flag != 0 || !Compose(kQueryStatusNode, 29)) return false;
  state_ = kQvdStatus;
  std::memcpy(target_.data(), id, kQvdIdSize);
  SetTargetId(id, 22);
  SendFrame();
  ArmDeadline();
  return true;
}

// Fills the explicit form. With 3 data bytes the frame is 32 long, byte 13 holds 18 (frame length
// less 14) and byte 16 holds 4 (the code and the data). The caller keeps `count` within the
// buffer.
bool TQvdDriver::SendExplicitFrame(const std::uint8_t* id, int a, int code, const std::uint8_t* data,
                                   int count) {
  if (!Compose(kExplicit, count + 29)) return false;
  tx_[13] = Byte(count + 15);
  tx_[16] = Byte(count + 1);
  // Replaces the low four bits and keeps the model's high ones: 0x31 with a = 4 becomes 0x34.
  tx_[19] = Byte((tx_[19] & 0xF0) | (a & 0x0F));
  SetTargetId(id, 22);
  tx_[28] = Byte(code);
  // Callers without data pass a null pointer, which must not reach memcpy.
  if (count > 0) std::memcpy(&tx_[29], data, static_cast<std::size_t>(count));
  SendFrame();
  return true;
}

bool TQvdDriver::Explicit(const std::uint8_t* id, int a, int code, const std::uint8_t* data, int count) {
  if (mode_ != kQvdModeSlot || count < 0 || count > 34 || a < 0 || a > 15 || !ModelDefinesBusForms()) {
    return false;
  }
  state_ = kQvdExplicit;
  std::memcpy(target_.data(), id, kQvdIdSize);
  explicitCode_ = Byte(code);
  // `a` also stretches the wait: for model 2, a = 3 allows 3 x 200 = 600 units, or 6 seconds.
  deadline_ = now_ + static_cast<std::uint32_t>(a) * baseTimeout_;
  deadlineArmed_ = true;
  return SendExplicitFrame(id, a, code, data, count);
}

bool TQvdDriver::Domain(int subnet, int node, int length, const std::uint8_t* domain) {
  // The domain lengths LonTalk knows. The network lets 0 to 6 through, so 2, 4 and 5 are refused
  // here.
  const bool lengthOk = length == 0 || length == 1 || length == 3 || length == 6;
  if (mode_ != kQvdModeSlot || subnet == 0 || node < 1 || node > 127 || !lengthOk) return false;
  Compose(kOwnUpdateDomain, 45);
  if (length > 0) std::memcpy(&tx_[30], domain, static_cast<std::size_t>(length));
  tx_[36] = Byte(subnet);
  // The node number shares its byte with a set top bit: 5 is sent as 0x85. The answers read back
  // are masked with 0x7F for the same reason.
  tx_[37] = Byte(node | 0x80);
  tx_[38] = Byte(length);
  state_ = kQvdDomain;
  deadline_ = now_ + baseTimeout_;
  deadlineArmed_ = true;
  SendFrame();
  return true;
}

bool TQvdDriver::Connection(int a, int b, int c, const std::uint8_t* data, int count) {
  const int model = address_[3];
  if (mode_ != kQvdModeSlot || c < 0 || c > 15 || count < 0 || count > 31 || model < 2 || model > 4) {
    return false;
  }
  // The override lets model 3 through; bytes 19 and 20 are written below for each model.
  Compose(kConnection, count + 30, true);
  tx_[13] = Byte(count + 16);
  tx_[14] = c != 0 ? 0x23 : 0x43;
  // Counts the code, `b` and the data: 2 data bytes give 4 here and a frame of 32.
  tx_[16] = Byte(count + 2);
  tx_[19] = Byte((model == 4 ? 0x60 : 0x30) + c);
  tx_[20] = model == 2 ? 0x67 : 0x8A;
  tx_[21] = Byte(a);
  tx_[28] = 0x80;
  tx_[29] = Byte(b);
  if (count > 0) std::memcpy(&tx_[30], data, static_cast<std::size_t>(count));
  state_ = kQvdConnection;
  // No answer is awaited, so the state stays on connection without a deadline. OnIncoming treats
  // that state like idle.
  deadlineArmed_ = false;
  SendFrame();
  return true;
}

// Starts a chain that OnBindingResponse carries on, one answer at a time. The parameters are kept
// in members because each later step needs them, and the single deadline set here covers the whole
// chain.
bool TQvdDriver::Bind(const std::uint8_t* id, int a, int b, int c, int d, int e) {
  if (mode_ != kQvdModeSlot || a < 0 || a >= static_cast<int>(variables_.size()) || d < 0 || d > 1 || e < 0 ||
      e > 15) {
    return false;
  }
  state_ = kQvdBinding;
  std::memcpy(target_.data(), id, kQvdIdSize);
  bindVariable_ = a;
  bindSelector_ = Byte(b);
  bindGroup_ = Byte(c);
  bindDirection_ = d;
  bindLast_ = e;
  bindEntry_ = 0;
  auto& variable = variables_[static_cast<std::size_t>(a)];
  variable[1] = Byte(b);
  // The top bit holds the direction, the other seven stay: 0x6F with d = 1 becomes 0xEF.
  variable[2] = Byte((variable[2] & 0x7F) | (d << 7));
  variableKnown_[static_cast<std::size_t>(a)] = true;
  deadline_ = now_ + baseTimeout_;
  deadlineArmed_ = true;
  Compose(kOwnReadBinding, 33);
  // Same layout as in SendReadBlock: address 0, 37 bytes. The answer's contents are not used; its
  // arrival starts the address walk.
  tx_[31] = 0;
  tx_[32] = 37;
  SendFrame();
  return true;
}

bool TQvdDriver::ArmServicePin() {
  if (mode_ != kQvdModeSlot) return false;
  // Good for one service-pin message; OnIncoming clears it when that message arrives.
  servicePinArmed_ = true;
  return true;
}

bool TQvdDriver::ConfigBus(int a, int b, const std::uint8_t* data, int count) {
  // The 14 header bytes and the data must fit the buffer. The frame is built by hand because its
  // layout differs from the one Compose writes.
  if (mode_ != kQvdModeBusInterface || count < 0 || count > kQvdBufferSize - 14) return false;
  tx_.fill(0);
  const int length = count + 14;
  tx_[0] = Byte(length >> 8);
  tx_[1] = Byte(length);
  std::copy(header_.begin(), header_.end(), tx_.begin() + 2);
  tx_[8] = busId_;
  tx_[9] = busModel_;
  tx_[11] = Byte(a);
  tx_[12] = Byte(b >> 8);
  tx_[13] = Byte(b);
  if (count > 0) std::memcpy(&tx_[14], data, static_cast<std::size_t>(count));
  state_ = kQvdConfigBus;
  deadline_ = now_ + baseTimeout_;
  deadlineArmed_ = true;
  SendFrame();
  return true;
}

bool TQvdDriver::ReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    lastError_ = "Cannot open the file \"" + path + "\"";
    return false;
  }
  out.clear();
  char piece[256];
  while (file) {
    file.read(piece, sizeof piece);
    const auto got = static_cast<std::size_t>(file.gcount());
    // Tested before the piece is added, so `out` stays within kQvdImageSize and the 16-bit
    // positions in the frames are not outrun by a longer read.
    if (out.size() + got > static_cast<std::size_t>(kQvdImageSize)) {
      lastError_ = "The file \"" + path + "\" is larger than " + std::to_string(kQvdImageSize) + " bytes";
      out.clear();
      return false;
    }
    // The last read usually comes up short and ends the loop, yet its bytes still count.
    out.insert(out.end(), piece, piece + got);
  }
  if (file.bad()) {
    lastError_ = "Cannot read the file \"" + path + "\"";
    return false;
  }
  if (out.empty()) {
    lastError_ = "The file \"" + path + "\" is empty";
    return false;
  }
  return true;
}

// Starts the slot update: read back 21 blocks, then write the image in blocks of 32. The file goes
// into a local first, so a refused one leaves the current image alone.
bool TQvdDriver::UpdateSlot(const std::string& path) {
  if (state_ == kQvdMemoryWrite) {
    lastError_ = "A slot update is already running";
    return false;
  }
  std::vector<std::uint8_t> image;
  if (!ReadFile(path, image)) return false;
  lastError_.clear();
  image_ = std::move(image);
  blockSize_ = 32;
  position_ = 0;
  transferPhase_ = 0;
  state_ = kQvdMemoryRead;
  SendReadBlock(kReadBackAddress, kReadBackBlockSize);
  return true;
}

void TQvdDriver::PreUpdateSlot() {
  if (mode_ == kQvdModeAwaitingUpdate) mode_ = kQvdModeSlot;
  // From here on frames carry 255 as the model, and received ones must carry it too. Bus forms
  // become unavailable, while the own-node forms that the update uses still work.
  address_[3] = 255;
}

void TQvdDriver::SendReadBlock(int address, int count) {
  Compose(kOwnReadBlock, 33);
  tx_[30] = Byte(address >> 8);
  tx_[31] = Byte(address);
  tx_[32] = Byte(count);
  SendFrame();
  // Each block arms its own deadline, so the time-out limits one step and not the whole transfer.
  ArmDeadline();
}

void TQvdDriver::SendWriteBlock() {
  // The last block may be shorter: 70 bytes go out as 32, 32 and 6. position_ must lie inside the
  // image, which the empty-file test and the end test after each answer ensure.
  const int count = std::min(blockSize_, static_cast<int>(image_.size()) - position_);
  Compose(kOwnWriteBlock, count + 34);
  tx_[30] = Byte(position_ >> 8);
  tx_[31] = Byte(position_);
  tx_[32] = Byte(count);
  tx_[33] = 0;
  std::memcpy(&tx_[34], image_.data() + position_, static_cast<std::size_t>(count));
  SendFrame();
  ArmDeadline();
}

// Turns the text into records of a hexadecimal count, two hexadecimal address bytes at fixed
// columns and decimal values. "02,0x40,0x10 ,7,255" gives count 2, high 0x40, low 0x10 and the
// values 7 and 255. The characters between the count and the address digits are skipped unread.
bool TQvdDriver::ParseUpdateText(const std::string& text) {
  records_.clear();
  std::size_t p = 0;
  int line = 1;
  auto fail = [&](const std::string& what) {
    lastError_ = "Malformed device update file, record " + std::to_string(line) + ": " + what;
    // Drops the records read so far, so that a half-read file is not sent. The number in the
    // message counts records, not text lines.
    records_.clear();
    return false;
  };
  auto hexAt = [&](std::size_t at, int& value) {
    if (at + 1 >= text.size() || !IsHexDigit(text[at]) || !IsHexDigit(text[at + 1])) return false;
    value = HexValue(text[at]) * 16 + HexValue(text[at + 1]);
    return true;
  };
  for (;; ++line) {
    while (p < text.size() && IsUpdateSeparator(text[p])) ++p;
    Record record;
    // The count; none, 0 or above 10 where a record should begin ends the text.
    if (p >= text.size() || !IsHexDigit(text[p])) break;
    // At most two digits, read as hexadecimal: "0A" means 10 values.
    int count = 0;
    std::size_t digits = p;
    while (digits < text.size() && IsHexDigit(text[digits]) && digits - p < 2) {
      count = count * 16 + HexValue(text[digits++]);
    }
    if (count == 0 || count > 10) break;
    record.count = count;
    if (!hexAt(p + 5, record.high)) return fail("no address high byte");
    if (!hexAt(p + 10, record.low)) return fail("no address low byte");
    // Leaves `p` on the comma before the first value, the one at column 13 in the example above.
    p += 13;  // the two address bytes and one separator character
    for (int i = 0; i < count; ++i) {
      if (p >= text.size() || text[p] != ',') return fail("fewer values than its count");
      ++p;
      int value = 0;
      std::size_t start = p;
      // Four digits at most keep the number below 10000, so it cannot overflow before the range
      // test.
      while (p < text.size() && text[p] >= '0' && text[p] <= '9' && p - start < 4)
        value = value * 10 + (text[p++] - '0');
      if (p == start || value > 255) return fail("a value is not a byte");
      record.values[static_cast<std::size_t>(i)] = Byte(value);
    }
    while (p < text.size() && text[p] == ' ') ++p;
    if (p < text.size() && text[p] != '\r' && text[p] != '\n') return fail("more values than its count");
    records_.push_back(record);
  }
  if (records_.empty()) {
    lastError_ = "The device update file holds no record";
    return false;
  }
  return true;
}

bool TQvdDriver::UpdateDevice(const std::uint8_t* id, int a, const std::string& path) {
  // Checked before anything else because parsing a new file overwrites the records that a running
  // update still sends.
  if (state_ == kQvdDeviceUpdate) {
    lastError_ = "A device update is already running";
    return false;
  }
  if (mode_ != kQvdModeSlot || a < 0 || a > 15 || !ModelDefinesBusForms()) {
    lastError_ = "This slot cannot send device updates";
    return false;
  }
  std::vector<std::uint8_t> text;
  if (!ReadFile(path, text)) return false;
  if (!ParseUpdateText(std::string(text.begin(), text.end()))) return false;
  lastError_.clear();
  image_ = std::move(text);
  updateTotal_ = 0;
  // Progress is measured in data bytes: records of 10, 10 and 4 make a total of 24.
  for (const Record& r : records_) updateTotal_ += r.count;
  nextRecord_ = 0;
  position_ = 0;
  state_ = kQvdDeviceUpdate;
  transferPhase_ = 0;
  // No deadline while the device is being prepared: each record and the
  // closing status query arm their own.
  deadlineArmed_ = false;
  std::memcpy(target_.data(), id, kQvdIdSize);
  explicitParam_ = a;
  static const std::uint8_t kUpdateDomain[15] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  static const std::uint8_t kOffline[1] = {0x00};
  static const std::uint8_t kHardOffline[2] = {0x03, 0x03};
  // Prepares the device before the first write: domain, then off line in two steps, with pauses
  // for it to follow. The success answers to these frames are ignored by OnTransferResponse, which
  // waits for the write answers.
  SendExplicitFrame(id, a, 0x63, kUpdateDomain, 15);
  Pause(500);
  SendExplicitFrame(id, a, 0x6C, kOffline, 1);
  SendExplicitFrame(id, a, 0x6C, kHardOffline, 2);
  Pause(1500);
  SendNextRecord();
  return true;
}

void TQvdDriver::SendNextRecord() {
  // Expects a record to be left. The index moves on at once, so the record being answered later is
  // nextRecord_ - 1.
  const Record& r = records_[nextRecord_++];
  // Five bytes lead and up to 10 values follow, hence 15. The example record becomes 00 40 10 02
  // 00 07 FF.
  std::uint8_t data[15] = {0x00, Byte(r.high), Byte(r.low), Byte(r.count), 0x00};
  std::memcpy(data + 5, r.values.data(), static_cast<std::size_t>(r.count));
  SendExplicitFrame(target_.data(), explicitParam_, 0x6E, data, r.count + 5);
  ArmDeadline();
}

void TQvdDriver::FinishDeviceUpdate() {
  static const std::uint8_t kReset[1] = {0x02};
  // Set first, so that from now on a status answer moves the update on and a late write answer
  // does not.
  transferPhase_ = 1;
  SendExplicitFrame(target_.data(), explicitParam_, 0x6C, kReset, 1);
  Pause(2000);
  SendExplicitFrame(target_.data(), explicitParam_, 0x51, nullptr, 0);
  ArmDeadline();
}

// The data bytes must be in place already. The returned letter travels up through ParseByte or
// Step to the network, which then reads this record.
char TQvdDriver::Emit(char letter, int length) {
  event_.Letter = letter;
  event_.Length = length;
  return letter;
}

char TQvdDriver::EmitProgress(char letter, int position, int total) {
  // Two 16-bit numbers, high byte first: position 300 is stored as 0x01, 0x2C.
  event_.Data[0] = Byte(position >> 8);
  event_.Data[1] = Byte(position);
  event_.Data[2] = Byte(total >> 8);
  event_.Data[3] = Byte(total);
  return Emit(letter, 4);
}

// Collects a frame by its length prefix. For length 30, bytes 0 to 28 are stored in phase 1;
// storing byte 28 switches to phase 2, and the next byte completes the frame. The answer is 0
// unless that frame produced an event.
char TQvdDriver::ParseByte(std::uint8_t byte) {
  if (rxPhase_ == 2) {
    // The last byte of a frame whose length fits the buffer; anything else
    // starts a new frame.
    char letter = 0;
    // A length one above the buffer size still gets to this phase with a full buffer, so the
    // second test is what keeps the store below within bounds.
    if (rxCount_ == rxExpected_ - 1 && rxExpected_ <= kQvdBufferSize) {
      rx_[rxCount_] = byte;
      letter = ProcessFrame(rxExpected_);
    }
    rxPhase_ = 1;
    rxCount_ = 0;
    return letter;
  }
  // A length that is never reached ends here: the buffer starts over instead of being overrun.
  if (rxCount_ >= kQvdBufferSize) rxCount_ = 0;
  // The second condition keeps frames shorter than 10 bytes from completing.
  if (rxCount_ == rxExpected_ - 2 && rxCount_ > 7) rxPhase_ = 2;
  rx_[rxCount_++] = byte;
  if (rxCount_ == 2) rxExpected_ = (rx_[0] << 8) | rx_[1];
  return 0;
}

char TQvdDriver::ProcessFrame(int length) {
  // Starts from an empty record, so bytes that a handler does not fill read as 0. rx_ is not
  // cleared, which is why the handlers check the length.
  event_ = TQvdEvent();
  if (mode_ == kQvdModeBusInterface) return ProcessBusInterfaceFrame(length);
  if (mode_ == kQvdModeNone) return 0;
  return ProcessSlotFrame(length);
}

char TQvdDriver::ProcessBusInterfaceFrame(int length) {
  // Bytes past a short frame are an earlier frame's: the answer code at 11
  // must be this frame's own.
  if (length < kBusInterfaceHeaderSize || rx_[2] != header_[0] || rx_[3] != header_[1] ||
      rx_[4] != header_[2] || rx_[7] != header_[5] || rx_[5] != 2 || rx_[8] != busId_ ||
      rx_[9] != busModel_) {
    return 0;
  }
  static const char kConfigEvents[] = {'a', 'b', 'c', 'm', 'g', 'o'};
  if (state_ == kQvdConfigBus && rx_[11] >= 240 && rx_[11] <= 245) {
    // Answer codes 240 to 245 index the table: 243 gives 'm'.
    const char letter = kConfigEvents[rx_[11] - 240];
    // After 'a' the request stays open under its original deadline and a further answer may
    // follow; the other letters close it.
    if (letter != 'a') {
      state_ = kQvdIdle;
      deadlineArmed_ = false;
    }
    return Emit(letter, 0);
  }
  // With no request open, the frame's payload is passed on as it is, cut to the event's size.
  if (state_ == kQvdIdle && length > kBusInterfaceHeaderSize) {
    const int count = std::min(length - kBusInterfaceHeaderSize, kQvdEventDataSize);
    std::memcpy(event_.Data.data(), &rx_[kBusInterfaceHeaderSize], static_cast<std::size_t>(count));
    return Emit('r', count);
  }
  return 0;
}

char TQvdDriver::ProcessSlotFrame(int length) {
  // 13 bytes are the least that include the command at byte 12. The cases below demand more where
  // they read further.
  if (length < 13 || rx_[2] != header_[0] || rx_[3] != header_[1] || rx_[4] != header_[2] || rx_[5] != 0 ||
      rx_[6] != header_[4] || rx_[7] != header_[5] ||
      !std::equal(address_.begin(), address_.end(), &rx_[8])) {
    return 0;
  }
  switch (rx_[kCommandAt]) {
    case kSlotNotice:
      if (length < 15) return 0;
      event_.Data[0] = rx_[13];
      event_.Data[1] = rx_[14];
      return Emit('1', 2);
    case kResponse:
      return length > kCodeAt ? OnResponse(length) : 0;
    case kIncoming:
      return length > kCodeAt ? OnIncoming(length) : 0;
    default:
      return 0;
  }
}

char TQvdDriver::OnResponse(int length) {
  // What a response means depends on the state: the same code can complete a scan step or a
  // service-pin report, and a code the state does not expect is ignored while its deadline runs
  // on.
  const int code = rx_[kCodeAt];
  const std::uint8_t* data = &rx_[kDataAt];
  // The response's data: what its message length names, within the frame.
  const int dataLength =
      std::clamp(std::min(rx_[kMessageLengthAt] - 1, length - kDataAt), 0, length - kDataAt);
  // A short response reads as zeros here instead of exposing bytes that an earlier frame left in
  // rx_.
  auto dataAt = [&](int i) -> std::uint8_t { return i < dataLength ? data[i] : 0; };
  const std::uint8_t* source = &rx_[kSourceAt];

  switch (state_) {
    case kQvdWelcome:
      if (code == kQueryDomainResponse) {
        for (int i = 0; i < 6; ++i) domain_[static_cast<std::size_t>(i)] = dataAt(i);
        subnet_ = dataAt(6);
        node_ = dataAt(7) & 0x7F;
        // Capped at 6 because the domain bytes are stored in an array of that size.
        domainLength_ = std::min<std::uint8_t>(dataAt(8), 6);
        state_ = kQvdWelcomeId;
      }
      return 0;
    case kQvdWelcomeId:
      if (code != kQueryIdResponse) return 0;
      // The answer holds the 6-byte id first and then these 8 bytes; the zero after them ends the
      // text.
      for (int i = 0; i < 8; ++i) event_.Data[static_cast<std::size_t>(i)] = dataAt(6 + i);
      event_.Data[8] = 0;
      event_.Data[9] = Byte(monitorValue_);
      event_.Data[10] = subnet_;
      event_.Data[11] = node_;
      event_.Data[12] = domainLength_;
      std::copy(domain_.begin(), domain_.end(), event_.Data.begin() + 13);
      state_ = kQvdIdle;
      deadlineArmed_ = false;
      // From here on FindNodes is accepted.
      welcomeDone_ = true;
      return Emit('#', 19);
    case kQvdScan:
      if (code == kQueryIdResponse) {
        for (int i = 0; i < kQvdIdSize; ++i) target_[static_cast<std::size_t>(i)] = dataAt(i);
        for (int i = 0; i < 8; ++i) programId_[static_cast<std::size_t>(i)] = dataAt(6 + i);
        // Tells Step to poll this node once pollDelay_ has passed. Another id answer before then
        // replaces the target; the replaced node has not been told to stop answering, so a later
        // query can still find it.
        scanSubState_ = 4;
        pollAt_ = now_ + pollDelay_;
        deadline_ = now_ + Ticks(15000);
        deadlineArmed_ = true;
        return 0;
      }
      // Other nodes may answer on the same bus, so the source must be the node being polled.
      if (code == kStatusResponse && std::equal(target_.begin(), target_.end(), source)) {
        nodeState_ = ReportedNodeState(dataAt(11));
        return 0;
      }
      if (code == kQueryDomainResponse && std::equal(target_.begin(), target_.end(), source)) {
        std::copy(programId_.begin(), programId_.end(), event_.Data.begin());
        event_.Data[8] = 0;
        std::copy(target_.begin(), target_.end(), event_.Data.begin() + 9);
        event_.Data[15] = nodeState_;
        event_.Data[16] = dataAt(6);
        event_.Data[17] = dataAt(7) & 0x7F;
        ++nodesFound_;
        scanSubState_ = 0;
        // Looks for the next node. The deadline set by the last id answer keeps running, and if
        // nobody else answers, its expiry ends the scan with '!'.
        SendQueryId();
        return Emit('f', 17);
      }
      return 0;
    case kQvdServicePin:
      if (!std::equal(target_.begin(), target_.end(), source)) return 0;
      if (code == kStatusResponse) {
        nodeState_ = ReportedNodeState(dataAt(11));
        return 0;
      }
      if (code == kQueryDomainResponse) {
        // Six domain bytes are all the answer holds, whatever its length byte says.
        const int n = std::min<int>(dataAt(8), 6);
        std::copy(programId_.begin(), programId_.end(), event_.Data.begin());
        event_.Data[8] = 0;
        std::copy(target_.begin(), target_.end(), event_.Data.begin() + 9);
        event_.Data[15] = nodeState_;
        event_.Data[16] = dataAt(7) & 0x7F;
        event_.Data[17] = dataAt(6);
        event_.Data[18] = Byte(n);
        for (int i = 0; i < n; ++i) event_.Data[static_cast<std::size_t>(19 + i)] = dataAt(i);
        state_ = kQvdIdle;
        deadlineArmed_ = false;
        return Emit('k', n + 18);
      }
      return 0;
    case kQvdStatus:
      if (code != kStatusResponse || !std::equal(target_.begin(), target_.end(), source)) return 0;
      std::copy(target_.begin(), target_.end(), event_.Data.begin());
      // The state, byte 11 of the answer, moves to the front, so the bytes after it are stored one
      // place earlier than a straight copy would put them: 12 goes to 18, 13 to 19 and 14 to 20.
      event_.Data[6] = ReportedNodeState(dataAt(11));
      for (int i = 0; i < 10; ++i) event_.Data[static_cast<std::size_t>(7 + i)] = dataAt(i);
      event_.Data[17] = dataAt(10);
      event_.Data[18] = dataAt(12);
      event_.Data[19] = dataAt(13);
      event_.Data[20] = dataAt(14);
      state_ = kQvdIdle;
      deadlineArmed_ = false;
      return Emit('s', 21);
    case kQvdExplicit: {
      // Only the node that was asked answers an explicit message.
      if (!std::equal(target_.begin(), target_.end(), source)) return 0;
      std::copy(target_.begin(), target_.end(), event_.Data.begin());
      state_ = kQvdIdle;
      deadlineArmed_ = false;
      // A response from the wrong code range still completes the request, with both the success
      // flag and the code reported as 0.
      if (!ResponseMatches(explicitCode_, code)) {
        event_.Data[6] = 0;
        event_.Data[7] = 0;
        return Emit('e', 8);
      }
      const int count = std::min(dataLength, kQvdEventDataSize - 8);
      event_.Data[6] = 1;
      event_.Data[7] = Byte(code);
      std::memcpy(event_.Data.data() + 8, data, static_cast<std::size_t>(count));
      return Emit('e', count + 8);
    }
    case kQvdDomain:
      if (code != kUpdateDomainResponse) return 0;
      state_ = kQvdIdle;
      deadlineArmed_ = false;
      // Tells success from the time-out, which raises the same letter with 0 here.
      event_.Data[0] = 1;
      return Emit('d', 1);
    case kQvdBinding:
      return OnBindingResponse(code, data, dataLength);
    case kQvdVariableLookup:
      if (code != kQueryVariableResponse) return 0;
      {
        // The code of the message that waits for this answer, stored there by OnIncoming.
        const int index = pendingUpdate_.Data[2];
        if (index < static_cast<int>(variables_.size())) {
          for (int i = 0; i < 3; ++i)
            variables_[static_cast<std::size_t>(index)][static_cast<std::size_t>(i)] = dataAt(i);
          variableKnown_[static_cast<std::size_t>(index)] = true;
        }
        state_ = kQvdIdle;
        deadlineArmed_ = false;
        // Brings back the message held during the lookup; its record was cleared when this
        // answer's frame came in.
        event_ = pendingUpdate_;
        return event_.Letter;
      }
    case kQvdDeviceUpdate:
    case kQvdMemoryRead:
    case kQvdMemoryWrite:
      return OnTransferResponse(code, source);
    default:
      return 0;
  }
}

// The answers that move a device update or a slot update on.
char TQvdDriver::OnTransferResponse(int code, const std::uint8_t* source) {
  switch (state_) {
    case kQvdDeviceUpdate:
      if (!std::equal(target_.begin(), target_.end(), source)) return 0;
      // In LonTalk these are the failure answers to requests 0x6C, 0x6E and 0x51: the low five
      // bits without the 0x20 that marks success.
      if (code == 0x0C || code == 0x0E || code == 0x11) {
        state_ = kQvdIdle;
        deadlineArmed_ = false;
        return Emit('N', 0);
      }
      // The pauses below let the clock run: the answered step's deadline goes.
      if ((code == kWriteMemoryResponse && transferPhase_ == 0) ||
          (code == kStatusResponse && transferPhase_ == 1))
        deadlineArmed_ = false;
      if (code == kWriteMemoryResponse && transferPhase_ == 0) {
        // Adds the bytes of the record just confirmed, so it must come before SendNextRecord moves
        // the index.
        position_ += records_[nextRecord_ - 1].count;
        if (nextRecord_ < records_.size()) {
          SendNextRecord();
        } else {
          FinishDeviceUpdate();
        }
        return EmitProgress('V', position_, updateTotal_);
      }
      // The device answered after its reset, so the closing requests go out and the update ends
      // without waiting for their answers.
      if (code == kStatusResponse && transferPhase_ == 1) {
        static const std::uint8_t kReset[1] = {0x02};
        SendExplicitFrame(target_.data(), explicitParam_, 0x53, nullptr, 0);
        Pause(500);
        SendExplicitFrame(target_.data(), explicitParam_, 0x6F, nullptr, 0);
        Pause(1000);
        SendExplicitFrame(target_.data(), explicitParam_, 0x6C, kReset, 1);
        state_ = kQvdIdle;
        return Emit('P', 0);
      }
      return 0;
    case kQvdMemoryRead:
      if (code != kReadMemoryResponse) return 0;
      // The first answer makes the phase 1 and asks for 0x7E1E; the 21st ends the reading and
      // starts the writing. The bytes read are not kept.
      if (++transferPhase_ < kReadBackBlocks) {
        const int address = kReadBackAddress + transferPhase_ * kReadBackBlockSize;
        SendReadBlock(address, kReadBackBlockSize);
        return EmitProgress('U', address, static_cast<int>(image_.size()));
      }
      state_ = kQvdMemoryWrite;
      position_ = 0;
      SendWriteBlock();
      return EmitProgress('U', 0, static_cast<int>(image_.size()));
    case kQvdMemoryWrite:
      if (code == 0x0E) {
        state_ = kQvdIdle;
        deadlineArmed_ = false;
        return Emit('O', 0);
      }
      if (code != kWriteMemoryResponse) {
        state_ = kQvdIdle;
        deadlineArmed_ = false;
        return 0;
      }
      // Adds the full block size even after a short last block, which is enough for the end test:
      // 70 bytes go 32, 64, 96.
      position_ += blockSize_;
      if (position_ >= static_cast<int>(image_.size())) {
        state_ = kQvdIdle;
        deadlineArmed_ = false;
        return Emit('T', 0);
      }
      SendWriteBlock();
      return EmitProgress('V', position_, static_cast<int>(image_.size()));
    default:
      return 0;
  }
}

void TQvdDriver::SendQueryAddress(int index) {
  Compose(kOwnQueryAddress, 32);
  tx_[30] = Byte(index);
  SendFrame();
}

// Used by the binding and by the lookup for incoming messages; the lookup arms its own deadline,
// the binding keeps the one from Bind.
void TQvdDriver::SendQueryVariable(int index) {
  Compose(kOwnQueryVariable, 30);
  tx_[29] = Byte(index);
  SendFrame();
}

void TQvdDriver::SendUpdateVariable(int index) {
  Compose(kOwnUpdateVariable, 33);
  tx_[29] = Byte(index);
  // Starts from what the node has just answered, so byte 0 and the low seven bits of byte 2
  // survive; the selector and the direction bit are replaced.
  auto entry = variables_[static_cast<std::size_t>(index)];
  entry[1] = Byte(bindSelector_);
  entry[2] = Byte((entry[2] & 0x7F) | (bindDirection_ << 7));
  variables_[static_cast<std::size_t>(index)] = entry;
  std::copy(entry.begin(), entry.end(), tx_.begin() + 30);
  SendFrame();
}

// The binding: read the own node's memory, walk its address table for a free
// entry or one that already holds the group, write that entry, then point the
// variable at it.
char TQvdDriver::OnBindingResponse(int code, const std::uint8_t* data, int dataLength) {
  auto dataAt = [&](int i) -> std::uint8_t { return i < dataLength ? data[i] : 0; };
  auto finish = [&](std::uint8_t status) {
    // Clears the id bytes and sets the status: 1 for a completed binding, 0 for a full address
    // table. A time-out looks like status 0 as well.
    std::fill(event_.Data.begin(), event_.Data.begin() + 6, 0);
    event_.Data[6] = status;
    state_ = kQvdIdle;
    deadlineArmed_ = false;
    return Emit('{', 7);
  };
  // Each answer sends the next request, so the steps cannot overtake one another.
  switch (code) {
    case kReadMemoryResponse:
      bindEntry_ = 0;
      SendQueryAddress(0);
      return 0;
    case kQueryAddressResponse: {
      auto& entry = addressTable_[static_cast<std::size_t>(bindEntry_)];
      for (int i = 0; i < 5; ++i) entry[static_cast<std::size_t>(i)] = dataAt(i);
      const bool free = entry[0] == 0;
      // The top bit of the first byte marks a group entry, and the last byte holds the group.
      // Reusing such an entry keeps a repeated binding from filling the table.
      const bool sameGroup = (entry[0] & 0x80) != 0 && entry[4] == bindGroup_;
      if (free || sameGroup) {
        Compose(kOwnUpdateAddress, 35);
        tx_[29] = Byte(bindEntry_);
        // Keeps the high four bits from the form: 0x31 with e = 5 becomes 0x35.
        tx_[32] = Byte((tx_[32] & 0xF0) | (bindLast_ & 0x0F));
        tx_[34] = Byte(bindGroup_);
        // Mirrors the five bytes being sent, so the local table agrees with the request.
        std::copy(tx_.begin() + 30, tx_.begin() + 35, entry.begin());
        SendFrame();
        return 0;
      }
      // Every entry is taken by something else, so the binding ends with status 0.
      if (++bindEntry_ >= static_cast<int>(addressTable_.size())) return finish(0);
      SendQueryAddress(bindEntry_);
      return 0;
    }
    case kUpdateAddressResponse:
      SendQueryVariable(bindVariable_);
      return 0;
    case kQueryVariableResponse:
      for (int i = 0; i < 3; ++i) {
        variables_[static_cast<std::size_t>(bindVariable_)][static_cast<std::size_t>(i)] = dataAt(i);
      }
      SendUpdateVariable(bindVariable_);
      return 0;
    case kUpdateVariableResponse:
      return finish(1);
    default:
      return 0;
  }
}

char TQvdDriver::OnIncoming(int length) {
  const int code = rx_[kCodeAt];
  const int dataLength =
      std::clamp(std::min(rx_[kMessageLengthAt] - 1, length - kDataAt), 0, length - kDataAt);
  const std::uint8_t* data = &rx_[kDataAt];
  // The message must hold 14 bytes, 6 of id and 8 of program text, since both are copied
  // unconditionally below.
  if (code == kServicePinCode && servicePinArmed_ && dataLength >= 14) {
    servicePinArmed_ = false;
    std::memcpy(target_.data(), data, kQvdIdSize);
    std::memcpy(programId_.data(), data + 6, 8);
    // Stands for an unknown state until the status answer replaces it.
    nodeState_ = 3;
    state_ = kQvdServicePin;
    SendToTarget(kQueryStatusNode, 29);
    SendToTarget(kQueryDomainNode, 30);
    ArmDeadline();
    return 0;
  }
  // Messages are reported only while monitoring is on and no request is waiting, because the event
  // record and the state serve one exchange at a time.
  if ((state_ != kQvdIdle && state_ != kQvdConnection) || monitorValue_ == 0) return 0;
  const int count = std::min(dataLength, kQvdEventDataSize - 3);
  event_.Data[0] = rx_[kSourceAt];
  event_.Data[1] = rx_[kSourceAt + 1];
  event_.Data[2] = Byte(code);
  std::memcpy(event_.Data.data() + 3, data, static_cast<std::size_t>(count));
  event_.Letter = 'u';
  // ProcessMessage subtracts the same 21 to get the data count back, so the two numbers have to
  // change together.
  event_.Length = count + 21;
  if (code < static_cast<int>(variables_.size()) && !variableKnown_[static_cast<std::size_t>(code)]) {
    // The variable's configuration first; the message follows its answer.
    pendingUpdate_ = event_;
    event_ = TQvdEvent();
    state_ = kQvdVariableLookup;
    SendQueryVariable(code);
    ArmDeadline();
    return 0;
  }
  return 'u';
}

char TQvdDriver::TimeOut() {
  // Remembered before the reset to idle, since the letter depends on what was being waited for;
  // the driver is then free for a new request when the event is handled.
  const std::uint8_t state = state_;
  state_ = kQvdIdle;
  deadlineArmed_ = false;
  event_.Data.fill(0);
  switch (state) {
    // The normal end of a scan and not a failure: nobody answered the last query in time.
    case kQvdScan:
      event_.Data[0] = Byte(nodesFound_);
      return Emit('!', 1);
    case kQvdDomain:
      return Emit('d', 1);
    case kQvdBinding:
      return Emit('{', 7);
    case kQvdConfigBus:
      return Emit('Z', 0);
    case kQvdWelcomeNoSlot:
      // The remaining bytes stay 0, so the network sees a welcome with empty identification and
      // its flag set.
      event_.Data[9] = 1;
      return Emit('#', 19);
    case kQvdDeviceUpdate:
      return Emit('N', 0);
    case kQvdMemoryRead:
    case kQvdMemoryWrite:
      return Emit('O', 0);
    case kQvdVariableLookup:
      // The message is not lost for its variable's unanswered query.
      event_ = pendingUpdate_;
      return event_.Letter;
    default:
      return Emit('?', 0);
  }
}

void TQvdDriver::ArmDeadline() {
  // Counts from the clock of the last Step, which does not advance while the network is busy.
  deadline_ = now_ + baseTimeout_;
  deadlineArmed_ = true;
}

char TQvdDriver::Step(std::uint32_t clock) {
  // Stored before the tests, so a poll sent below and the deadlines set later use the new time.
  now_ = clock;
  if (!deadlineArmed_) return 0;
  if (now_ < deadline_) {
    if (state_ == kQvdScan && scanSubState_ == 4 && now_ >= pollAt_) {
      // Moves to 5 before sending, so the node is polled once and not on each following tick. A
      // new id answer sets it back to 4.
      scanSubState_ = 5;
      SendPoll();
    }
    return 0;
  }
  return TimeOut();
}
