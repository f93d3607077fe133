// What a configuration status completes (PresetAcknowledgement.h).
#include "corvida/sync/engine/PresetAcknowledgement.h"

#include <algorithm>
#include <cctype>

#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/engine/EngineText.h"
#include "corvida/sync/engine/ProgrammingEngine.h"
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
// The digits of a Neuron identifier, the longest a message names its
// device by.
constexpr std::size_t kNeuronIdDigits = 12;
// The digits a configuration status carries after its code and source: the
// rest of a 31-byte message.
constexpr std::size_t kStatusValueDigits = kConnectionMessageDigits - 2 - kSourceDigits;

// The presets the plug-ins send through SendMessageAndWait; each one's
// status is the code that follows it.
constexpr int kPresetCodes[] = {0x8E, 0xAB, 0xAE, 0xB1, 0xB7};

void Trace(const std::string& text) {
  if (!DebugOutputEnabled()) return;
  logger_t<log_sink_ods_t> log;
  log << "PresetAcknowledgement: " << text;
}

// `hex` without its trailing zero bytes (a message padded to 31 bytes).
std::string WithoutPadding(const std::string& hex) {
  std::size_t end = hex.size() - hex.size() % 2;
  while (end >= 2 && hex.compare(end - 2, 2, "00") == 0) end -= 2;
  return UpperHex(hex.substr(0, end));
}

// Whether the configuration `answer` carries is the one `preset` carried:
// one begins with the other (a device may answer fewer fields, or more).
// Nothing carried compares with nothing.
bool Echoes(const std::string& answer, const std::string& preset) {
  if (answer.empty() || preset.empty()) return false;
  const std::size_t n = std::min(answer.size(), preset.size());
  return answer.compare(0, n, preset, 0, n) == 0;
}

// Whether the status `payload` (its digits after the source, trailing zero
// bytes cut) holds the preset values `values` (the preset's digits after
// its target), field by field: every byte the preset set is the same in
// the status, and a byte the status ends before (a device message is padded
// with zeros) is a zero. What the status carries beyond the preset's values
// set nothing and is not compared; values beyond what a status can carry
// cannot be, and are not.
bool HoldsValues(const std::string& payload, const std::string& values) {
  const std::size_t digits = std::min(values.size(), kStatusValueDigits);
  for (std::size_t i = 0; i < digits; ++i) {
    const char carried = i < payload.size() ? payload[i] : '0';
    if (carried != values[i]) return false;
  }
  return true;
}

// Whether the status `payload` carries the configuration the preset
// `expected` sent. A device the tree does not hold is named by its first 8
// digits, but its identifier may be 12 digits long: the values may begin
// after either.
bool CarriesPresetValues(const std::string& payload, const TExpectedAcknowledgement& expected) {
  const std::size_t named = expected.From.Device.size();
  for (std::size_t digits : {named, expected.From.Held ? named : kNeuronIdDigits}) {
    const std::size_t values = 2 + digits;
    if (HoldsValues(payload,
                    expected.Preset.size() > values ? expected.Preset.substr(values) : std::string()))
      return true;
  }
  return false;
}

// Whether `source` (upper case) is the device of `from`: its identifier, or
// a source that begins with a Zq device's 8 digits. Nobody named: anyone.
bool FromDevice(const TPresetAcknowledgers& from, const std::string& source) {
  return source.compare(0, from.Device.size(), from.Device) == 0;
}

bool FromController(const TPresetAcknowledgers& from, const std::string& source) {
  return !from.Controller.empty() && source == from.Controller;
}

// Whether `expected` takes a status `code` from `source`.
bool Accepts(const TExpectedAcknowledgement& expected, int code, const std::string& source) {
  return (expected.Code == 0 || expected.Code == code) &&
         (FromDevice(expected.From, source) || FromController(expected.From, source));
}

// Whether the owed acknowledgement `owed` may still come as `code` from
// `source`.
bool Owes(const TOwedAcknowledgement& owed, int code, const std::string& source) {
  const TExpectedAcknowledgement& e = owed.Expected;
  if (e.Code != 0 && e.Code != code) return false;
  return (owed.FromDevice && FromDevice(e.From, source)) ||
         (owed.FromController && FromController(e.From, source));
}

std::string Named(const TPresetAcknowledgers& from) {
  return from.Device + (from.Controller.empty() ? "" : " or " + from.Controller);
}

Millis OwedUntil() { return Gui().Now() + Millis(1000LL * DeviceProgramTimeout()); }

