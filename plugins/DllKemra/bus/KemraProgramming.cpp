// Programming an interface from its row, key by key, and clearing an
// interface known only by its identifier.
#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/TextFunctions.h"
#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllKemra/KemraInterface.h"
#include "plugins/DllKemra/bus/KemraConfiguration.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/UserDevices.h"

namespace kemra {
namespace {

constexpr int kPresetCode = 0xAE;
// A key without user and an AUX button: every bit of their field set.
constexpr int kNone = -1;
// The spacing of consecutive key messages.
constexpr int kKeySpacingMs = 300;
// After the closing message the interface stores the run: nothing goes to it
// (nor is its controller's table read) before this pause has passed.
constexpr int kClosingPauseMs = 2500;
// The runs one programming tries before it gives up: the first may meet the
// interface with a run left open, and each later one follows what the
// controller's table showed of the one before.
constexpr int kRuns = 4;
// The records of a controller's table read at most while looking for the
// interface's keys: a table that does not end is not read for ever.
constexpr int kMostTableRecords = 4096;
// The reads of a controller's table one look at the interface's keys takes
// at most, looking for two in a row that agree.
constexpr int kMostTableReads = 4;
// Where a key record's address word and value byte stand in the record's
// text, after its Zq identifier.
constexpr std::size_t kAddressDigit = 8;
constexpr std::size_t kValueDigit = 12;
constexpr std::size_t kKeyRecordDigits = 14;

bool CarriesSomething(const TKemraConfiguration& record, int key) {
  return record.KeyAddress[key - 1] != 0 || (key <= kButtonCount && record.Intercom[key - 1] != 0);
}

// The last key that carries something; 0 for none.
int LastCarryingKey(const TKemraConfiguration& record) {
  int last = 0;
  for (int key = 1; key <= kKeyCount; ++key)
    if (CarriesSomething(record, key)) last = key;
  return last;
}

// Whether key `key` gets its message: one of the push-button keys that
// carries something, or any key after them up to the last that does. Keys
// go out in key order and the message does not name its key, so an empty
// key after the push buttons goes out as none: every key that holds a call
// is programmed at its place, whatever the keys before it hold.
bool Sends(const TKemraConfiguration& record, int key, int last) {
  return key <= kButtonCount ? CarriesSomething(record, key) : key <= last;
}

// The keys a run sends, in order.
std::vector<int> KeysToSend(const TKemraConfiguration& record) {
  std::vector<int> keys;
  const int last = LastCarryingKey(record);
  for (int key = 1; key <= kKeyCount; ++key)
    if (Sends(record, key, last)) keys.push_back(key);
  return keys;
}

// One key as the interface keeps it: the address word and the value byte of
// its message.
struct THeldKey {
  int Address = 0;
  int Value = 0;
  bool operator==(const THeldKey&) const = default;
};
using THeldKeys = std::vector<THeldKey>;

// The value of hexadecimal `digits`; -1 for a text that is not one.
int HexValue(const std::string& digits) { return IsHexText(digits) ? HexTextToInt(digits) : -1; }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The message `message` as the interface keeps it.
THeldKey HeldKeyOf(const std::string& physicalId, const std::string& message) {
  const std::size_t at = 2 + physicalId.size();
  return {HexValue(message.substr(at, 4)), HexValue(message.substr(at + 4, 2))};
}

// The keys the interface `physicalId` holds, as one read of the table of Zq
// devices of the block controller `controller` gives them: the interface's
// records in table order, up to the one that carries neither address nor
// value, which ends them. None when the table did not come so far: a request
// left unanswered, the table's end before the interface's last record, a
// record cut short.
std::optional<THeldKeys> ReadHeldKeysOnce(TMainInterface& main, const std::string& controller,
                                          const std::string& physicalId) {
  const std::string id = Upper(physicalId.substr(0, kZqIdDigits));
  std::string reply;
  main.ResetRequestStates();
  bool more = main.ReadMemoryBackup(controller, reply);
  THeldKeys keys;
  for (int records = 0; more && records < kMostTableRecords; ++records) {
    if (Upper(reply.substr(0, kZqIdDigits)) == id) {
      if (reply.size() < kKeyRecordDigits) return std::nullopt;
      const THeldKey key{HexValue(reply.substr(kAddressDigit, 4)), HexValue(reply.substr(kValueDigit, 2))};
      if (key.Address < 0 || key.Value < 0) return std::nullopt;
      if (key == THeldKey{}) return keys;
      keys.push_back(key);
    }
    main.ResetRequestStates();
    more = main.ReadMemoryDataAck(controller, reply);
  }
  return std::nullopt;
}

// The keys the interface `physicalId` holds, as two reads of its
// controller's table in a row give them alike (ReadHeldKeysOnce). A table
// record names neither its device's controller nor its place in the table,
// so no record can tell which request it answers: one repeated late, an
// earlier one coming first or instead, another device's status taken for a
// record each show in one read and not in the next. None when no two reads
// in a row agreed within kMostTableReads.
std::optional<THeldKeys> ReadHeldKeys(TMainInterface& main, const std::string& controller,
                                      const std::string& physicalId) {
  std::optional<THeldKeys> previous = ReadHeldKeysOnce(main, controller, physicalId);
  for (int read = 1; read < kMostTableReads; ++read) {
    std::optional<THeldKeys> keys = ReadHeldKeysOnce(main, controller, physicalId);
    if (keys && previous && *keys == *previous) return keys;
    previous = std::move(keys);
  }
  return std::nullopt;
}

// The block controller whose table keeps the keys of the interface `node`:
// its nearest block controller above it, when that one has a real
// identifier; empty otherwise.
std::string ControllerOf(TMainInterface& main, TTreeNode* node) {
  TTreeNode* controller = node ? main.FindAncestorByClass(node, "Garvo") : nullptr;
  TTreeNodeDeviceData* data = controller ? NodeData(controller) : nullptr;
  if (!data || !IsBusIdentifier(data->PhysicalId)) return {};
  return data->PhysicalId;
}

// Sends `message` and waits for its acknowledgement.
bool SendAcknowledged(TMainInterface& main, const std::string& message) {
  return main.SendMessageAndWait(message, 0);
}

// One run of the sequence: the opening message unless the interface holds a
// run open already, the keys 300 ms apart, and the closing message. A run
// whose opening went unanswered ends there (whether the interface took it,
// only the controller's table can tell); a key left unanswered ends the keys,
// and the closing still goes, so that the run the opening began ends. The
// answers confirm nothing of the interface's state: the opening and the
// closing are the same message, and an interface takes an opening for a
// closing while a run stands open. True when every message was acknowledged.
bool SendRun(TMainInterface& main, const std::string& physicalId, const TKemraConfiguration& record,
             const std::vector<int>& keys, bool open) {
  if (!open && !SendAcknowledged(main, BoundaryMessage(physicalId))) return false;
  bool acknowledged = true;
  for (std::size_t i = 0; i < keys.size() && acknowledged; ++i) {
    // Consecutive key messages stand 300 ms apart; a key that sends nothing
    // waits for nothing.
    if (i > 0) Gui().Sleep(GuiThreadServices::Millis(kKeySpacingMs));
    acknowledged = SendAcknowledged(main, KeyMessage(physicalId, record, keys[i]));
  }
  return main.SendMessageAndWait(BoundaryMessage(physicalId), kClosingPauseMs) && acknowledged;
}

// The keys `keys` of `record` as the interface keeps them once a run took.
THeldKeys KeysHeldAfter(const std::string& physicalId, const TKemraConfiguration& record,
                        const std::vector<int>& keys) {
  THeldKeys held;
  for (int key : keys) held.push_back(HeldKeyOf(physicalId, KeyMessage(physicalId, record, key)));
  return held;
}

// Runs of `keys` of `record` until the controller's table shows them,
// starting from `held`, which differs from them; `held` follows the table.
// Each run is judged by what the table shows after it, never by the answers
// counted. A table that changed to exactly the keys sent was changed by the
// run's last message, a closing, which then left no run open. A table that
// did not change shows that no closing took: the interface holds a run open
// (its opening was taken for a closing, or a closing was lost), so the next
// run sends no opening. A table that changed to other keys shows that a
// closing took: the next run opens.
bool RunsUntilHeld(TMainInterface& main, const std::string& controller, const std::string& physicalId,
                   const TKemraConfiguration& record, const std::vector<int>& keys,
                   std::optional<THeldKeys>& held) {
  const THeldKeys wanted = KeysHeldAfter(physicalId, record, keys);
  bool open = false;
  for (int run = 0; held && run < kRuns; ++run) {
    SendRun(main, physicalId, record, keys, open);
    std::optional<THeldKeys> after = ReadHeldKeys(main, controller, physicalId);
    const bool took = after && *after == wanted;
    open = after && *after == *held;
    held = std::move(after);
    if (took) return true;
  }
  return false;
}

// A key as the installer reads it: its call address and its button's
// intercom, as the interface keeps them.
std::string KeyText(const THeldKey& key) {
  return std::to_string(key.Address) + ", " + std::to_string(key.Value);
}

// Tells the installer the first key that the table `held` shows otherwise
// than `wanted`, the keys `keys` sent; records after the keys sent are named
// by their place in the table.
void ReportKeysHeld(TMainInterface& main, const std::string& physicalId, const std::vector<int>& keys, const THeldKeys& wanted,
                    const THeldKeys& held) {
  const std::string none = TranslateText("none");
  for (std::size_t i = 0; i < wanted.size() || i < held.size(); ++i) {
    const std::string sent = i < wanted.size() ? KeyText(wanted[i]) : none;
    const std::string read = i < held.size() ? KeyText(held[i]) : none;
    if (i < keys.size() ? !HeldAsSent(physicalId, "key", keys[i], sent, read)
                        : !HeldAsSent(physicalId, "key record", static_cast<int>(i) + 1, sent, read))
      return;
  }
  main.ReportRefusal(
      DeviceNamed(physicalId) + ": " +
      TranslateText("the keys read back from its block controller did not change with any run sent"));
}

// The interface's keys written and confirmed by its controller's table
// (RunsUntilHeld). An interface that holds the keys already cannot show a
// run taking them, nor whether a run stands open that holds them (its
// opening would be taken for that run's closing, its closing for an
// opening): a run without keys goes first, which changes its table. Then no
// run stands open that holds the keys, and only the closing of a run that
// sent them can bring them into the table. An interface to be cleared that
// holds no key already gets an opening and a closing only, taken when both
// were acknowledged and the table still shows no key (a run that changed
// its table would leave a key in it).
bool ProgramConfirmed(TMainInterface& main, const std::string& controller, const std::string& physicalId,
                      const TKemraConfiguration& record) {
  const std::vector<int> keys = KeysToSend(record);
  const THeldKeys wanted = KeysHeldAfter(physicalId, record, keys);
  std::optional<THeldKeys> held = ReadHeldKeys(main, controller, physicalId);
  if (held && *held == wanted && wanted.empty()) {
    const bool acknowledged = SendRun(main, physicalId, record, keys, false);
    held = ReadHeldKeys(main, controller, physicalId);
    if (acknowledged && held && held->empty()) return true;
  } else if (held && *held == wanted) {
    RunsUntilHeld(main, controller, physicalId, record, {}, held);
  }
  if (held && *held != wanted && RunsUntilHeld(main, controller, physicalId, record, keys, held)) return true;
  if (held)
    ReportKeysHeld(main, physicalId, keys, wanted, *held);
  else
    main.ReportRefusal(DeviceNamed(physicalId) + ": " +
                       TranslateText("its keys could not be read back from its block controller"));
  return false;
}

// The row's keys and push buttons into `record`; false, with the error on
// the debugger output, when the row cannot be read.
bool ReadConfiguration(TTable& table, TKemraConfiguration& record) {
  try {
    record.PhysicalId = table.FieldByName(kFieldPhysicalId).AsString();
    for (int key = 1; key <= kKeyCount; ++key)
      record.KeyAddress[key - 1] = table.FieldByName(KeyField(key)).AsInteger();
    for (int button = 1; button <= kButtonCount; ++button)
      record.Intercom[button - 1] = table.FieldByName(ButtonField(button)).AsInteger();
    return true;
  } catch (const std::exception& error) {
    DebugOutput((std::string(kModelWord) + ": " + error.what()).c_str());
    return false;
  }
}

}  // namespace

std::string BoundaryMessage(const std::string& physicalId) {
  return TBusMessage(kPresetCode, physicalId).LowBits(0, 4).LowBits(0, 2).Text();
}

std::string KeyMessage(const std::string& physicalId, const TKemraConfiguration& record, int key) {
  const int address = record.KeyAddress[key - 1];
  const int intercom = key <= kButtonCount ? record.Intercom[key - 1] : 0;
  return TBusMessage(kPresetCode, physicalId)
      .LowBits(address == 0 ? kNone : address, 4)
      .LowBits(intercom == 0 ? kNone : intercom, 2)
      .Text();
}

bool SendConfigurationPreset(TTreeNode* node, const std::string& physicalId, const TKemraConfiguration& record) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  // A message refused where it was built leaves nothing to send.
  if (BoundaryMessage(physicalId).empty()) return false;
  const std::string controller = ControllerOf(*main, node);
  if (controller.empty()) {
    main->ReportRefusal(DeviceNamed(physicalId) + ": " +
                        TranslateText("its keys cannot be read back: its block controller has no identifier"));
    return false;
  }
  try {
    return ProgramConfirmed(*main, controller, physicalId, record);
  } catch (const std::exception& error) {
    DebugOutput((std::string(kModelWord) + ": " + error.what()).c_str());
    return false;
  }
}

