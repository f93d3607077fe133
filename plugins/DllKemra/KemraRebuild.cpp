// The keys and push buttons that follow the tree: the buttons rebuilt when a
// receiver below the interface changes its intercom call; after a
// renumbering the keys follow their users and the buttons are rebuilt from
// the receivers below.
#include <climits>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllKemra/KemraInterface.h"
#include "plugins/frame/RenumberedCalls.h"
#include "plugins/frame/UserDevices.h"

namespace kemra {
namespace {

// The nodes below `node` whose class is in `classList`, in tree order.
std::vector<TTreeNode*> NodesBelow(TTreeNode* node, const std::string& classList) {
  TMainInterface* main = MainInterface();
  std::vector<TTreeNode*> found;
  for (TTreeNode* each = main->FindNodeByClassList(node, INT_MAX, classList); each;
       each = main->FindNextNodeByClassList(node, each, INT_MAX, classList))
    found.push_back(each);
  return found;
}

// A receiver's intercom call number; 0 when it is no number.
int IntercomOf(TTreeNode* receiver) {
  return DecimalOrZero(MainInterface()->GetData(receiver, TranslateText(kIntercomCaption)));
}

}  // namespace

// evNodeCustomized (a broadcast), record TNodeCustomizedRecord: when the
// node that changed is a compatible receiver below this interface, the push
// buttons are cleared and each receiver's intercom call marks the button of
// its number (a number outside 1 to 10 marks none); the interface is
// modified. Nothing without the row. Answers 0, so that every node hears of
// the change.
int OnNodeCustomized(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* change = static_cast<const TNodeCustomizedRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !change || !change->Class || !change->Target) return 0;
  if (!IsCompatibleReceiver(*change->Class) || !main->IsAncestor(node, change->Target)) return 0;
  TDeviceRow row(node);
  if (!row.Found()) return 0;
  TTable& table = *row.Table();
  table.Edit();
  for (int button = 1; button <= kButtonCount; ++button)
    table.FieldByName(ButtonField(button)).SetAsInteger(0);
  for (TTreeNode* receiver : NodesBelow(node, kCompatibleReceivers)) {
    const int number = IntercomOf(receiver);
    if (number >= 1 && number <= kButtonCount) table.FieldByName(ButtonField(number)).SetAsInteger(number);
  }
  table.Post();
  main->SetNodeState(node, nscModified);
  return 0;
}

// evRenumberingDone: a receiver side's one key takes its user's call
// address. A unit's keys follow the map (FollowCallKeys), so that each key
// goes on calling the user it was given, -1 once that user was deleted; a
// key that calls none of the users below the unit holds 0, and the users
// below it that no key calls take the free keys in tree order. The push
// buttons take the intercom calls of the first ten compatible receivers
// below it in tree order. The interface is modified when its row changed.
// Without the row, a message. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node) return 0;
  TDeviceRow row(node);
  if (!row.Found()) {
    ShowCannotFindDevice(node);
    return 0;
  }
  TTable& table = *row.Table();
  table.Edit();
  const std::vector<std::string> before = FieldTexts(table);
  std::vector<int> keys(kKeyCount, 0);
  if (IsReceiverSide(node)) {
    keys[0] = DecimalOrZero(main->GetData(main->GetParent(node), kMetaAddressVyr));
  } else {
    for (int key = 1; key <= kKeyCount; ++key) keys[key - 1] = table.FieldByName(KeyField(key)).AsInteger();
    std::vector<int> users;
    for (TTreeNode* user : NodesBelow(node, kUserClassId))
      users.push_back(DecimalOrZero(main->GetData(user, kMetaAddressVyr)));
    const TRenumberingMap none;
    FollowCallKeys(keys, done && done->Map ? *done->Map : none, users, 0, TOtherCalls::Clear);
  }
  for (int key = 1; key <= kKeyCount; ++key) table.FieldByName(KeyField(key)).SetAsInteger(keys[key - 1]);
  const std::vector<TTreeNode*> receivers = NodesBelow(node, kCompatibleReceivers);
  for (int button = 1; button <= kButtonCount; ++button) {
    const int value =
        static_cast<std::size_t>(button) <= receivers.size() ? IntercomOf(receivers[button - 1]) : 0;
    table.FieldByName(ButtonField(button)).SetAsInteger(value);
  }
  table.Post();
  if (FieldTexts(table) != before) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace kemra
