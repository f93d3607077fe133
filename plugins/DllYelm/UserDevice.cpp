// DllYelm, the plug-in of the plant's users: where a user may stand, how it
// is made and reset, and the library's event table and parameters for the
// plug-in frame. A user has no bus presence: programming succeeds without
// doing anything and reading back is refused.
#include "plugins/DllYelm/UserDevice.h"

#include <climits>
#include <cstdio>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace user_device {

// ---- Shared parts ------------------------------------------------------------------------------

TUserOrdinals UserOrdinals(TTreeNode* user) {
  TMainInterface* main = MainInterface();
  TTreeNode* controller = main->FindAncestorByClass(user, kBlockControllerClass);
  TUserOrdinals ordinals;
  ordinals.Block = controller ? main->GetNodeOrdinal(controller, 0, nullptr) : 0;
  ordinals.User = main->GetNodeOrdinal(user, INT_MAX, controller);
  return ordinals;
}

std::string DefaultCallCode(const TUserOrdinals& ordinals) {
  char text[32];
  std::snprintf(text, sizeof text, "%d%03d", ordinals.Block, ordinals.User);
  return text;
}

bool CodesTypedByHand(TTable& row) {
  try {
    return row.FieldByName(kFieldCodesByHand).AsBoolean();
  } catch (...) {
    return true;
  }
}

std::string OwnData(TTreeNode* node, const std::string& name) {
  TPluginFrame* self = PluginInterface();
  return self ? self->GetData(node, name) : std::string();
}

int RefuseEvent(TTreeNode*, TTreeNode*, std::uint8_t, void*) { return 0; }

bool ChangePhysicalId(TTreeNode*, const std::string&) { return false; }

namespace {

// ---- Placement -----------------------------------------------------------------------------------

// evAcceptDrop: a user goes under a USERS group, or under a PABX interface
// that does not stand directly under a user, within the limits of the
// group's place (2 under a PABX interface, 100 below a Zq plate or directly
// under a Zq block, 64 below a multi-user interface). Answers 1 or 0.
int OnAcceptDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  auto* drop = static_cast<TAcceptDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!drop) return 0;
  TTreeNode* target = drop->Parent;
  const std::string targetClass = main->GetData(target, kMetaClassId);
  const std::string parentClass = target ? main->GetData(main->GetParent(target), kMetaClassId) : "";

  bool allowed = targetClass == kUsersClass || (targetClass == kPabxClass && parentClass != kClassId);
  const int count =
      main->CountChildrenOfClass(target, kClassId) + main->CountChildrenOfClass(target, kPabxClass);
  if (targetClass == kPabxClass) {
    allowed = allowed && count < 2;
  } else if (main->FindAncestorByClass(target, kZqPlateClass)) {
    allowed = allowed && count < 100;
  } else if (main->FindAncestorByClass(target, kMultiUserClass)) {
    allowed = allowed && count < 64;
  }
  if (parentClass == kZqBlockClass) allowed = allowed && count < 100;
  return allowed ? 1 : 0;
}

// ---- Creation ------------------------------------------------------------------------------------

