// The shared parts of a family of user devices (see UserDeviceFamily.h).
#include "plugins/frame/UserDeviceFamily.h"

#include "plugin-interface/MetaVariables.h"
#include "plugins/frame/FamilyHelpers.h"

namespace {

// The "$$" answers before "$$ActiveAddressVyrList", in the order the frame
// tests them.
const TVariableRow kMetaRows[] = {
    MetaRow(kMetaPhysicalId, AnswerPhysicalId),
    MetaRow(kMetaIsPhysical, AnswerText, kMetaTrue),
    MetaRow(kMetaState, AnswerState),
    MetaRow(kMetaClassId, AnswerClassId),
    MetaRow(kMetaDescription, AnswerDescription),
    MetaRow(kMetaNetworkType, AnswerText, kNetworkTypeZq),
    MetaRow(kMetaIsSequenced, AnswerText, ""),
    MetaRow(kMetaIsMultipable, AnswerText, kMetaTrue),
    MetaRow(kMetaMultipleCopiesPrompt, AnswerTranslated, "How many copies ?"),
    MetaRow(kMetaAskSubnode, AnswerText, ""),
    MetaRow(kMetaSubnodePrompt, AnswerText, ""),
    MetaRow(kMetaInsertWizard, AnswerText, ""),
    MetaRow(kMetaRequiredAddresses, AnswerText, "0"),
    MetaRow(kMetaOwnAddresses, AnswerText, ""),
    MetaRow(kMetaAddressVyr, AnswerText, ""),
    {.Name = kMetaSubnet, .Get = AnswerSubnet, .Set = SetZqSubnet},
    {.Name = kMetaNode, .Get = AnswerNode, .Set = SetZqNode},
    MetaRow(kMetaAVLines, AnswerText, ""),
};

// The LON captions, after the member's own.
const TVariableRow kLonRows[] = {
    {.Match = TNameMatch::Caption, .Name = "LON Subnet", .Set = SetZqSubnet},
    {.Match = TNameMatch::Caption, .Name = "LON Node", .Set = SetZqNode},
};

}  // namespace

// Joins the shared rows and the member's own into one list whose order matters, because the frame
// takes the first row that matches. TPluginParameters holds its variables as a span, so the caller
// must keep the returned vector alive as long as the library uses it. The rows are copied, but
// their names and texts are plain pointers and must outlive it too.
std::vector<TVariableRow> ZqFamilyVariables(TVariableGetter activeAddresses,
                                            std::span<const TVariableRow> own) {
  std::vector<TVariableRow> rows(std::begin(kMetaRows), std::end(kMetaRows));
  // This getter differs per member, so its row is added here and not in the constant table.
  rows.push_back(MetaRow(kMetaActiveAddressVyrList, activeAddresses));
  rows.insert(rows.end(), own.begin(), own.end());
  // Coming last, these yield to a member's own row for the same caption; having no getter, they
  // serve writing only.
  rows.insert(rows.end(), std::begin(kLonRows), std::end(kLonRows));
  return rows;
}
