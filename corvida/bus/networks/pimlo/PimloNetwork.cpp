// The Pimlo network: driver requests out, driver events in, as closures.
#include "corvida/bus/networks/pimlo/PimloNetwork.h"

#include <cstring>
#include <utility>

#include "corvida/bus/BusError.h"
#include "corvida/bus/DataChannel.h"
#include "corvida/bus/HexText.h"
#include "platform/Logger.h"

namespace {

// The tick and its step belong together: 100 ms and 10 units make one clock unit 10 ms, which is
// what the driver's Ticks() divides by. Changing one alone would stretch or shorten the driver's
// time-outs.
constexpr int kTimerMs = 100;
constexpr std::uint32_t kClockPerTick = 10;

// The first 6 bytes written by `idHex`, which must begin with 12
// hexadecimal digits; EBusError otherwise.
std::string NeuronId(const std::string& idHex) {
  if (idHex.size() < 2 * kQvdIdSize || !IsHexBytes(std::string_view(idHex).substr(0, 2 * kQvdIdSize))) {
    throw EBusError("Invalid node identifier \"" + idHex.substr(0, 32) +
                    "\": 12 hexadecimal digits expected");
  }
  return HexToStr(std::string_view(idHex).substr(0, 2 * kQvdIdSize));
}

// The first `count` bytes written by `hex`, when it is hexadecimal bytes and
// holds that many.
bool DataBytes(const std::string& hex, int count, std::string& bytes) {
  // A negative count must be refused before the cast, which would turn it into a huge unsigned
  // number. With hex "A1B2" a count of 2 passes (4 / 2 = 2), while 3 answers false and leaves
  // `bytes` untouched.
  if (count < 0 || !IsHexBytes(hex) || static_cast<std::size_t>(count) > hex.size() / 2) return false;
  bytes = HexToStr(std::string_view(hex).substr(0, 2 * static_cast<std::size_t>(count)));
  return true;
}

// The pointer borrows the string's buffer, so the string has to outlive the driver call that
// receives it.
const std::uint8_t* Raw(const std::string& bytes) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

}  // namespace

// The transmit callback captures plain `this` because the driver is a member; the timer is held by
// Gui() and therefore gets a weak token as well.
TPimloNetwork::TPimloNetwork() : alive_(std::make_shared<bool>(true)) {
  driver_.SetTransmit([this](const std::uint8_t* data, std::uint16_t count) { DoTx(data, count); });
  driver_.SetPause([](int milliseconds) { Gui().Sleep(GuiThreadServices::Millis(milliseconds)); });
  std::weak_ptr<bool> alive = alive_;
  timerServices_ = &Gui();
  Timer = Gui().StartTimer(GuiThreadServices::Millis(kTimerMs), true, [this, alive] {
    // Both tests are needed: a RunDriver still on the stack holds its own copy of alive_, so the
    // token can outlast the network, and then its value false is what tells that the object is
    // gone.
    auto token = alive.lock();
    if (token && *token) OnTimer();
  });
}

TPimloNetwork::~TPimloNetwork() {
  *alive_ = false;
  // The id belongs to the services object that issued it, so the timer is stopped only while Gui()
  // is still that object.
  if (Timer != 0 && timerServices_ == &Gui()) Gui().StopTimer(Timer);
}

// Both Init calls clear the driver's running state, so a request in progress is dropped and a slot
// needs WelcomeInfo again before it accepts FindNodes. The setters store before calling this, so
// their value stays even when the default case throws.
void TPimloNetwork::InitDriver() {
  switch (EndpointType) {
    case TEndpointType::Slot:
      driver_.InitSlot(BusInterfaceId, SlotId, BusInterfaceModel, SlotModel);
      break;
    case TEndpointType::BusInterface:
      driver_.InitBusInterface(BusInterfaceId, BusInterfaceModel);
      break;
    default:
      throw EBusError("Internal error: unknow endpoint device");
  }
}

void TPimloNetwork::SetIsEnabled(bool value) {
  if (value == IsEnabled) return;
  if (!value) {
    // Cleared before Disconnect, so that OnRx ignores bytes delivered meanwhile and DoTx sends
    // nothing more.
    IsEnabled = false;
    if (DataChannel != nullptr) DataChannel->Disconnect();
    return;
  }
  if (DataChannel == nullptr) return;
  // May throw, so it runs while the network is still disabled. IsEnabled then goes up before
  // Connect, because OnRx would discard bytes that arrive during connecting.
  InitDriver();
  IsEnabled = true;
  DataChannel->Connect();
}

