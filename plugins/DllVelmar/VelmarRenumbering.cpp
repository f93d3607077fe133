// The panel's values that depend on other devices: its identifier carried
// into the rows other tables keep under it, its first call address after a
// renumbering, the address-dependent fields recomputed from the tree when a
// renumbering is done, and the follow-up of changes on its block controller
// and on the users in its list.
#include <climits>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DeviceFamily.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/RenumberedCalls.h"

namespace velmar {

bool ChangePhysicalId(TTreeNode* node, const std::string& newId) {
  TMainInterface* main = MainInterface();
  TTreeNodeDeviceData* data = NodeData(node);
  if (!main || !data || newId.empty()) return false;
  TPanelRow row(node);
  if (!row.Found()) return false;
  std::string oldId;
  try {
    TTable& table = *row.Table();
    table.Edit();
    oldId = table.FieldByName(kFieldPhysicalId).AsString();
    table.FieldByName(kFieldPhysicalId).SetAsString(newId);
    table.Post();
  } catch (const EDatabaseError& error) {
    DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
    return false;
  }
  data->PhysicalId = newId;
  main->SetNodeState(node, nscIdChanged);
  const std::vector<TBoundValue> values = {
      {"plant", main->GetPlantCode()}, {"newId", newId}, {"oldId", oldId}};
  RunStatement(
      "UPDATE ListaDispositivi SET DspNeuronId = :newId WHERE ImpCodice = :plant AND DspNeuronId = :oldId",
      values);
  RunStatement(
      "UPDATE ListaDispositivi SET DspNeuronIdList = :newId WHERE ImpCodice = :plant AND DspNeuronIdList = "
      ":oldId",
      values);
  RunStatement("UPDATE Testi SET DspNeuronId = :newId WHERE ImpCodice = :plant AND DspNeuronId = :oldId",
               values);
  return true;
}

// evRenumberingSetNewAddressVyr: the panel's first call address becomes the
// record's address (loaded, also when it is 0) and the panel is modified.
// Nothing without the panel's row. Answers 0.
int OnRenumberingSetNewAddress(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* renumbering = static_cast<const TRenumberingSetNewAddressRecord*>(record);
  TTreeNodeDeviceData* data = NodeData(node);
  if (!renumbering || !data) return 0;
  TPanelRow row(node);
  if (!row.Found()) return 0;
  data->Address = renumbering->NewFirstAddress;
  data->AddressLoaded = 1;
  TTable& table = *row.Table();
  table.Edit();
  table.FieldByName(kFieldAddress).SetAsInteger(renumbering->NewFirstAddress);
  table.Post();
  MainInterface()->SetNodeState(node, nscModified);
  return 0;
}

namespace {

// Whether the plant needs the panel's first line: more than one block
// controller at the top of the tree, a porter switchboard anywhere, or a
// door or push-button panel under a main entrance.
bool PlantNeedsFirstLine() {
  TMainInterface* main = MainInterface();
  TTreeNode* root = main->GetRootNode();
  if (main->CountChildrenOfClass(root, kBlockControllerClass) > 1) return true;
  if (main->FindNodeByClassList(root, INT_MAX, kSwitchboardClass)) return true;
  TTreeNode* entrance = main->FindNodeByClassList(root, INT_MAX, kMainEntranceClass);
  return entrance &&
         main->FindNodeByClassList(entrance, INT_MAX, std::string(kClassId) + ";" + kButtonPanelClass);
}

}  // namespace

// evRenumberingDone: with a non-empty map, recomputes the automatic first
// line, the mode flags, the users and panels ranges and the relay module of
// the secret codes from the tree, and the relay modules of the panel's own
// secret codes follow the map; the panel is modified when its row changed,
// and also when a user of its list holds an address the renumbering touched
// (the list the device holds calls the old one). Without the panel's row, a
// message. Answers 0.
int OnRenumberingDone(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* done = static_cast<const TRenumberingDoneRecord*>(record);
  bool found = false;
  RenumberRow(node, record, [&](TTable& table) {
    found = true;
    TMainInterface* main = MainInterface();
    auto line = [&](int index) { return DecimalOrZero(table.FieldByName(kFieldLines[index]).AsString()); };
    if (line(0) <= 1 && line(1) == 0 && line(2) == 0 && line(3) == 0)
      table.FieldByName(kFieldLines[0]).SetAsInteger(PlantNeedsFirstLine() ? 1 : 0);

    TTreeNode* controller = BlockControllerOf(node);
    for (const char* flag : kFieldModeFlags) table.FieldByName(flag).SetAsBoolean(controller == nullptr);
    WriteAddressRange(table, kFieldUsersFirst, kFieldUsersLast,
                      controller ? main->GetClassAddressRange(controller, kUserClass) : TIntPair{0, 0});
    WriteAddressRange(
        table, kFieldDevsFirst, kFieldDevsLast,
        main->GetClassAddressRange(main->GetParent(node), std::string(kClassId) + ";" + kButtonPanelClass));
    TTreeNode* module = controller ? main->FindNodeByClassList(controller, 1, kRelayModuleClass) : nullptr;
    table.FieldByName(kFieldRelayModule)
        .SetAsInteger(module ? DecimalOrZero(main->GetData(module, kMetaAddressVyr)) : 0);
    for (const char* field : kFieldSecretModules) FollowAddressField(table, field, *done->Map);
  });
  if (found && ListedUserRenumbered(node, *done->Map)) MainInterface()->SetNodeState(node, nscModified);
  return 0;
}

namespace {

constexpr const char* kControllerLineCaptions[4] = {"Torsk Audio/Video line 1", "Torsk Audio/Video line 2",
                                                    "Torsk Audio/Video line 3", "Torsk Audio/Video line 4"};

// A line of the panel's block controller changed: every panel line that held
// the old number takes the new one, and the panel is modified.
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
    const std::string newValue = change.NewValue ? *change.NewValue : std::string();
    for (const char* field : kFieldLines) {
      if (DecimalOrZero(main->GetRecord(node, field)) == oldNumber) main->SetRecord(node, field, newValue);
    }
  }
  main->SetNodeState(node, nscModified);
}

