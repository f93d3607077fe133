// The switchboard's variables: its "$$" answers, the data-sheet captions
// bound to the fields of its Dronik row (compared in the current language),
// the line-use rows, and the change of its physical identifier with the
// user links that name it.
#include <string>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllDronik/DronikSwitchboard.h"
#include "plugins/DllDronik/bus/DronikBus.h"
#include "plugins/frame/BoundStatements.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/LineUseVariables.h"
#include "plugins/frame/PluginFrame.h"

namespace dronik {
namespace {

// The pair comes from the node's record in memory, not from the Dronik row; without a record the
// answer is empty.
std::string AnswerOwnAddresses(const TVariableCall& call) {
  if (!call.Data) return {};
  return MainInterface()->MakePair(call.Data->Address, call.Data->AddressLoaded);
}

// The four line fields as stored, joined with ",".
std::string AnswerLines(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  std::string joined;
  for (int line = 0; line < 4; ++line) {
    // The separator goes in before the node is tested, so the answer has four positions even
    // without a node: ",,," then, and "1,0,0,0" for a switchboard that uses only its first line.
    if (line > 0) joined += ",";
    if (call.Node) joined += main->GetRecord(call.Node, kLineFields[line]);
  }
  return joined;
}

// CfgAddr is the one field named, as a switchboard holds a single address; the remaining field
// arguments stay empty.
std::string AnswerActiveAddresses(const TVariableCall& call) {
  if (!call.Node) return {};
  return MainInterface()->JoinRecordFields(call.Node, "0", kFieldAddress, "", "", "");
}

std::string AnswerDeviceAddress(const TVariableCall& call) { return ReadDeviceAddress(call.Node, call.Data); }

// Match keeps its default here, unlike the caption rows, and no setter is given. The text is the
// constant that a getter such as AnswerText works from, for example "1" for the required
// addresses.
constexpr TVariableRow Meta(const char* name, TVariableGetter get, const char* text = nullptr) {
  return {.Name = name, .Get = get, .Text = text};
}

// Reading and writing share one field, so what the data sheet shows under a caption is saved to
// the same place: "Call time (s)" reads and writes CfgCallTmt.
constexpr TVariableRow Bound(const char* caption, const char* field) {
  return {
      .Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = WriteField, .Field = field};
}

// The order matters, since the frame tests the rows from first to last. A caption that
// BuildDataSheet puts on the sheet needs a matching row here, or GetData and SetData have nothing
// to bind it to. The system address has a getter but no setter, in line with its shown-only row on
// the sheet. The line-use rows, whose captions carry a line number, are covered by the single
// kLineUseRow at the end.
const TVariableRow kVariables[] = {
    Meta(kMetaPhysicalId, AnswerPhysicalId),
    Meta(kMetaIsPhysical, AnswerText, kMetaTrue),
    Meta(kMetaState, AnswerState),
    Meta(kMetaClassId, AnswerClassId),
    Meta(kMetaDescription, AnswerDescription),
    Meta(kMetaNetworkType, AnswerText, kNetworkTypeLon),
    Meta(kMetaIsSequenced, AnswerText, kMetaTrue),
    Meta(kMetaIsMultipable, AnswerText, kMetaTrue),
    Meta(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many porters ?"),
    Meta(kMetaAskSubnode, AnswerText, ""),
    Meta(kMetaSubnodePrompt, AnswerText, ""),
    Meta(kMetaInsertWizard, AnswerText, ""),
    Meta(kMetaRequiredAddresses, AnswerText, "1"),
    Meta(kMetaOwnAddresses, AnswerOwnAddresses),
    Meta(kMetaAddressVyr, AnswerAddress),
    Meta(kMetaSubnet, AnswerSubnet),
    Meta(kMetaNode, AnswerNode),
    Meta(kMetaAVLines, AnswerLines),
    Meta(kMetaActiveAddressVyrList, AnswerActiveAddresses),
    Meta(kMetaDeviceAddressVyr, AnswerDeviceAddress),
    {.Name = kMetaSW, .Get = FieldValue, .Set = WriteField, .Field = kFieldSoftware},
    {.Match = TNameMatch::Caption, .Name = kSystemAddressCaption, .Get = AnswerAddress},
    Bound(kLineCaptions[0], kLineFields[0]),
    Bound(kLineCaptions[1], kLineFields[1]),
    Bound(kLineCaptions[2], kLineFields[2]),
    Bound(kLineCaptions[3], kLineFields[3]),
    Bound(kCallTimeCaption, kFieldCallTime),
    Bound(kPorterVideoCaption, kFieldPorterVideo),
    Bound(kAuxPorterCallCaption, kFieldAuxPorterCall),
    Bound(kVideoActModeCaption, kFieldVideoActMode),
    Bound(kCallTransferCaption, kFieldCallTransfer),
    Bound(kCallCodeCaption, kFieldCallCode),
    kLineUseRow,
};

}  // namespace

// The span only points at the static table, so PluginParameters can keep it without copying.
std::span<const TVariableRow> SwitchboardVariables() { return kVariables; }

// Works from the stored row outwards: first the row, then the node's record, then the user links.
// An empty new identifier, a missing record or a missing row ends it before anything is changed.
bool ChangePhysicalId(TTreeNode* node, const std::string& newId) {
  TMainInterface* main = MainInterface();
  TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data || newId.empty()) return false;
  TDeviceRow row(node);
  if (!row.Found()) return false;
  std::string oldId;
  try {
    TTable& table = *row.Table();
    table.Edit();
    // The old identifier must be read before the field is overwritten, because both link updates
    // below search by it.
    oldId = table.FieldByName(kFieldPhysicalId).AsString();
    table.FieldByName(kFieldPhysicalId).SetAsString(newId);
    table.Post();
  } catch (const EDatabaseError& error) {
    DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
    // Leaving here keeps the node's record and the links on the old identifier when the row could
    // not be written.
    return false;
  }
  // Set only after the post has succeeded, so that later lookups by PhysicalIdOf use the
  // identifier the row now has.
  data->PhysicalId = newId;
  main->SetNodeState(node, nscIdChanged);
  const std::vector<TBoundValue> values = {
      {"plant", main->GetPlantCode()}, {"newId", newId}, {"oldId", oldId}};
  // This covers the links in which the switchboard is the owner of the list; the next statement
  // covers those in which it is the entry listed.
  const bool own = TryExecuteBound(
      kClassId,
      "UPDATE ListaDispositivi SET DspNeuronId = :newId WHERE ImpCodice = :plant AND DspNeuronId = :oldId",
      values);
  const bool listed =
      TryExecuteBound(kClassId,
                      "UPDATE ListaDispositivi SET DspNeuronIdList = :newId WHERE ImpCodice = "
                      ":plant AND DspNeuronIdList = :oldId",
                      values);
  // Both results are taken before they are combined, so a failed first update does not keep the
  // second from running. By this point the row and the node already carry the new identifier,
  // whatever the answer.
  return own && listed;
}

}  // namespace dronik
