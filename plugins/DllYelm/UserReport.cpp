// The user's entry of the plant printout: the node's text as title and the
// system address as body; the detailed printout adds one line per variable,
// each read through the library's own GetData, so that the printout shows
// what the data sheet holds. An alias name is printed only when its first
// row holds something.
#include <string>

#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllYelm/UserDevice.h"
#include "plugins/frame/PluginFrame.h"

namespace user_device {
namespace {

// The captions of the detailed printout after the call codes and before the
// alias names, and those after the alias names.
constexpr const char* kNameLines[] = {"Main user call code",          "E.P. display font",
                                      "User name E.P. display row 1", "User name E.P. row 2",
                                      "User name E.P. row 3",         "User name E.P. row 4"};
constexpr const char* kAliasLines[3][4] = {
    {"Alias 1 user name E.P. row 1", "Alias 1 user name E.P. row 2", "Alias 1 user name E.P. row 3",
     "Alias 1 user name E.P. row 4"},
    {"Alias 2 user name E.P. row 1", "Alias 2 user name E.P. row 2", "Alias 2 user name E.P. row 3",
     "Alias 2 user name E.P. row 4"},
    {"Alias 3 user name E.P. row 1", "Alias 3 user name E.P. row 2", "Alias 3 user name E.P. row 3",
     "Alias 3 user name E.P. row 4"},
};
constexpr const char* kCodeLines[] = {
    "Phone number",
    "Door open code",
    "Aux code",
    "E.P. secret code 1:user code",
    "E.P. secret code 1:Farsel",
    "E.P. secret code 1:relay n.",
    "E.P. secret code 2:user code",
    "E.P. secret code 2:Farsel",
    "E.P. secret code 2:relay n.",
    "E.P. secret code 3:user code",
    "E.P. secret code 3:Farsel",
    "E.P. secret code 3:realy n.",
};
constexpr char kDisplayCaption[] = "User name E.P. display ?";

// A report line: line feed, carriage return, caption, ": ", value.
std::string Line(const std::string& caption, const std::string& value) {
  return "\n\r" + caption + ": " + value;
}

// The caption translated, with the value the library answers for it.
std::string VariableLine(TTreeNode* node, const char* english) {
  const std::string caption = TranslateText(english);
  return Line(caption, OwnData(node, caption));
}

// The text without leading and trailing blanks and control characters.
std::string Trimmed(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

}  // namespace

// evNodePrint (summary) and evNodePrintDetail (detail), record
// TNodePrintRecord: left position, title and body. Answers 0.
int OnNodePrint(TTreeNode* node, TTreeNode*, std::uint8_t code, void* record) {
  auto* print = static_cast<TNodePrintRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!print || !node) return 0;
  if (print->Indent) *print->Indent = node->Level() * 8 + 10;
  std::string title = OwnData(node, kMetaDescription);
  const std::string addressCaption = TranslateText("System Address");
  std::string body = addressCaption + ": " + OwnData(node, addressCaption);

  if (code == evNodePrintDetail) {
    std::string blockCode = VariableLine(node, "Block user call code");
    if (main->GetRecord(node, kFieldCodesByHand) == kCodesByHand) blockCode += TranslateText(" (Customized)");
    body += blockCode;
    for (const char* caption : kNameLines) body += VariableLine(node, caption);
    for (const auto& alias : kAliasLines) {
      if (Trimmed(OwnData(node, TranslateText(alias[0]))).empty()) continue;
      for (const char* caption : alias) body += VariableLine(node, caption);
    }
    const std::string displayCaption = TranslateText(kDisplayCaption);
    body += Line(displayCaption, main->FormatParameterValue(
                                     node, displayCaption, "P:" + TranslateText("Yes=True,No=False"), 0, ""));
    for (const char* caption : kCodeLines) body += VariableLine(node, caption);
  }

  if (print->Title) *print->Title = title;
  if (print->Body) *print->Body = body;
  return 0;
}

}  // namespace user_device