void TPimloNetwork::SetSlotId(int value) {
  SlotId = value;
  InitDriver();
}

void TPimloNetwork::SetSlotModel(int value) {
  SlotModel = value;
  InitDriver();
}

void TPimloNetwork::SetBusInterfaceId(int value) {
  BusInterfaceId = value;
  InitDriver();
}

void TPimloNetwork::SetBusInterfaceModel(int value) {
  BusInterfaceModel = value;
  InitDriver();
}

void TPimloNetwork::SetEndpointType(TEndpointType value) {
  EndpointType = value;
  InitDriver();
}

bool TPimloNetwork::RunDriver(const std::function<char()>& call) {
  // This copy keeps the flag readable after an event handler has destroyed the network; no member
  // may be touched once it reads false.
  std::shared_ptr<bool> alive = alive_;
  if (Busy) {
    // Inside an event of an earlier call: the outer call parses what arrives.
    ProcessMessage(call());
    return *alive;
  }
  Busy = true;
  try {
    ProcessMessage(call());
    while (*alive && !pending_.empty()) {
      std::string bytes;
      // The batch moves to a local string because a handler can append to pending_ while it is
      // being parsed; the outer loop then picks up what was added.
      bytes.swap(pending_);
      for (char byte : bytes) {
        ProcessMessage(driver_.ParseByte(static_cast<std::uint8_t>(byte)));
        if (!*alive) return false;
      }
    }
  } catch (...) {
    // An event handler that threw must not leave the network busy for good;
    // the bytes waiting behind the failed one go with it.
    if (*alive) {
      Busy = false;
      pending_.clear();
    }
    throw;
  }
  if (!*alive) return false;
  Busy = false;
  return true;
}

void TPimloNetwork::FindNodes() {
  // The comma expression drops the driver's verdict and answers letter 0, so the request itself
  // raises no event; results come later through ParseByte or Step.
  RunDriver([this] { return driver_.FindNodes(), char(0); });
}

void TPimloNetwork::WelcomeInfo() {
  RunDriver([this] { return driver_.Welcome(), char(0); });
}

void TPimloNetwork::SystemReset() {
  RunDriver([this] { return driver_.Reset(), char(0); });
}

// Needs no RunDriver: the driver just sets a flag, sends nothing and has no event to answer.
void TPimloNetwork::ServicePinTrap() { driver_.ArmServicePin(); }

bool TPimloNetwork::WriteConnection(int a, int b, int c, const std::string& hex, int count) {
  std::string bytes;
  if (!DataBytes(hex, count, bytes)) return false;
  // The verdict is a local, so it can still be returned after the network was destroyed during the
  // call.
  bool accepted = false;
  RunDriver([&] { return accepted = driver_.Connection(a, b, c, Raw(bytes), count), char(0); });
  return accepted;
}

bool TPimloNetwork::ExplicitMessage(const std::string& neuronIdHex, int a, int code, const std::string& hex,
                                    int count) {
  const std::string id = NeuronId(neuronIdHex);
  std::string bytes;
  if (!DataBytes(hex, count, bytes)) return false;
  bool accepted = false;
  RunDriver([&] { return accepted = driver_.Explicit(Raw(id), a, code, Raw(bytes), count), char(0); });
  return accepted;
}

bool TPimloNetwork::ConfigBus(int a, int b, const std::string& hex, int count) {
  std::string bytes;
  if (!DataBytes(hex, count, bytes)) return false;
  bool accepted = false;
  RunDriver([&] { return accepted = driver_.ConfigBus(a, b, Raw(bytes), count), char(0); });
  return accepted;
}

// Despite the name, the argument passes through unchanged: true means accepted. It keeps a copy of
// the driver's text, or an empty one after success.
bool TPimloNetwork::Refused(bool accepted) {
  lastError_ = accepted ? std::string() : driver_.LastError();
  if (!accepted && !lastError_.empty() && DebugOutputEnabled()) {
    logger_t<log_sink_ods_t> log;
    log << "TPimloNetwork: " << lastError_.c_str();
  }
  return accepted;
}

