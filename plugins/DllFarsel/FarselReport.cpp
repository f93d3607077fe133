// The module's band of the plant printout, and its stored addresses brought
// up to date after the plant's call addresses were renumbered.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllFarsel/FarselModule.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RenumberedCalls.h"

namespace farsel {
namespace {

// One line of the detailed band shown through the data sheet's formatter:
// its caption, its type text (a "P:" list is translated) and the integer
// the formatter is handed.
struct TFormattedLine {
  const char* Caption;
  const char* List;    // a pick list; null for a choice
  const char* Choice;  // the choice type text when not a pick list
  int Kind;
};

std::vector<TFormattedLine> FormattedLines() {
  std::vector<TFormattedLine> lines;
  for (const TRelay& r : kRelays) lines.push_back({r.TimeCaption, kTimingList, nullptr, 3});
  for (const TRelay& r : kRelays) lines.push_back({r.AuxCaption, kCommandList, nullptr, 3});
  for (const TRelay& r : kRelays) lines.push_back({r.LockCaption, nullptr, kLockChoice, 5});
  for (const TRelay& r : kRelays) {
    lines.push_back({r.FirstCaption, nullptr, kRangeChoice, 5});
    lines.push_back({r.LastCaption, nullptr, kRangeChoice, 5});
  }
  for (const TRelay& r : kRelays) lines.push_back({r.EntryCaption, kEntryList, nullptr, 1});
  return lines;
}

}  // namespace

// evNodePrintDetail and evNodePrint: the indent from the node's depth, the
// title, and the body of the summary or the detailed form. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  auto* print = static_cast<TNodePrintRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !print) return 0;
  std::string body = BeginPrintBand(node, code, *print);
  if (code == evNodePrintDetail) {
    const std::string systemAddress = TranslateText("System Address");
    body += PrintLine(systemAddress, OwnData(node, systemAddress));
    for (const TFormattedLine& line : FormattedLines()) {
      const std::string caption = TranslateText(line.Caption);
      const std::string type = line.List ? "P:" + TranslateText(line.List) : std::string(line.Choice);
      body += PrintLine(caption, main->FormatParameterValue(node, caption, type, line.Kind, ""));
    }
  }
  if (print->Body) *print->Body = body;
  return 0;
}

// evRenumberingDone: with a non-empty map, relay 1's door lock becomes the
// first panel of the module's entrance (its main entrance, else its block
// controller, else the plant), relays 2 and 3 follow the map (a released
// address becomes -1), and the three aux ranges span the
// users of the entrance; the module is modified when its row changed.
// Without the module's row, a message. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  return RenumberRow(node, record, [&](TTable& table) {
    TMainInterface* main = MainInterface();
    const std::string panels = std::string(kDoorPanelClass) + ";" + kButtonPanelClass;
    TTreeNode* entrance = main->FindAncestorByClass(node, kMainEntranceClass);
    TTreeNode* scope = entrance ? entrance : main->FindAncestorByClass(node, kBlockControllerClass);
    const TIntPair lock = main->GetClassAddressRange(scope, panels);
    table.FieldByName(kRelays[0].LockField).SetAsInteger(lock.Second > 0 ? lock.First : 0);

    // A released address becomes -1: the lock's panel was deleted.
    for (int relay = 1; relay < 3; ++relay) FollowAddressField(table, kRelays[relay].LockField, *done->Map);

    TTreeNode* users = entrance ? main->GetRootNode() : main->GetParent(main->GetParent(node));
    const TIntPair range = main->GetClassAddressRange(users, kUserClass);
    for (const TRelay& r : kRelays) WriteAddressRange(table, r.FirstField, r.LastField, range);
  });
}

}  // namespace farsel
