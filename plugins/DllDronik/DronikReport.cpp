// The switchboard's band of the plant printout, and its follow-up of what
// happens elsewhere: a line of its block controller renumbered, a user of its
// list changed, the call addresses renumbered.
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllDronik/DronikSwitchboard.h"
#include "plugins/frame/BoundStatements.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DataSheetRows.h"
#include "plugins/frame/LineUseVariables.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RenumberedCalls.h"
#include "plugins/frame/TranslatedFormats.h"

namespace dronik {
namespace {

// Lines of a body are separated by line feed and carriage return, in this order.
constexpr char kLineBreak[] = "\n\r";

// One line of the detailed form after the LON line: its caption and, for a
// value shown as the data sheet shows it, its type text (English parts) and
// the value hidden.
struct TReportLine {
  const char* Caption;
  const char* Type;  // null: the value as GetData answers it
  const char* Hide;
};

constexpr TReportLine kDetailLines[] = {
    {kLineCaptions[0], nullptr, ""},
    {kLineCaptions[1], nullptr, ""},
    {kLineCaptions[2], nullptr, ""},
    {kLineCaptions[3], nullptr, ""},
    {kCallTimeCaption, nullptr, ""},
    {kPorterVideoCaption, "C?Garvo,Tobrin;Velmar,", "0"},
    {kAuxPorterCallCaption, "P:", ""},
    {kVideoActModeCaption, "P:", ""},
    {kCallTransferCaption, "C:Garvo,Dronik,", "0"},
};

// The type text of a report line: a pick list's labels, or a device choice
// by system address (with "None" for 0 for the camera).
std::string ReportType(const TReportLine& line) {
  const std::string type = line.Type;
  if (type == "P:")
    return SheetRowType(type +
                        (line.Caption == kAuxPorterCallCaption ? kAuxPorterCallList : kVideoActModeList));
  std::string text = type + TranslateText(kSystemAddressCaption);
  if (line.Caption == kPorterVideoCaption) text += ",0," + TranslateText("None");
  return text;
}

int MaxLengthOf(const TReportLine& line) { return line.Type && std::string(line.Type) == "P:" ? 3 : 5; }

constexpr const char* kControllerLineCaptions[4] = {"Torsk Audio/Video line 1", "Torsk Audio/Video line 2",
                                                    "Torsk Audio/Video line 3", "Torsk Audio/Video line 4"};

// A line of the switchboard's block controller changed: every line field
// that held the old number is cleared, and the switchboard is modified.
void FollowControllerLine(TTreeNode* node, const TNodeCustomizedRecord& change) {
  TMainInterface* main = MainInterface();
  TTreeNode* controller = BlockControllerOf(node);
  if (!controller || change.Target != controller || !change.Caption) return;
  bool lineCaption = false;
  for (const char* caption : kControllerLineCaptions)
    lineCaption = lineCaption || *change.Caption == TranslateText(caption);
  if (!lineCaption) return;
  const int oldNumber = change.OldValue ? DecimalOrZero(*change.OldValue) : 0;
  if (oldNumber != 0) {
    for (const char* field : kLineFields) {
      if (DecimalOrZero(main->GetRecord(node, field)) == oldNumber) main->SetRecord(node, field, "0");
    }
  }
  main->SetNodeState(node, nscModified);
}

// A user changed: the switchboard is modified when the user is in its list,
// with neither the link nor the user removed.
void FollowUserChange(TTreeNode* node, const TNodeCustomizedRecord& change) {
  if (!change.Class || *change.Class != kUserClass) return;
  TMainInterface* main = MainInterface();
  try {
    auto query = OpenBoundQuery(
        "SELECT L.DspNeuronId FROM ListaDispositivi L, Utenti U "
        "WHERE L.ImpCodice = :plant AND L.DspNeuronId = :device AND L.DspNeuronIdList = :user "
        "AND U.DspNeuronId = L.DspNeuronIdList "
        "AND COALESCE(U.DspStato, '') <> 'C' AND COALESCE(L.DspStato, '') <> 'C'",
        {{"plant", main->GetPlantCode()},
         {"device", PhysicalIdOf(node)},
         {"user", PhysicalIdOf(change.Target)}});
    const bool listed = !query->IsEmpty();
    query->Close();
    if (listed) main->SetNodeState(node, nscModified);
  } catch (const EDatabaseError& error) {
    DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
  }
}

}  // namespace

// evNodePrintDetail and evNodePrint: the indent from the node's depth, the
// title, and the body of the summary or the detailed form. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  auto* print = static_cast<TNodePrintRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !print) return 0;
  if (print->Indent) *print->Indent = node->Level() * 8 + 10;
  std::string physicalId = OwnData(node, kMetaPhysicalId);
  if (physicalId.find('$') != std::string::npos) physicalId = "--";
  std::string body = TranslateText("S/N or Id code") + ": " + physicalId;
  if (code == evNodePrintDetail) {
    body += kLineBreak + TranslateText("LON Subnet") + ": " + OwnData(node, kMetaSubnet) + " " +
            TranslateText("LON Node") + ": " + OwnData(node, kMetaNode);
    for (const TReportLine& line : kDetailLines) {
      const std::string caption = TranslateText(line.Caption);
      const std::string value = line.Type ? main->FormatParameterValue(node, caption, ReportType(line),
                                                                       MaxLengthOf(line), line.Hide)
                                          : OwnData(node, caption);
      body += kLineBreak + caption + ": " + value;
    }
  }
  if (print->Title) *print->Title = OwnData(node, kMetaDescription);
  if (print->Body) *print->Body = body;
  return 0;
}

// evNodeCustomized (a broadcast): follows the switchboard's block
// controller's lines and the users of its list. Always answers 0, so that
// every node hears of the change.
int OnNodeCustomized(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* change = static_cast<const TNodeCustomizedRecord*>(record);
  if (!node || !change || !MainInterface()) return 0;
  FollowControllerLine(node, *change);
  FollowUserChange(node, *change);
  return 0;
}

// evRenumberingDone: with a non-empty map, a first line still at its
// default becomes 1, the video activation goes by handset once the plant
// holds more than one switchboard, and the call-transfer target and the
// porter video camera follow their new addresses (-1 when released). The
// switchboard is modified. A message without its row. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !done || !done->Map || done->Map->empty()) return 0;
  TDeviceRow row(node);
  if (!row.Found()) {
    ShowPlainMessage(
        FormatTextAndNumber("Cannot find device '%s' on plant %d", PhysicalIdOf(node), main->GetPlantCode()));
    return 0;
  }
  TTable& table = *row.Table();
  table.Edit();
  auto number = [&](const char* field) { return DecimalOrZero(table.FieldByName(field).AsString()); };
  if (number(kLineFields[0]) <= 1 && number(kLineFields[1]) == 0 && number(kLineFields[2]) == 0 &&
      number(kLineFields[3]) == 0)
    table.FieldByName(kLineFields[0]).SetAsInteger(1);
  if (SwitchboardCount() > 1) table.FieldByName(kFieldVideoActMode).SetAsBoolean(false);
  for (const char* field : {kFieldCallTransfer, kFieldPorterVideo})
    FollowAddressField(table, field, *done->Map);
  table.Post();
  main->SetNodeState(node, nscModified);
  return 0;
}

}  // namespace dronik
