// A call module's band of the plant printout, and its system address brought
// up to date after the users' call addresses were renumbered.
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/callmodules_c/CallModuleFamily.h"
#include "plugins/frame/UserDevices.h"

namespace callmodules_c {

// evNodePrintDetail and evNodePrint: the indent from the node's depth, the
// description as title, the identifier ("--" for a virtual one) and, in the
// detailed form, the system address. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  auto* print = static_cast<TNodePrintRecord*>(record);
  if (!MainInterface() || !node || !print) return 0;
  std::string body = PrintIdentifierLine(node, *print);
  if (code == evNodePrintDetail) {
    const std::string address = TranslateText(kSystemAddressCaption);
    body += "\n\r" + address + ": " + OwnData(node, address);
  }
  if (print->Title) *print->Title = OwnData(node, kMetaDescription);
  if (print->Body) *print->Body = body;
  return 0;
}

// evRenumberingDone: the system address becomes the parent's call address
// (0 for a parent not numbered); the node is modified when its row changed.
// Without the row a message names the device. The record is not used.
// Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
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
  table.FieldByName(kFieldSystemAddress).SetAsInteger(CallAddressOf(main->GetParent(node)));
  table.Post();
  if (FieldTexts(table) != before) main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace callmodules_c
