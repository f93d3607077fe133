// The interface's band of the plant printout: its description as the title,
// its identifier and, in the detailed form, its 64 keys and ten push buttons.
#include <string>

#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllKemra/KemraInterface.h"
#include "plugins/frame/UserDevices.h"

namespace kemra {

// Lines of a body are separated by line feed and carriage return, in this order.
constexpr char kLineBreak[] = "\n\r";

// evNodePrintDetail and evNodePrint: the indent from the node's depth, the
// title and the body of the summary or the detailed form. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  auto* print = static_cast<TNodePrintRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!main || !node || !print) return 0;
  std::string body = PrintIdentifierLine(node, *print);
  if (code == evNodePrintDetail) {
    for (int key = 1; key <= kKeyCount; ++key) {
      const std::string caption = FormatTranslated(kKeyCaptionFormat, key);
      body += kLineBreak + caption + ": " +
              main->FormatParameterValue(node, caption, "C:.,USER,$$AddressVyr", 0, "0");
    }
    const std::string buttonType = "P:" + TranslateText(kButtonList);
    for (int button = 1; button <= kButtonCount; ++button) {
      const std::string caption = FormatTranslated(kButtonCaptionFormat, button);
      body += kLineBreak + caption + ": " + main->FormatParameterValue(node, caption, buttonType, 0, "0");
    }
  }
  if (print->Title) *print->Title = OwnData(node, kMetaDescription);
  if (print->Body) *print->Body = body;
  return 0;
}

}  // namespace kemra
