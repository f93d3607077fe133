// Pacing, the two carriers, the waiting discipline and failure reports.
#include "corvida/sync/engine/ProgrammingEngine.h"

#include "corvida/bus/BusWait.h"
#include "platform/Logger.h"
#include "platform/Translation.h"

namespace engine {

namespace {

using Millis = GuiThreadServices::Millis;

// A wait also ends this long after its time-out should have fired, in case
// the link's timer never does.
constexpr Millis kWaitMargin{1000};

void Trace(const std::string& text) {
  if (!DebugOutputEnabled()) return;
  logger_t<log_sink_ods_t> log;
  log << "ProgrammingEngine: " << text;
}

// At most 40 characters of a value from a caller, for a message.
std::string Shown(const std::string& value) {
  return value.size() > 40 ? value.substr(0, 40) + "..." : value;
}

}  // namespace

bool Fail(const std::string& reason) {
  State().LastError = reason;
  Trace(reason);
  return false;
}

bool StepFailed(const char* step, const std::string& target, const char* otherwise) {
  const std::string& fault = State().AnswerFault;
  return Fail(Translate(step) + " " + UpperHex(target) + ": " +
              (fault.empty() ? Translate(otherwise) : fault));
}

bool RefuseValue(const char* what, const std::string& value) {
  return Fail(Translate(what) + ": \"" + Shown(value) + "\"");
}

bool RefuseText(const char* what, const std::string& text) {
  return Fail(Translate(what) + " (" + std::to_string(text.size()) + " " + Translate("characters") + ")");
}

bool PlantConnected() { return Link().PlantConnected(); }

bool FailNotConnected(const char* operation) {
  return Fail(std::string(operation) + ": " + Translate("the plant is not connected"));
}

bool FailRaised(const char* operation, const char* what) {
  return Fail(std::string(operation) + ": " + (what != nullptr ? what : ""));
}

bool SendConnectionMessage(const std::string& text) {
  if (BusCancelRequested()) return Fail(Translate("Stopped by the user"));
  if (!IsHexText(text.size() % 2 == 0 ? text : text + "0") ||
      text.size() > static_cast<std::size_t>(kConnectionMessageDigits)) {
    // The text itself stays out of the report: a preset may carry a password.
    return RefuseText("Invalid connection message", text);
  }
  std::string message = UpperHex(text);
  message.resize(kConnectionMessageDigits, '0');

  TEngineState& s = State();
  // An event run by the wait may send a message of its own: wait again
  // until the spacing holds from whichever message went last. A clock that
  // went back counts from now, so that no message waits more than 130 ms.
  // Until it is handed over, what arrives answers an earlier message.
  s.AwaitArmed = false;
  while (s.LastSendTime) {
    if (Gui().Now() < *s.LastSendTime) s.LastSendTime = Gui().Now();
    const Millis elapsed = Gui().Now() - *s.LastSendTime;
    if (elapsed >= kMessageSpacing) break;
    Gui().Sleep(kMessageSpacing - elapsed);
  }
  // From the hand-over on, the message is on the bus: its answer may come
  // while the network still writes it.
  s.AwaitArmed = true;
  Link().WriteConnectionOnAllNetworks(message);
  s.LastSendTime = Gui().Now();
  return true;
}

bool SendExplicitMessage(const std::string& neuronId, int code, const std::string& data) {
  if (BusCancelRequested()) return Fail(Translate("Stopped by the user"));
  if (!IsNeuronId(neuronId)) return RefuseValue("Invalid device identifier", neuronId);
  if (code < 0 || code > 0xFF) return RefuseValue("Invalid network-management code", std::to_string(code));
  if (!IsHexText(data) || data.size() > 2 * static_cast<std::size_t>(kMaxExplicitData)) {
    return RefuseText("Invalid network-management data", data);
  }
  Link().ExplicitMessageOnAllNetworks(UpperHex(neuronId), 1, code, UpperHex(data),
                                      static_cast<int>(data.size() / 2));
  return true;
}

void Delay(int n) {
  if (n <= 0) {
    Gui().ProcessMessages();
    return;
  }
  TEngineLink& link = Link();
  link.StartTimeout(10 * n);
  struct StopOnExit {
    TEngineLink& link;
    ~StopOnExit() { link.StopTimeout(); }
  } stop{link};
  Gui().WaitUntil([&] { return link.TimedOut() || BusCancelRequested(); }, Millis(10 * n) + kWaitMargin);
}

std::uint8_t WaitForState(const std::uint8_t& state, std::initializer_list<std::uint8_t> accepted,
                          int timeoutMs) {
  auto reached = [&state, accepted] {
    for (std::uint8_t value : accepted) {
      if (state == value) return true;
    }
    return false;
  };
  if (timeoutMs <= 0) {
    Gui().ProcessMessages();
    return state;
  }
  TEngineLink& link = Link();
  link.StartTimeout(timeoutMs);
  struct StopOnExit {
    TEngineLink& link;
    ~StopOnExit() { link.StopTimeout(); }
  } stop{link};
  // A cancelled command ends the wait at once, as a time-out would; so does
  // an answer that came short.
  const std::string& fault = State().AnswerFault;
  Gui().WaitUntil([&] { return reached() || link.TimedOut() || BusCancelRequested() || !fault.empty(); },
                  Millis(timeoutMs) + kWaitMargin);
  return state;
}

}  // namespace engine
