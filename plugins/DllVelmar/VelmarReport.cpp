// The panel's band of the plant printout: its description as the title and,
// under it, its identifier and, in the detailed form, one line per
// configuration value, each as the panel's own variables answer it.
#include <string>

#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/frame/PluginFrame.h"

namespace velmar {
namespace {

// Lines of a body are separated by line feed and carriage return, in this order.
constexpr char kLineBreak[] = "\n\r";

// One line of the detailed form: its caption and, for a value shown by its
// label, the pick list (English).
struct TReportLine {
  const char* Caption;
  const char* PickList;
};

constexpr TReportLine kDetailLines[] = {
    {kLineCaptions[0], nullptr},         {kLineCaptions[1], nullptr},
    {kLineCaptions[2], nullptr},         {kLineCaptions[3], nullptr},
    {kDoorTimeCaption, nullptr},         {kAuxTimeCaption, nullptr},
    {kPanelTypeCaption, kPanelTypeList}, {kBacklightCaption, kBacklightList},
    {kPayPhoneCaption, nullptr},         {kRelayModuleCaption, nullptr},
    {kTimeBands[0].Caption, nullptr},    {kTimeBands[1].Caption, nullptr},
    {kTimeBands[2].Caption, nullptr},    {kTimeBands[3].Caption, nullptr},
    {kTimeBands[4].Caption, nullptr},    {kTimeBands[5].Caption, nullptr},
    {kTimeBands[6].Caption, nullptr},    {kTimeBands[7].Caption, nullptr},
    {kTimeBands[8].Caption, nullptr},    {kTimeBands[9].Caption, nullptr},
    {kTimeBands[10].Caption, nullptr},   {kTimeBands[11].Caption, nullptr},
    {kTimeBands[12].Caption, nullptr},   {kTimeBands[13].Caption, nullptr},
    {kSecretCodeCaptions[0], nullptr},   {kSecretModuleCaptions[0], nullptr},
    {kSecretRelayCaptions[0], nullptr},  {kSecretCodeCaptions[1], nullptr},
    {kSecretModuleCaptions[1], nullptr}, {kSecretRelayCaptions[1], nullptr},
    {kSecretCodeCaptions[2], nullptr},   {kSecretModuleCaptions[2], nullptr},
    {kSecretRelayCaptions[2], nullptr},  {kDoorOpenCodeCaption, nullptr},
    {kAuxCodeCaption, nullptr},          {kFontCaption, kFontList},
};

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
      const std::string value = line.PickList ? main->FormatParameterValue(
                                                    node, caption, "P:" + TranslateText(line.PickList), 0, "")
                                              : OwnData(node, caption);
      body += kLineBreak + caption + ": " + value;
    }
  }
  if (print->Title) *print->Title = OwnData(node, kMetaDescription);
  if (print->Body) *print->Body = body;
  return 0;
}

}  // namespace velmar