bool TPimloNetwork::UpdateDevice(const std::string& idHex, int a, const std::string& path) {
  const std::string id = NeuronId(idHex);
  bool accepted = false;
  // The driver pauses for 500 + 1500 ms inside this call. Bytes that come in meanwhile find Busy
  // set, wait in pending_ and are parsed before RunDriver returns.
  RunDriver([&] { return accepted = driver_.UpdateDevice(Raw(id), a, path), char(0); });
  return Refused(accepted);
}

bool TPimloNetwork::UpdateSlot(const std::string& path) {
  bool accepted = false;
  RunDriver([&] { return accepted = driver_.UpdateSlot(path), char(0); });
  return Refused(accepted);
}

void TPimloNetwork::PreUpdateSlot() { driver_.PreUpdateSlot(); }

bool TPimloNetwork::InternalDomain(int subnet, int node, int domainLength, const std::string& domainHex) {
  if (domainLength < 0 || domainLength > 6) return false;
  // substr stops at the end of a short text, so the size test below catches it: length 3 needs 6
  // digits, and "A1B2" yields 4.
  std::string_view digits = std::string_view(domainHex).substr(0, 2 * static_cast<std::size_t>(domainLength));
  if (digits.size() != 2 * static_cast<std::size_t>(domainLength) || !IsHexBytes(digits)) {
    throw EBusError("Invalid domain \"" + domainHex.substr(0, 32) +
                    "\": " + std::to_string(2 * domainLength) + " hexadecimal digits expected");
  }
  const std::string domain = HexToStr(digits);
  bool accepted = false;
  RunDriver([&] { return accepted = driver_.Domain(subnet, node, domainLength, Raw(domain)), char(0); });
  return accepted;
}

bool TPimloNetwork::MonitorFlag(int value) {
  bool accepted = false;
  RunDriver([&] { return accepted = driver_.MonitorFlag(value), char(0); });
  return accepted;
}

bool TPimloNetwork::BindMulticast(const std::string& idHex, int a, int b, int c, int d, int e) {
  const std::string id = NeuronId(idHex);
  bool accepted = false;
  RunDriver([&] { return accepted = driver_.Bind(Raw(id), a, b, c, d, e), char(0); });
  return accepted;
}

void TPimloNetwork::GetStatus(const std::string& idHex, int flag) {
  const std::string id = NeuronId(idHex);
  RunDriver([&] { return driver_.Status(Raw(id), flag), char(0); });
}

void TPimloNetwork::SetDataChannel(TDataChannel* channel) {
  if (DataChannel != nullptr && RxHandlerId >= 0) DataChannel->RemoveRxHandler(RxHandlerId);
  // Bytes still queued came from the old channel and must not be parsed as the new one's.
  pending_.clear();
  DataChannel = channel;
  if (channel == nullptr) return;
  std::weak_ptr<bool> alive = alive_;
  // The destructor here does not remove this handler, so the handler tests the token itself and
  // answers true once the network is gone.
  RxHandlerId = channel->AddRxHandler([this, alive](const std::uint8_t* data, int count) {
    auto token = alive.lock();
    if (!token || !*token) return true;
    return OnRx(data, count);
  });
}

bool TPimloNetwork::OnRx(const std::uint8_t* data, int count) {
  if (data == nullptr) return !Busy;
  if (!IsEnabled || count <= 0) return true;
  if (Busy) {
    pending_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
    return true;
  }
  std::shared_ptr<bool> alive = alive_;
  for (int i = 0; i < count && *alive; ++i) ParseChar(data[i]);
  return true;
}

void TPimloNetwork::ParseChar(int byte) {
  RunDriver([this, byte] { return driver_.ParseByte(static_cast<std::uint8_t>(byte)); });
}

void TPimloNetwork::OnTimer() {
  // Counts on even while disabled or busy, so the next Step that runs gets the full elapsed time.
  Clock += kClockPerTick;
  if (!IsEnabled || Busy) return;
  RunDriver([this] { return driver_.Step(Clock); });
}

void TPimloNetwork::DoTx(const std::uint8_t* data, std::uint16_t count) {
  if (!IsEnabled || DataChannel == nullptr || !DataChannel->IsConnected()) return;
  std::shared_ptr<bool> alive = alive_;
  DataChannel->Send(data, count);
  // Sending may already have destroyed the network, hence the test. Bytes delivered by the
  // processed messages queue up, since the sending calls run under RunDriver.
  if (*alive) Gui().ProcessMessages();
}