// Forgets the owed acknowledgements no longer expected, and the answered
// presets and given acknowledgements no answer can repeat any more.
void DropExpired() {
  const Millis now = Gui().Now();
  auto expired = [now](const auto& o) { return o.Until < now; };
  for (std::vector<TOwedAcknowledgement>* list : {&State().OwedAcks, &State().AnsweredAcks})
    list->erase(std::remove_if(list->begin(), list->end(), expired), list->end());
  std::vector<TGivenAcknowledgement>& given = State().GivenAcks;
  given.erase(std::remove_if(given.begin(), given.end(), expired), given.end());
}

// The acknowledgement `code` from `source` carrying `payload` was taken: the
// same message coming again is its repeat.
void NoteGiven(int code, const std::string& source, const std::string& payload) {
  DropExpired();
  State().GivenAcks.push_back(TGivenAcknowledgement{code, source, payload, OwedUntil()});
}

// Whether `code` from `source` carrying `payload` repeats the answer to a
// preset acknowledged already, and does not carry the configuration of the
// awaited one: an answer that came again after the next preset left. Only a
// configuration can tell: an answer that carries none (an interface's
// opening and closing) is never taken for a repeat.
bool RepeatsAnAnswer(int code, const std::string& source, const std::string& payload) {
  DropExpired();
  const TEngineState& s = State();
  if (Echoes(payload, s.AwaitedAck.Echo)) return false;
  return std::any_of(s.AnsweredAcks.begin(), s.AnsweredAcks.end(), [&](const TOwedAcknowledgement& a) {
    return Accepts(a.Expected, code, source) && Echoes(payload, a.Expected.Echo);
  });
}

// The awaited preset was answered: an answer that carries its configuration
// and comes again while a device may still answer completes nothing after it.
void NoteAnswered(const TExpectedAcknowledgement& expected) {
  if (expected.Echo.empty()) return;
  DropExpired();
  State().AnsweredAcks.push_back(TOwedAcknowledgement{expected, false, false, OwedUntil()});
}

// The owed acknowledgement `code` from `source` settles, one that carried
// the same configuration first; end() when none.
std::vector<TOwedAcknowledgement>::iterator OwedBy(int code, const std::string& source,
                                                   const std::string& payload) {
  DropExpired();
  std::vector<TOwedAcknowledgement>& owed = State().OwedAcks;
  auto owing = [&](const TOwedAcknowledgement& o) { return Owes(o, code, source); };
  auto echoed = std::find_if(owed.begin(), owed.end(), [&](const TOwedAcknowledgement& o) {
    return owing(o) && Echoes(payload, o.Expected.Echo);
  });
  return echoed != owed.end() ? echoed : std::find_if(owed.begin(), owed.end(), owing);
}

// Settles `it`, owed by `source`, which sent `code` carrying `payload`: the sender that answered owes it no
// longer; once neither does, it is forgotten.
void Settle(std::vector<TOwedAcknowledgement>::iterator it, int code, const std::string& source,
            const std::string& payload) {
  NoteGiven(code, source, payload);
  if (it->FromDevice && FromDevice(it->Expected.From, source))
    it->FromDevice = false;
  else
    it->FromController = false;
  Trace("acknowledgement from " + source + " of an earlier preset to " + it->Expected.From.Device + " taken");
  if (!it->FromDevice && !it->FromController) State().OwedAcks.erase(it);
}

void Owe(const TExpectedAcknowledgement& expected, bool device, bool controller) {
  // A message that names no device is owed by nobody in particular.
  if (expected.From.Device.empty() || (!device && !controller)) return;
  DropExpired();
  State().OwedAcks.push_back(TOwedAcknowledgement{expected, device, controller, OwedUntil()});
}

// What the preset `message` to `from` expects.
TExpectedAcknowledgement ExpectedOf(const std::string& message, const TPresetAcknowledgers& from) {
  TExpectedAcknowledgement expected;
  expected.From = {UpperHex(from.Device), UpperHex(from.Controller), from.Held};
  expected.Code = message.size() >= 2 ? AcknowledgementCodeOf(HexDigitsToInt(message.substr(0, 2))) : 0;
  expected.Preset = UpperHex(message);
  const std::size_t payload = 2 + expected.From.Device.size();
  if (!expected.From.Device.empty() && message.size() > payload)
    expected.Echo = WithoutPadding(message.substr(payload));
  return expected;
}

}  // namespace

bool IsConfigurationStatus(int code) {
  return code == mcBrovoConfigurationStatus || code == mcBrovinaConfigurationStatus ||
         code == mcKemraConfigurationStatus || code == mcSimbraConfigurationStatus ||
         code == mcBrovelConfigurationStatus;
}

