// The controller's configuration exchange: the preset builders, the reply
// parser with its exchange state, and the configuration read and write.
#include <string>

#include "platform/DebugOutput.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/DllTobrin/TobrinDevice.h"
#include "plugins/DllTobrin/bus/TobrinBus.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/DeviceTexts.h"
#include "plugins/frame/PluginFrame.h"

namespace tobrin {

std::uint8_t ExchangeState = 0;

namespace {

constexpr int kDescriptionStatus = 0x82;
constexpr int kConfigurationStatus = 0x85;
constexpr int kPushbuttonsStatus = 0x87;
// The wait for the description and for the configuration.
constexpr int kAnswerWaitMs = 5000;
constexpr int kButtonsWaitMs = 1000;
constexpr int kConfigurationPauseTicks = 20;  // 200 ms
constexpr int kBlankPauseTicks = 64;          // 640 ms
constexpr int kRunPauseTicks = 35;            // 350 ms before each run
// The blank value of button n is kBlankAddress + n - 1.
constexpr int kBlankAddress = 0xFFC0;
// Hex digits of code + source identifier + payload of each status the parser reads.
constexpr std::size_t kDescriptionDigits = 2 + 12 + 2 * 16;
constexpr std::size_t kConfigurationDigits = 2 + 12 + 2 * 20;
constexpr std::size_t kPushbuttonsDigits = 2 + 12 + 2 * 4;

// What the parser fills while a read runs.
struct TReceived {
  TTobrinConfiguration Record;
  std::array<bool, kButtons> Covered{};
  // The run that ends at button 64 came.
  bool TableEnded = false;
  std::string Target;
};
TReceived& Received() {
  static TReceived received;
  return received;
}

// Buttons still holding their blank values read as 0: at the end of the
// table, between buttons that call (a call address is at most 60000 and a
// released one FFFF, so the blank value of buttons 5 to 63 names nothing
// else), and the first buttons that hold the blank values programming gives
// a special button without a call address.
void ClearBlanks(std::array<int, kButtons>& keys) {
  for (int button = 1; button <= kSpecialButtons; ++button)
    if (keys[button - 1] == kSpecialBlank + button - 1) keys[button - 1] = 0;
  for (int button = kSpecialButtons + 1; button < kButtons; ++button)
    if (keys[button - 1] == kBlankAddress + button - 1) keys[button - 1] = 0;
  if (keys[kButtons - 1] < 0xFFFA) return;
  int button = kButtons;
  int expected = keys[kButtons - 1];
  while (button > 1 && keys[button - 1] == expected && keys[button - 1] > 0xFFBA) {
    --button;
    --expected;
  }
  for (int after = button + 1; after <= kButtons; ++after) keys[after - 1] = 0;
}

// The keys of the words the controller's buttons hold, as a read stores
// them: blank values as 0, FFFF as the released address -1.
std::array<int, kButtons> KeysFromDevice(std::array<int, kButtons> words) {
  ClearBlanks(words);
  // A button that calls FFFF holds the released address a renumbering left.
  for (int& key : words) key = StoredAddress(key);
  return words;
}

// The words the buttons hold once the blank preset and the runs of `record`
// arrived: the blank value where no run goes, each run's address after it.
std::array<int, kButtons> WordsProgrammed(const TTobrinConfiguration& record) {
  std::array<int, kButtons> words{};
  for (int button = 1; button <= kButtons; ++button)
    words[static_cast<std::size_t>(button - 1)] = kBlankAddress + button - 1;
  for (const TButtonRun& run : ButtonRuns(record))
    for (int button = run.First; button <= run.Last; ++button)
      words[static_cast<std::size_t>(button - 1)] = (run.Address + button - run.First) & 0xFFFF;
  return words;
}

}  // namespace

namespace {

// The configuration preset as it is built, field by field.
TBusMessage ConfigurationMessage(const std::string& target, const TTobrinConfiguration& r) {
  TBusMessage message(0x84, target, kNeuronIdDigits);
  message.Address(kFieldAddress, r.Address);
  for (int line = 0; line < 4; ++line) message.Byte(kFieldLines[line], r.Line[line]);
  message.Address(kFieldGarvoFirst, r.GarvoFirst)
      .Address(kFieldGarvoLast, r.GarvoLast)
      .Address(kFieldUserFirst, r.UserFirst)
      .Address(kFieldUserLast, r.UserLast);
  // A function code read back from the device is stored as a signed byte.
  for (int button = 0; button < kSpecialButtons; ++button)
    message.Add(kFieldSpecial[button], r.SpecialCmd[button], 2, TWire::Signed);
  int flags = r.PEType ? 0x80 : 0;
  for (int line = 0; line < 4; ++line) flags |= r.ModeDCon[line] ? 1 << line : 0;
  message.Byte(kFieldDoorTime, r.DoorTmt).Byte("flags", flags);
  return message;
}

// Whether the controller holds every button's word as programmed; the first
// button that differs is named with both words.
bool ButtonsHeldAsSent(const std::string& target, const std::array<int, kButtons>& sent,
                       const std::array<int, kButtons>& held) {
  for (std::size_t i = 0; i < sent.size(); ++i)
    if (!HeldAsSent(target, "button", static_cast<int>(i) + 1, std::to_string(sent[i]),
                    std::to_string(held[i])))
      return false;
  return true;
}

}  // namespace

std::string ConfigurationPreset(const std::string& target, const TTobrinConfiguration& record) {
  return ConfigurationMessage(target, record).Text();
}

std::string PushbuttonsPreset(const std::string& target, int first, int last, int address) {
  if (first < 1 || last > kButtons || first > last) return {};
  // A released button (-1) calls FFFF.
  return TBusMessage(0x86, target, kNeuronIdDigits)
      .Byte("first button", first)
      .Byte("last button", last)
      .Address(KeyField(first).c_str(), address)
      .Text();
}

std::vector<TButtonRun> ButtonRuns(const TTobrinConfiguration& record) {
  std::vector<TButtonRun> runs;
  const auto key = [&](int button) { return record.AddressKey[static_cast<std::size_t>(button - 1)]; };
  for (int first = 1; first <= kButtons;) {
    // An empty button keeps the blank value; the buttons after it still go.
    if (key(first) == 0 && first > kSpecialButtons) {
      ++first;
      continue;
    }
    int last = first;
    // A released button (-1) stands alone: the next one is no address after it.
    while (last < kButtons && key(last) >= 0 && key(last + 1) == key(last) + 1) ++last;
    runs.push_back({first, last, key(first)});
    first = last + 1;
  }
  return runs;
}

void ParseDeviceReply(const std::string& message) {
  TMainInterface* main = MainInterface();
  if (!main || message.size() < 14 || !IsHexText(message, message.size())) return;
  int position = 1;
  const int code = main->ReadPacketByte(message, position);
  if (code < 128 || code > 250) return;
  TReceived& received = Received();
  // Every device sends its own identifier: only the controller asked is heard.
  if (!ComesFrom(message, received.Target)) return;
  position += 12;
  TTobrinConfiguration& record = received.Record;
  if (code == kDescriptionStatus && ExchangeState == 5 && message.size() >= kDescriptionDigits) {
    record.Description = ReadDescriptionText(message, position);
    ExchangeState = 6;
  } else if (code == kConfigurationStatus && ExchangeState == 7 && message.size() >= kConfigurationDigits) {
    record.Address = main->ReadPacketWord(message, position);
    for (int& line : record.Line) line = main->ReadPacketByte(message, position);
    record.GarvoFirst = main->ReadPacketWord(message, position);
    record.GarvoLast = main->ReadPacketWord(message, position);
    record.UserFirst = main->ReadPacketWord(message, position);
    record.UserLast = main->ReadPacketWord(message, position);
    for (int& special : record.SpecialCmd)
      special = static_cast<std::int8_t>(main->ReadPacketByte(message, position));
    record.DoorTmt = main->ReadPacketByte(message, position);
    const int flags = main->ReadPacketByte(message, position);
    for (int line = 0; line < 4; ++line) record.ModeDCon[line] = (flags & (1 << line)) != 0;
    record.PEType = (flags & 0x80) != 0;
    ExchangeState = 8;
  } else if (code == kPushbuttonsStatus && (ExchangeState == 8 || ExchangeState == 9) &&
             message.size() >= kPushbuttonsDigits) {
    // The runs follow the configuration status at once: they may come in
    // before the read has moved on to wait for them.
    const int first = main->ReadPacketByte(message, position);
    const int last = main->ReadPacketByte(message, position);
    const int address = main->ReadPacketWord(message, position);
    if (first >= 1 && last <= kButtons) {
      for (int button = first; button <= last; ++button) {
        record.AddressKey[static_cast<std::size_t>(button - 1)] = address + (button - first);
        received.Covered[static_cast<std::size_t>(button - 1)] = true;
      }
    }
    if (last == kButtons) received.TableEnded = true;
    if (received.TableEnded && ExchangeState == 9) ExchangeState = 10;
  }
}

bool ProgramDeviceConfiguration(const std::string& target, const TPlantLonValues& plant,
                                const TTobrinConfiguration& record) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  // Every message is built and checked before the first one goes out.
  const std::string configuration = ConfigurationPreset(target, record);
  const std::string blank = PushbuttonsPreset(target, 1, kButtons, kBlankAddress);
  std::vector<std::string> runs;
  // A message refused where it was built has told the installer why.
  bool fits =
      !configuration.empty() && !blank.empty() && CheckLonAddress(target, plant, record.Subnet, record.Node);
  for (const TButtonRun& run : ButtonRuns(record)) {
    if (!fits) break;
    runs.push_back(PushbuttonsPreset(target, run.First, run.Last, run.Address));
    fits = !runs.back().empty();
  }
  if (!fits) return false;
  int subnet = record.Subnet;
  int node = record.Node;
  try {
    if (!main->SetNodeAddress(target, plant.Domain, plant.DomainLength, plant.Group, subnet, node))
      return false;
    main->SendDescriptionPreset(target, record.Description);
    main->SendConnectionMessage(configuration);
    main->Delay(kConfigurationPauseTicks);
    main->SendConnectionMessage(blank);
    main->Delay(kBlankPauseTicks);
    const std::vector<TButtonRun> spans = ButtonRuns(record);
    for (std::size_t index = 0; index < runs.size(); ++index) {
      main->Delay(kRunPauseTicks);
      main->SendConnectionMessage(runs[index]);
      main->Delay(spans[index].Last - spans[index].First + 1);
    }
  } catch (...) {
    return false;
  }
  // Nothing acknowledges the presets: the controller is in step only when it
  // holds, read back, what they carried: its description, its configuration
  // and every button's word as it is, a blank value included (a read that
  // took blanks for 0 would accept a controller that never got the blank
  // preset).
  TTobrinConfiguration held;
  std::array<int, kButtons> words{};
  return ReadDeviceConfiguration(target, held, &words) &&
         NodeAddressHeldAsSent(target, subnet, node, held.Subnet, held.Node) &&
         DescriptionHeld(target, record.Description, held.Description) &&
         MessageHeldAsSent("configuration", ConfigurationMessage(target, record),
                           ConfigurationMessage(target, held)) &&
         ButtonsHeldAsSent(target, WordsProgrammed(record), words);
}

bool ReadDeviceConfiguration(const std::string& target, TTobrinConfiguration& out,
                             std::array<int, kButtons>* words) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected() || !IsNeuronIdentifier(target)) return false;
  TReceived& received = Received();
  TTobrinConfiguration& record = received.Record;
  try {
    if (!main->ReadNodeIdentity(target, record.Subnet, record.Node, record.ProgramId)) return false;
    ResetExchangeState();
    // Nothing of an earlier read is kept.
    record.AddressKey.fill(0);
    received.Covered.fill(false);
    received.TableEnded = false;
    received.Target = target;
    if (!RequestDescriptionAndConfiguration(target, ExchangeState, kAnswerWaitMs)) return false;
    record.PhysicalId = target;
    // The controller follows its configuration with the runs of its buttons.
    ExchangeState = received.TableEnded ? 10 : 9;
    if (!WaitForExchangeState(ExchangeState, 10, kButtonsWaitMs)) return false;
    for (const bool covered : received.Covered)
      if (!covered) return false;
    out = record;
    if (words) *words = record.AddressKey;
    out.AddressKey = KeysFromDevice(record.AddressKey);
    return true;
  } catch (...) {
    main->StopTimeout();
    return false;
  }
}

}  // namespace tobrin