void TPimloNetwork::ProcessMessage(int event) {
  if (event == 0) return;
  // A reference to the driver's own record, which later frames overwrite; the arguments are
  // therefore built before a closure runs. Each closure is copied first, so a handler may replace
  // it or destroy the network while running.
  const TQvdEvent& record = driver_.Event();
  auto byte = [&record](int i) { return static_cast<int>(record.Data[static_cast<std::size_t>(i)]); };
  auto text = [&record](int from, int count) {
    return std::string(reinterpret_cast<const char*>(record.Data.data()) + from,
                       static_cast<std::size_t>(count));
  };
  auto hex = [&](int from, int count) { return StrToHex(text(from, count), count); };
  // High byte first: 0x01, 0x2C gives 300.
  auto word = [&](int i) { return (byte(i) << 8) | byte(i + 1); };
  std::shared_ptr<bool> alive = alive_;
  const bool wasBusy = Busy;
  Busy = true;
  switch (event) {
    case '!':
      if (DebugOutputEnabled()) {
        logger_t<log_sink_ods_t> log;
        log << "ProcessMessage: Bus " << BusInterfaceId << " Slot " << SlotId
            << ": No more nodes. Total nodes found: " << byte(0);
      }
      if (auto e = OnNoMoreNodes) e(this, byte(0));
      break;
    case '#':
      if (auto e = OnWelcomeInfo) {
        // The record has room for six domain bytes, so the text is capped while the length byte is
        // passed on as it is.
        const int length = byte(12) < 6 ? byte(12) : 6;
        e(this, text(0, 8), byte(9) != 0, byte(10), byte(11), byte(12), hex(13, length));
      }
      break;
    case 'e':
      if (auto e = OnExplicitMessage) {
        // Length counts the 8 bytes ahead of the data: 4 data bytes make Length 12 and a text of 4
        // bytes.
        e(this, hex(0, kQvdIdSize), byte(6), byte(7), record.Length, hex(8, record.Length - 8));
      }
      break;
    case 'f':
      if (DebugOutputEnabled()) {
        logger_t<log_sink_ods_t> log;
        log << "ProcessMessage: Bus " << BusInterfaceId << " Slot " << SlotId << ": Found node "
            << text(0, 8).c_str() << " (" << hex(9, kQvdIdSize).c_str() << ")";
      }
      if (auto e = OnNodeFound)
        e(this, text(0, 8), hex(0, 8), hex(9, kQvdIdSize), byte(15), byte(16), byte(17));
      break;
    case 'k':
      if (auto e = OnServicePin) {
        // The driver stores bytes 16 and 17 in the opposite order from the 'f' record; swapping
        // them here gives both closures the same argument order.
        e(this, text(0, 8), hex(0, 8), hex(9, kQvdIdSize), byte(15), byte(17), byte(16), byte(18),
          hex(19, byte(18)));
      }
      break;
    case 's':
      if (auto e = OnStatus) {
        e(this, hex(0, kQvdIdSize), byte(6), word(7), word(9), word(11), word(13), word(15), byte(17),
          byte(18), byte(19), byte(20));
      }
      break;
    case 'u':
      // The driver sets Length to the data count plus 21, so 2 data bytes arrive as 23 and 23 - 21
      // = 2 are shown.
      if (auto e = OnUpdate) e(this, byte(0), byte(1), byte(2), record.Length, hex(3, record.Length - 21));
      break;
    case 'U':
    case 'V':
      if (auto e = OnProgress) e(this, word(0), word(2));
      break;
    case 'N':
    case 'O':
    case 'P':
    case 'T':
      if (auto e = OnTransferEvent) e(this, static_cast<char>(event));
      break;
    case '1':
    case 'a':
      if (auto e = OnSlotEvent) e(this, static_cast<char>(event));
      break;
    // Letters such as 'd', '{', 'Z', 'r' and '?' have no closure here and end silently.
    default:
      break;
  }
  // A nested event must leave the outer call's Busy set, so the earlier value is restored instead
  // of false.
  if (*alive) Busy = wasBusy;
}