int AcknowledgementCodeOf(int presetCode) {
  const bool preset =
      std::find(std::begin(kPresetCodes), std::end(kPresetCodes), presetCode) != std::end(kPresetCodes);
  return preset ? presetCode + 1 : 0;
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
  named.Held = false;
  return named;
}

void AwaitAcknowledgement(const std::string& message, const TPresetAcknowledgers& from) {
  TEngineState& s = State();
  s.AwaitedAck = ExpectedOf(message, from);
  s.MessageAckState = 1;
}

void EndAwaitedAcknowledgement() {
  TEngineState& s = State();
  if (s.MessageAckState == 1) {
    // Given up: the device or its controller may still answer, late.
    s.MessageAckState = 0;
    Owe(s.AwaitedAck, true, !s.AwaitedAck.From.Controller.empty());
  }
  s.AwaitedAck = TExpectedAcknowledgement{};
}

void OweAcknowledgement(const std::string& message, const TPresetAcknowledgers& from) {
  const TExpectedAcknowledgement expected = ExpectedOf(message, from);
  Owe(expected, true, !expected.From.Controller.empty());
}

bool TakeAcknowledgement(const std::string& messageHex) {
  if (messageHex.size() < 2 + kSourceDigits) return false;
  TEngineState& s = State();
  const int code = HexDigitsToInt(messageHex.substr(0, 2));
  const std::string source = UpperHex(messageHex.substr(2, kSourceDigits));
  const std::string payload = WithoutPadding(messageHex.substr(2 + kSourceDigits));
  // The awaited preset first, once it has left.
  if (s.MessageAckState == 1 && s.AwaitArmed && Accepts(s.AwaitedAck, code, source)) {
    const auto owed = OwedBy(code, source, payload);
    if (owed != s.OwedAcks.end() && Echoes(payload, owed->Expected.Echo) &&
        !Echoes(payload, s.AwaitedAck.Echo)) {
      // The configuration of an earlier preset to the same senders: its
      // late answer, which completes nothing now.
      Settle(owed, code, source, payload);
      return true;
    }
    if (RepeatsAnAnswer(code, source, payload)) {
      Trace("configuration status " + NumberToHex(code, 2) + " from " + source +
            " repeats the answer to an earlier preset: it completes nothing");
      return true;
    }
    if (!CarriesPresetValues(payload, s.AwaitedAck)) {
      // Another configuration than the one sent: an earlier preset's
      // answer, or the device did not take this one. Either way this preset
      // is not confirmed by it.
      Trace("configuration status " + NumberToHex(code, 2) + " from " + source +
            " carries another configuration than the preset sent: it completes nothing");
      return true;
    }
    s.MessageAckState = 2;
    NoteAnswered(s.AwaitedAck);
    NoteGiven(code, source, payload);
    // The other of the two may answer the same preset as well.
    const bool device = FromDevice(s.AwaitedAck.From, source);
    Owe(s.AwaitedAck, !device, device && !s.AwaitedAck.From.Controller.empty());
    return true;
  }
  const auto owed = OwedBy(code, source, payload);
  if (owed != s.OwedAcks.end()) {
    Settle(owed, code, source, payload);
    return true;
  }
  if (s.MessageAckState == 1) {
    Trace("configuration status " + NumberToHex(code, 2) + " from " + source +
          " acknowledges nothing: waiting for " + Named(s.AwaitedAck.From));
  }
  return false;
}

bool RepeatsAnAcknowledgement(const std::string& messageHex) {
  if (messageHex.size() < 2 + kSourceDigits) return false;
  const int code = HexDigitsToInt(messageHex.substr(0, 2));
  if (!IsConfigurationStatus(code)) return false;
  const std::string source = UpperHex(messageHex.substr(2, kSourceDigits));
  const std::string payload = WithoutPadding(messageHex.substr(2 + kSourceDigits));
  DropExpired();
  const std::vector<TGivenAcknowledgement>& given = State().GivenAcks;
  return std::any_of(given.begin(), given.end(), [&](const TGivenAcknowledgement& g) {
    return g.Code == code && g.Source == source && g.Payload == payload;
  });
}

void NoteUnroutedMessage(const std::string& messageHex) {
  if (messageHex.size() < 2 + kSourceDigits || State().OwedAcks.empty()) return;
  const int code = HexDigitsToInt(messageHex.substr(0, 2));
  if (!IsConfigurationStatus(code)) return;
  const std::string source = UpperHex(messageHex.substr(2, kSourceDigits));
  const std::string payload = WithoutPadding(messageHex.substr(2 + kSourceDigits));
  const auto owed = OwedBy(code, source, payload);
  if (owed != State().OwedAcks.end()) Settle(owed, code, source, payload);
}

}  // namespace engine
