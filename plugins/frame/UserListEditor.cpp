// The user-list editor's entry points (see UserListEditor.h): one dialog per
// call, freed when it closes; nothing escapes to the plug-in boundary.
#include "plugins/frame/UserListEditor.h"

#include <wx/app.h>

#include <exception>

#include "platform/DebugOutput.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/UserListEditorDialog.h"

namespace {

bool RunUserList(int plantCode, const std::string& physicalId, bool porterCode, bool editable) {
  TMainInterface* main = MainInterface();
  // Without a running application there is no window to show.
  if (!main || !wxTheApp) return false;
  TDlgEditUserList* dialog = nullptr;
  bool modified = false;
  try {
    dialog = new TDlgEditUserList(nullptr, *main);
    if (editable)
      dialog->ExecuteEdit(plantCode, physicalId, porterCode);
    else
      dialog->ExecuteView(plantCode, physicalId, porterCode);
    modified = editable && dialog->Modified();
  } catch (const std::exception& error) {
    DebugOutput((std::string("User list: ") + error.what()).c_str());
  }
  if (dialog) dialog->Destroy();
  return modified;
}

}  // namespace

bool EditUserList(int plantCode, const std::string& physicalId, bool porterCode) {
  return RunUserList(plantCode, physicalId, porterCode, true);
}

void ViewUserList(int plantCode, const std::string& physicalId, bool porterCode) {
  RunUserList(plantCode, physicalId, porterCode, false);
}