// evProgramDevice: sends the node's row to the interface; the node is in
// step when the interface's controller shows the keys sent. Where it starts
// is the frame's ProgrammingStart: a node that needs nothing (not connected,
// empty tree, state "X", "V" or "#") answers true with nothing done. Answers
// the outcome.
int OnProgramDevice(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  const TProgramStart start = ProgrammingStart(node);
  if (start != TProgramStart::Go) return AnswerOf(start);
  TMainInterface* main = MainInterface();
  bool result = false;
  {
    TDeviceRow row(node);
    if (row.Found()) {
      main->ShowSynchronizing(node);
      TKemraConfiguration record;
      if (ReadConfiguration(*row.Table(), record))
        result = SendConfigurationPreset(node, NodeData(node)->PhysicalId, record);
    }
  }
  if (result) main->SetNodeState(node, nscProgrammed);
  AppendOutcome(result);
  return result ? 1 : 0;
}

// evSetFactoryDefault, record TSetFactoryDefaultRecord: clears every key and
// button of the interface of the record's identifier; nothing goes into the
// database. The interface's node in the tree names the controller that
// confirms it. False, with no message, while not connected or for a virtual
// identifier.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return ResetToFactory(record, "Syncronizing Kemra %s", [](const std::string& physicalId) {
    TKemraConfiguration cleared;
    cleared.PhysicalId = physicalId;
    TMainInterface* main = MainInterface();
    TTreeNode* node = main ? main->FindNodeByPhysicalId(nullptr, 2147483647, physicalId) : nullptr;
    return SendConfigurationPreset(node, physicalId, cleared);
  });
}

}  // namespace kemra