// A user changed: the panel is modified when the user is in its list, with
// neither the link nor the user removed.
void FollowUserChange(TTreeNode* node, const TNodeCustomizedRecord& change) {
  if (!change.Class || *change.Class != kUserClass) return;
  TMainInterface* main = MainInterface();
  TQuery query;
  try {
    query.SetDatabaseName(main->GetDatabaseName());
    query.SetSessionName(main->GetSessionName());
    query.SetSQL(
        "SELECT L.DspNeuronId FROM ListaDispositivi L, Utenti U "
        "WHERE L.ImpCodice = :plant AND L.DspNeuronId = :panel AND L.DspNeuronIdList = :user "
        "AND U.DspNeuronId = L.DspNeuronIdList "
        "AND COALESCE(U.DspStato, '') <> 'C' AND COALESCE(L.DspStato, '') <> 'C'");
    query.ParamByName("plant").SetAsInteger(main->GetPlantCode());
    query.ParamByName("panel").SetAsString(PhysicalIdOf(node));
    query.ParamByName("user").SetAsString(PhysicalIdOf(change.Target));
    query.Open();
    const bool listed = !query.IsEmpty();
    query.Close();
    if (listed) main->SetNodeState(node, nscModified);
  } catch (const EDatabaseError& error) {
    DebugOutput((std::string(kClassId) + ": " + error.what()).c_str());
    ShowPlainMessage(TranslateText("Cannot open the table") + query.SQL());
  }
}

}  // namespace

// evNodeCustomized (a broadcast): follows the panel's block controller's
// lines and the users of its list. Always answers 0, so that every node
// hears of the change.
int OnNodeCustomized(TTreeNode* node, TTreeNode*, std::uint8_t, void* record) {
  const auto* change = static_cast<const TNodeCustomizedRecord*>(record);
  if (!node || !change || !MainInterface()) return 0;
  FollowControllerLine(node, *change);
  FollowUserChange(node, *change);
  return 0;
}

}  // namespace velmar
