// Whose configuration status acknowledges a preset (PresetAcknowledgement.h).
#include "corvida/sync/engine/PresetAcknowledgement.h"

#include <algorithm>
#include <cctype>

#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/EngineText.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "platform/Logger.h"
#include "platform/Settings.h"

namespace engine {

namespace {

using Millis = GuiThreadServices::Millis;

// The digits of the shortest identifier a message names its device by.
constexpr std::size_t kZqIdDigits = 8;
// The digits of a source identifier.
constexpr std::size_t kSourceDigits = 12;

void Trace(const std::string& text) {
  if (!DebugOutputEnabled()) return;
  logger_t<log_sink_ods_t> log;
  log << "PresetAcknowledgement: " << text;
}

// Whether `source` (upper case) is the device of `from`: its identifier, or
// a source that begins with a Zq device's 8 digits. Nobody named: anyone.
bool FromDevice(const TPresetAcknowledgers& from, const std::string& source) {
  return source.compare(0, from.Device.size(), from.Device) == 0;
}

bool FromController(const TPresetAcknowledgers& from, const std::string& source) {
  return !from.Controller.empty() && source == from.Controller;
}

std::string Named(const TPresetAcknowledgers& from) {
  return from.Device + (from.Controller.empty() ? "" : " or " + from.Controller);
}

Millis OwedUntil() { return Gui().Now() + Millis(1000LL * DeviceProgramTimeout()); }

// Forgets the owed acknowledgements no longer expected.
void DropExpired() {
  std::vector<TOwedAcknowledgement>& owed = State().OwedAcks;
  const Millis now = Gui().Now();
  owed.erase(std::remove_if(owed.begin(), owed.end(), [now](const auto& o) { return o.Until < now; }),
             owed.end());
}

// Takes the owed acknowledgement `source` may send with `code`; false when
// it owes none. The first answer of the two that may come leaves the other's
// owed as its repeat: the same status.
bool TakeOwed(int code, const std::string& source) {
  DropExpired();
  std::vector<TOwedAcknowledgement>& owed = State().OwedAcks;
  for (auto it = owed.begin(); it != owed.end(); ++it) {
    if (it->Code != 0 && it->Code != code) continue;
    bool* flag = it->FromDevice && FromDevice(it->From, source)           ? &it->FromDevice
                 : it->FromController && FromController(it->From, source) ? &it->FromController
                                                                          : nullptr;
    if (!flag) continue;
    *flag = false;
    Trace("acknowledgement from " + source + " of an earlier preset to " + it->From.Device + " taken");
    if (!it->FromDevice && !it->FromController) {
      owed.erase(it);
    } else if (it->Code == 0) {
      it->Code = code;
      it->Until = OwedUntil();
    }
    return true;
  }
  return false;
}

}  // namespace

bool IsConfigurationStatus(int code) {
  return code == mcBrovoConfigurationStatus || code == mcBrovinaConfigurationStatus ||
         code == mcKemraConfigurationStatus || code == mcSimbraConfigurationStatus ||
         code == mcBrovelConfigurationStatus;
}

int DeviceProgramTimeout() {
  const std::string text = ReadIniString("DeviceProgramTimeout");
  if (text.empty() || text.size() > 9) return kDefaultDeviceProgramTimeout;
  std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (i == text.size()) return kDefaultDeviceProgramTimeout;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (!std::isdigit(static_cast<unsigned char>(text[j]))) return kDefaultDeviceProgramTimeout;
  }
  return std::stoi(text);
}

TPresetAcknowledgers AcknowledgersOf(const std::string& message, const TPresetAcknowledgers& from) {
  if (!from.Device.empty()) return from;
  TPresetAcknowledgers named;
  if (message.size() >= 2 + kZqIdDigits) named.Device = UpperHex(message.substr(2, kZqIdDigits));
  return named;
}

void AwaitAcknowledgement(const TPresetAcknowledgers& from) {
  TEngineState& s = State();
  s.AwaitedAck = from;
  s.AwaitedAck.Device = UpperHex(from.Device);
  s.AwaitedAck.Controller = UpperHex(from.Controller);
  s.MessageAckState = 1;
}

void EndAwaitedAcknowledgement() {
  TEngineState& s = State();
  if (s.MessageAckState == 1) {
    // Given up: the device or its controller may still answer, late.
    s.MessageAckState = 0;
    OweAcknowledgement(s.AwaitedAck);
  }
  s.AwaitedAck = TPresetAcknowledgers{};
}

void OweAcknowledgement(const TPresetAcknowledgers& from) {
  // A message that names no device is owed by nobody in particular.
  if (from.Device.empty()) return;
  DropExpired();
  TPresetAcknowledgers named{UpperHex(from.Device), UpperHex(from.Controller)};
  State().OwedAcks.push_back(TOwedAcknowledgement{named, true, !named.Controller.empty(), 0, OwedUntil()});
}

bool TakeAcknowledgement(int code, const std::string& sourceHex) {
  TEngineState& s = State();
  const std::string source = UpperHex(sourceHex);
  // An owed acknowledgement first: a block controller that answers for two
  // devices in turn, after each device itself, answers the earlier one while
  // the later one is awaited.
  if (TakeOwed(code, source)) return true;
  if (s.MessageAckState != 1) return false;
  const bool device = FromDevice(s.AwaitedAck, source);
  if (!device && !FromController(s.AwaitedAck, source)) {
    Trace("configuration status from " + source + " acknowledges nothing: waiting for " +
          Named(s.AwaitedAck));
    return false;
  }
  s.MessageAckState = 2;
  // The other of the two may answer the same preset as well.
  DropExpired();
  if (!s.AwaitedAck.Controller.empty())
    s.OwedAcks.push_back(TOwedAcknowledgement{s.AwaitedAck, !device, device, code, OwedUntil()});
  return true;
}

void NoteUnroutedMessage(const std::string& messageHex) {
  if (messageHex.size() < 2 + kSourceDigits || State().OwedAcks.empty()) return;
  const int code = HexDigitsToInt(messageHex.substr(0, 2));
  if (IsConfigurationStatus(code)) TakeOwed(code, UpperHex(messageHex.substr(2, kSourceDigits)));
}

}  // namespace engine
