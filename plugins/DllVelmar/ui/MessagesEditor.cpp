// The display messages editor's entry points (see MessagesEditor.h): one
// dialog per call, freed when it closes; nothing escapes to the plug-in
// boundary.
#include "plugins/DllVelmar/ui/MessagesEditor.h"

#include <wx/app.h>

#include <exception>

#include "platform/DebugOutput.h"
#include "plugins/DllVelmar/ui/MessagesDialog.h"
#include "plugins/frame/PluginFrame.h"

namespace velmar {
namespace {

bool RunMessages(int plantCode, const std::string& physicalId, bool editable) {
  TMainInterface* main = MainInterface();
  // Without a running application there is no window to show.
  if (!main || !wxTheApp) return false;
  TDlgMessages* dialog = nullptr;
  bool modified = false;
  try {
    dialog = new TDlgMessages(nullptr, *main);
    if (editable)
      dialog->ShowEditable(plantCode, physicalId);
    else
      dialog->ShowReadOnly(plantCode, physicalId);
    modified = editable && dialog->Modified();
  } catch (const std::exception& error) {
    DebugOutput((std::string("Messages: ") + error.what()).c_str());
  }
  if (dialog) dialog->Destroy();
  return modified;
}

}  // namespace

bool EditDisplayMessages(int plantCode, const std::string& physicalId) {
  return RunMessages(plantCode, physicalId, true);
}

void ViewDisplayMessages(int plantCode, const std::string& physicalId) {
  RunMessages(plantCode, physicalId, false);
}

}  // namespace velmar
