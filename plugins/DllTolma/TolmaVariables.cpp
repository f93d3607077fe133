// The router's variables: its "$$" answers, the data-sheet captions bound to
// the fields of its Tolma row (compared in the current language), among them
// the porter captions formed from a translated format with 1 to 8.
#include <string>

#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTolma/TolmaRouter.h"
#include "plugins/frame/FamilyHelpers.h"
#include "plugins/frame/PluginFrame.h"

namespace tolma {
namespace {

// A line router's line; a panel router's two lines joined with ",".
std::string AnswerLines(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return {};
  std::string lines = main->GetRecord(call.Node, kFieldLines[0]);
  if (!IsLineRouter(call.Node)) lines += "," + main->GetRecord(call.Node, kFieldLines[1]);
  return lines;
}

// The porter number is a template argument because the matcher receives nothing but the name, so
// each porter needs a function of its own.
template <int N>
bool IsPorterCaption(const std::string& name) {
  // The caption is formed anew at each comparison, so it follows the current language.
  return name == PorterCaption(N);
}

// N must stay within 1 to 8, since the field is taken at N - 1: PorterRow<3>() reads and writes
// CfgPorter3.
template <int N>
constexpr TVariableRow PorterRow() {
  // The eight rows share the same untranslated format as their name, so Matches alone tells them
  // apart.
  return {.Match = TNameMatch::Custom,
          .Name = kPorterFormat,
          .Get = FieldValue,
          .Set = WriteField,
          .Field = kFieldPorters[N - 1],
          .Matches = IsPorterCaption<N>};
}

// The order of the rows is the order in which they are tested. The captions with and without the
// number 1 both lead to CfgLine1, so either wording reaches the first line.
const TVariableRow kVariables[] = {
    MetaRow(kMetaPhysicalId, AnswerPhysicalId),
    MetaRow(kMetaIsPhysical, AnswerText, kMetaTrue),
    MetaRow(kMetaState, AnswerState),
    MetaRow(kMetaClassId, AnswerClassId),
    MetaRow(kMetaDescription, AnswerDescription),
    MetaRow(kMetaNetworkType, AnswerText, kNetworkTypeLon),
    MetaRow(kMetaIsSequenced, AnswerText, kMetaTrue),
    MetaRow(kMetaIsMultipable, AnswerText, ""),
    MetaRow(kMetaMultipleCopiesPrompt, AnswerText, ""),
    MetaRow(kMetaAskSubnode, AnswerText, ""),
    MetaRow(kMetaSubnodePrompt, AnswerText, ""),
    MetaRow(kMetaInsertWizard, AnswerText, ""),
    MetaRow(kMetaRequiredAddresses, AnswerText, "0"),
    MetaRow(kMetaOwnAddresses, AnswerText, ""),
    MetaRow(kMetaSubnet, AnswerSubnet),
    MetaRow(kMetaNode, AnswerNode),
    MetaRow(kMetaAVLines, AnswerLines),
    {.Name = kMetaSW, .Get = FieldValue, .Set = WriteField, .Field = kFieldSoftware},
    MetaRow(kMetaActiveAddressVyrList, AnswerText, ""),
    {.Match = TNameMatch::Caption, .Name = "S/N or Id code", .Get = AnswerPhysicalId},
    CaptionRow(kLine1Caption, kFieldLines[0]),
    CaptionRow(kLineCaption, kFieldLines[0]),
    CaptionRow(kLine2Caption, kFieldLines[1]),
    PorterRow<1>(),
    PorterRow<2>(),
    PorterRow<3>(),
    PorterRow<4>(),
    PorterRow<5>(),
    PorterRow<6>(),
    PorterRow<7>(),
    PorterRow<8>(),
};

}  // namespace

// The span only views the static table, so it stays valid after the call.
std::span<const TVariableRow> RouterVariables() { return kVariables; }

}  // namespace tolma