// evDragDrop: makes the user's node (text: description, blank, block ordinal,
// point, user ordinal), its record with a new virtual identifier, and its
// Utenti row with the creation values, then tells every node (evNodeAdded).
int OnDragDrop(TTreeNode*, TTreeNode*, std::uint8_t, void* record) {
  auto* drop = static_cast<TDragDropRecord*>(record);
  TMainInterface* main = MainInterface();
  if (!drop || !drop->Class) return 0;
  const std::string classId = *drop->Class;
  // The host answers no identifier once the plant's virtual ones are used
  // up (it has said so): a user without an identity would have no row of
  // its own, so none is made.
  const std::string physicalId = main->NewVirtualId(0);
  if (physicalId.empty()) return 0;

  TTreeNode* node = main->AddNode(drop->Parent);
  node->SetImageIndex(main->GetImageIndex(classId));
  node->SetSelectedIndex(node->ImageIndex());
  auto* data = new TTreeNodeDeviceData;
  data->ProgramId = classId;
  data->PhysicalId = physicalId;
  data->State = kStateNew;
  node->SetData(data);

  const TUserOrdinals ordinals = UserOrdinals(node);
  const std::string description = drop->Description ? *drop->Description : std::string();
  node->SetText(description + " " + std::to_string(ordinals.Block) + "." + std::to_string(ordinals.User));

  {
    TUserRow row(node);
    TTable* table = row.Table();
    if (row.Found()) {
      DebugOutput(("USER: " + TranslateText("Duplicated phisical ID") + data->PhysicalId).c_str());
      table->Edit();
    } else if (table) {
      table->Append();
    }
    main->SetNodeState(node, nscCreated);
    if (table) {
      const std::string callCode = DefaultCallCode(ordinals);
      auto text = [&](const char* field, const std::string& value) {
        table->FieldByName(field).SetAsString(value);
      };
      auto number = [&](const char* field, int value) { table->FieldByName(field).SetAsInteger(value); };
      number(kFieldPlant, main->GetPlantCode());
      number(kFieldAddress, data->Address);
      text(kFieldPhysicalId, data->PhysicalId);
      number(kFieldFont, 2);
      text(kFieldNameRows[0], node->Text());
      for (int row = 1; row < 4; ++row) text(kFieldNameRows[row], "");
      text(kFieldBlockCode, callCode);
      // The main call code starts equal to the block call code, as a
      // renumbering would make it, so that no user starts without one.
      text(kFieldMainCode, callCode);
      text(kFieldPreviousCode, "");
      text(kFieldPhone, "");
      text(kFieldDoorOpenCode, "");
      text(kFieldAuxCode, "");
      for (int secret = 0; secret < 3; ++secret) {
        text(kFieldSecretCodes[secret], "");
        number(kFieldRelayModules[secret], 0);
        number(kFieldRelays[secret], 0);
      }
      table->FieldByName(kFieldDisplayOnPlate).SetAsBoolean(true);
      table->FieldByName(kFieldCodesByHand).SetAsBoolean(false);
      text(kFieldState, data->State);
      for (const char* alias : kFieldAliases) text(alias, "");
      table->Post();
    } else {
      DebugOutput(("USER: no row for " + data->PhysicalId).c_str());
    }
  }

  std::string addedClass = kClassId;
  TNodeAddressRecord added{&addedClass, node, 0, 0};
  main->PostEvent(node, evNodeAdded, &added);
  return 0;
}

// ---- Factory default -------------------------------------------------------------------------------

// evSetFactoryDefault: clears the user's default entry-panel codes, their
// relay links and the typed-by-hand flag of the call codes. A user without a
// row is left alone. Nothing is sent; answers 0.
int OnSetFactoryDefault(TTreeNode* node, TTreeNode*, std::uint8_t, void*) {
  TUserRow row(node);
  if (!row.Found()) {
    DebugOutput("USER: factory default without a user row");
    return 0;
  }
  TTable& table = *row.Table();
  table.Edit();
  table.FieldByName(kFieldDoorOpenCode).SetAsString("");
  table.FieldByName(kFieldAuxCode).SetAsString("");
  for (int secret = 0; secret < 3; ++secret) {
    table.FieldByName(kFieldSecretCodes[secret]).SetAsString("");
    table.FieldByName(kFieldRelayModules[secret]).SetAsInteger(0);
    table.FieldByName(kFieldRelays[secret]).SetAsInteger(0);
  }
  table.FieldByName(kFieldCodesByHand).SetAsBoolean(false);
  table.Post();
  MainInterface()->SetNodeState(node, nscModified);
  return 0;
}

// ---- Event table -----------------------------------------------------------------------------------

constexpr TEventBinding kHandlers[] = {
    {evAcceptDrop, OnAcceptDrop},
    {evDragDrop, OnDragDrop},
    {evNodeClick, OnNodeClick},
    {evNodePrintDetail, OnNodePrint},
    {evNodePrint, OnNodePrint},
    {evSetFactoryDefault, OnSetFactoryDefault},
    {evLonUpdateArrived, IgnoreEvent},
    {evNodeRemove, OnNodeRemove},
    {evProgramDevice, AcceptEvent},
    {evReadDevice, RefuseEvent},
    {evDisplayCustomizable, OnDisplayCustomizable},
    {evNodeCustomizeBegin, OnNodeCustomizeBegin},
    {evNodeCustomizeEnd, OnNodeCustomizeEnd},
    {evRenumberingSetNewAddressVyr, OnRenumberingSetNewAddress},
    {evRenumberingDone, OnRenumberingDone},
};

}  // namespace
}  // namespace user_device

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = user_device::kClassId,
      .AddressField = user_device::kFieldAddress,
      .IdentifierCaption = "S/N or Id code",
      .ChangePhysicalId = user_device::ChangePhysicalId,
      .Handlers = user_device::kHandlers,
      .Variables = user_device::UserVariables(),
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = user_device::kClassId,
      .BuildDataSheet = user_device::BuildDataSheet,
      .ValidateDataSheet = AcceptDataSheet,
  };
  return hooks;
}
