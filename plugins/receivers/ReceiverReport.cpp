// A receiver's band of the plant printout, and the call addresses of its row
// brought up to date after the users' call addresses were renumbered.
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/RenumberedCalls.h"
#include "plugins/frame/UserDevices.h"
#include "plugins/receivers/ReceiverFamily.h"

namespace receivers {
namespace {

// Lines of a body are separated by line feed and carriage return, in this order.
constexpr char kLineBreak[] = "\n\r";

// One line of the detailed form: its caption, its definition (English; a
// "P:" list translated after the prefix) and the text that prints as nothing.
struct TReportLine {
  const char* Caption;
  const char* Definition;
  const char* Hide;
};

constexpr TReportLine kDetailLines[] = {
    {kExternalCallCaption, "P:No call=0,Call=1", ""},
    {kIntercomCaption, "P:None=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9,10=10", ""},
    {kCall2Caption, kUserChoice, "0"},
    {kCall3Caption, kUserChoice, "0"},
    {kCallProgressCaption, kUserOrSwitchboardChoice, "0"},
};

std::string Definition(const char* definition) {
  const std::string text = definition;
  return text.rfind("P:", 0) == 0 ? "P:" + TranslateText(text.substr(2)) : text;
}

}  // namespace

// evNodePrintDetail and evNodePrint: the indent from the node's depth, the
// description as title, the identifier ("--" for a virtual one) and, in the
// detailed form, the system address and five settings. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  auto* print = static_cast<TNodePrintRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !print) return 0;
  std::string body = PrintIdentifierLine(node, *print);
  if (code == evNodePrintDetail) {
    const std::string address = TranslateText(kSystemAddressCaption);
    body += kLineBreak + address + ": " + OwnData(node, address);
    for (const TReportLine& line : kDetailLines) {
      const std::string caption = TranslateText(line.Caption);
      body += kLineBreak + caption + ": " +
              main->FormatParameterValue(node, caption, Definition(line.Definition), 0, line.Hide);
    }
  }
  if (print->Title) *print->Title = OwnData(node, kMetaDescription);
  if (print->Body) *print->Body = body;
  return 0;
}

// evRenumberingDone: the system address follows the owning user's new call
// address (0 for a user not numbered; a receiver without external call keeps
// it off), the other calls follow the map, a released address becoming -1.
// The node is modified when its row changed. Without the row, a message.
// Answers 0.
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
  if (table.FieldByName(kFieldSystemAddress).AsInteger() >= 0)
    table.FieldByName(kFieldSystemAddress).SetAsInteger(CallAddressOf(OwnerUserOf(node)));
  if (done && done->Map) {
    for (const char* field : {kFieldCall2, kFieldCall3, kFieldCallProgress})
      FollowAddressField(table, field, *done->Map);
  }
  table.Post();
  if (FieldTexts(table) != before) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace receivers
