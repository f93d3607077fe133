// The line-use variables (see LineUseVariables.h).
#include "plugins/frame/LineUseVariables.h"

#include <cctype>

#include "plugin-interface/MainInterface.h"
#include "plugins/frame/CommonHandlers.h"

namespace {

// The line number a line-use name stands for.
int LineNumberOf(const std::string& name) {
  // A name ending in "nr. 07" gives "07" and so 7. A name shorter than two characters, or an
  // ending that is no number, gives 0.
  return name.size() >= 2 ? DecimalOrZero(name.substr(name.size() - 2)) : 0;
}

}  // namespace

bool IsLineUseName(const std::string& name) {
  const std::string format = TranslateFormatText(kLineUseFormat);
  // If the translation has no '%', find returns npos and the whole text becomes the prefix.
  const std::string prefix = format.substr(0, format.find('%'));
  return name.size() == prefix.size() + 2 && name.compare(0, prefix.size(), prefix) == 0;
}

std::string GetAVLineUse(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return "False";
  const int number = LineNumberOf(call.Name);
  for (const char* field : kLineFields) {
    if (DecimalOrZero(main->GetRecord(call.Node, field)) == number) return "True";
  }
  return "False";
}

bool SetAVLineUse(const TVariableCall& call, const std::string& value) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return false;
  const int number = LineNumberOf(call.Name);
  std::string upper = value;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "TRUE") {
    // A line already in use is not put in a second field.
    if (GetAVLineUse(call) == "True") return true;
    for (const char* field : kLineFields) {
      // An empty or non-numeric field also reads as 0 and so counts as free; the fields are tried
      // from CfgLine1 on.
      if (DecimalOrZero(main->GetRecord(call.Node, field)) != 0) continue;
      return main->SetRecord(call.Node, field, std::to_string(number));
    }
    // All four fields hold other lines, so the request is refused and nothing is overwritten.
    return false;
  }
  // The loop does not stop at the first match, so a number stored in two fields is cleared from
  // both.
  bool written = false;
  for (const char* field : kLineFields) {
    if (DecimalOrZero(main->GetRecord(call.Node, field)) != number) continue;
    main->SetRecord(call.Node, field, "0");
    written = true;
  }
  return written;
}
