// Programming an interface from its row, key by key, and clearing an
// interface known only by its identifier.
#include <algorithm>
#include <exception>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllKemra/KemraInterface.h"
#include "plugins/DllKemra/bus/KemraConfiguration.h"
#include "plugins/frame/BusRules.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/UserDevices.h"

namespace kemra {
namespace {

constexpr int kPresetCode = 0xAE;
// A key without user and an AUX button: every bit of their field set.
constexpr int kNone = -1;
// The spacing of consecutive key messages.
constexpr int kKeySpacingMs = 300;
// The pause after the closing message.
constexpr int kClosingPauseMs = 2500;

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

bool SendConfigurationPreset(const std::string& physicalId, const TKemraConfiguration& record) {
  TMainInterface* main = MainInterface();
  if (!main || !main->IsConnected()) return false;
  // A message refused where it was built leaves nothing to send.
  if (BoundaryMessage(physicalId).empty()) return false;
  // The opening and the closing message are the same: an interface whose
  // run was cut off after the opening went out may hold it open (it took the
  // opening, only its answer went astray), and would take the next run's
  // opening for the closing. Such a run is closed before anything else goes.
  const auto cutOff = [&] {
    main->SendMessageNoWait(BoundaryMessage(physicalId));
    return false;
  };
  try {
    if (!main->SendMessageAndWait(BoundaryMessage(physicalId), 0)) return cutOff();
    const int last = LastCarryingKey(record);
    for (int key = 1; key <= std::max(last, kButtonCount - 1); ++key) {
      if (Sends(record, key, last) && !main->SendMessageAndWait(KeyMessage(physicalId, record, key), 0))
        return cutOff();
      if (key == kKeyCount || (key >= kButtonCount && key >= last)) break;
      // The host's one bus time-out stays free for the replies.
      Gui().Sleep(GuiThreadServices::Millis(kKeySpacingMs));
    }
    // The closing message ends the run the interface keeps: only its
    // acknowledgement tells that the interface holds the new keys.
    return main->SendMessageAndWait(BoundaryMessage(physicalId), kClosingPauseMs);
  } catch (const std::exception& error) {
    DebugOutput((std::string(kModelWord) + ": " + error.what()).c_str());
    return false;
  }
}

// evProgramDevice: sends the node's row to the interface; the node is in
// step when every message was acknowledged. Where it starts is the frame's
// ProgrammingStart: a node that needs nothing (not connected, empty tree,
// state "X", "V" or "#") answers true with nothing done. Answers the outcome.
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
        result = SendConfigurationPreset(NodeData(node)->PhysicalId, record);
    }
  }
  if (result) main->SetNodeState(node, nscProgrammed);
  AppendOutcome(result);
  return result ? 1 : 0;
}

// evSetFactoryDefault, record TSetFactoryDefaultRecord: clears every key and
// button of the interface of the record's identifier; nothing goes into the
// database. False, with no message, while not connected or for a virtual
// identifier.
int OnSetFactoryDefault(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  return ResetToFactory(record, "Syncronizing Kemra %s", [](const std::string& physicalId) {
    TKemraConfiguration cleared;
    cleared.PhysicalId = physicalId;
    return SendConfigurationPreset(physicalId, cleared);
  });
}

}  // namespace kemra
