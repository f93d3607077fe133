// The relay references of one module (see ReferencesLogic.h).
#include "plugins/DllFarsel/ui/ReferencesLogic.h"

#include <cstdio>
#include <map>
#include <utility>

#include "platform/MessageBox.h"
#include "platform/StringList.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllFarsel/FarselModule.h"
#include "plugins/frame/PlantDatabase.h"

namespace farsel {
namespace {

// A decimal integer; 0 for a text that is not one.
int Number(const std::string& text) {
  int value = 0;
  char rest = 0;
  return std::sscanf(text.c_str(), "%d%c", &value, &rest) == 1 ? value : 0;
}

// One node of a list the host made, with its value of the variable asked.
struct TListed {
  TTreeNode* Node;
  std::string Value;
};

// The nodes of class `classId` under the plant node with their `variable`.
std::vector<TListed> Listed(TMainInterface& main, const char* classId, const char* variable) {
  std::vector<TListed> listed;
  if (TStringList* list = main.ListNodeParameters(main.GetRootNode(), classId, variable, false)) {
    for (int index = 0; index < list->Count(); ++index)
      listed.push_back({static_cast<TTreeNode*>(list->Objects(index)), list->Strings(index)});
    // The host's list is shared: it is left empty.
    list->Clear();
  }
  return listed;
}

// The tree being built: items are added under a parent made on first use.
class TReferencesBuilder {
 public:
  explicit TReferencesBuilder(TMainInterface& main) : main_(main) {}

  int Add(int parent, const std::string& text, int picture) {
    items_.push_back({parent, text, picture});
    return static_cast<int>(items_.size()) - 1;
  }
  int ClassPicture(const char* classId) { return main_.GetImageIndex(classId) + rpFirstDevicePicture; }
  std::vector<TReferenceItem> Take() { return std::move(items_); }

 private:
  TMainInterface& main_;
  std::vector<TReferenceItem> items_;
};

// One relay's branch: the relay item, its group items and the "Users" items
// below them are made when the first entry needs them.
class TRelayBranch {
 public:
  TRelayBranch(TReferencesBuilder& tree, int root, const std::string& caption)
      : tree_(tree), root_(root), caption_(caption) {}

  // A device node under the group `group` (made with `picture` the first time).
  void AddDevice(const std::string& group, int picture, TTreeNode* node) {
    const TTreeNodeDeviceData* data = static_cast<const TTreeNodeDeviceData*>(node->Data());
    const int item = Group(group, picture);
    tree_.Add(item, node->Text(), data ? tree_.ClassPicture(data->ProgramId.c_str()) : rpFirstDevicePicture);
  }
  // A user's text under "Users" of the group `group`.
  void AddUser(const std::string& group, int picture, const std::string& text) {
    const int item = Group(group, picture);
    int& users = users_[item];
    if (users == 0) users = tree_.Add(item, "Users", tree_.ClassPicture(kUsersClass)) + 1;
    tree_.Add(users - 1, text, tree_.ClassPicture(kUserClass));
  }

 private:
  int Relay() {
    if (relay_ < 0) relay_ = tree_.Add(root_, caption_, rpRelay);
    return relay_;
  }
  int Group(const std::string& text, int picture) {
    for (const auto& [name, item] : groups_)
      if (name == text) return item;
    groups_.emplace_back(text, tree_.Add(Relay(), text, picture));
    return groups_.back().second;
  }

  TReferencesBuilder& tree_;
  int root_;
  std::string caption_;
  int relay_ = -1;
  std::vector<std::pair<std::string, int>> groups_;
  // The "Users" item of a group (its index + 1; 0 while none), by group item.
  std::map<int, int> users_;
};

// True when a device's own addresses ("first:count") touch `first`..`last`
// or hold `lock` (when `lock` is not 0).
bool Touches(TMainInterface& main, const std::string& own, int first, int last, int lock) {
  int start = 0;
  int count = 0;
  main.SplitPair(own, start, count, ":");
  if (start == 0) return false;
  const int end = start + count - 1;
  return main.RangesOverlap(start, end, first, last) || (lock != 0 && main.InRange(lock, start, end));
}

// The users whose default secret code N opens relay `relay` of the module
// at `moduleAddress`: their first name rows, in the table's order.
bool SecretCodeUsers(TMainInterface& main, int relay, int moduleAddress, std::vector<std::string>& names) {
  TDatabase* database = FindPlantDatabase(main);
  const std::string table = database ? database->ResolveTableName(main.GetDataTableName(kUserClass)) : "";
  if (table.empty()) return false;
  const std::string sql = "SELECT UtnNomeLinea1 FROM " + table +
                          " WHERE ImpCodice = :plant AND ((UtnDefaultIndiceRele1 = :relay AND "
                          "UtnDefaultIndirizzoFarsel1 = :module)"
                          " OR (UtnDefaultIndiceRele2 = :relay AND UtnDefaultIndirizzoFarsel2 = :module)"
                          " OR (UtnDefaultIndiceRele3 = :relay AND UtnDefaultIndirizzoFarsel3 = :module))";
  TQuery query;
  try {
    AttachToPlantDatabase(query, main, sql);
    query.ParamByName("plant").SetAsInteger(main.GetPlantCode());
    query.ParamByName("relay").SetAsInteger(relay);
    query.ParamByName("module").SetAsInteger(moduleAddress);
    query.Open();
  } catch (const EDatabaseError&) {
    ShowMessage(main.Translate("Cannot open the table") + sql);
    return false;
  }
  try {
    for (; !query.Eof(); query.Next()) names.push_back(query.FieldByName("UtnNomeLinea1").AsString());
  } catch (const EDatabaseError&) {
    // A failure while reading ends the secret-code part quietly.
  }
  return true;
}

}  // namespace

std::vector<TReferenceItem> CollectReferences(TMainInterface& main, TTreeNode* node) {
  const auto* data = node ? static_cast<const TTreeNodeDeviceData*>(node->Data()) : nullptr;
  if (!data || data->ProgramId != kClassId) return {};
  TReferencesBuilder tree(main);
  const int root = tree.Add(-1, node->Text(), tree.ClassPicture(kClassId));
  const int moduleAddress = data->Address;
  const auto panels = Listed(main, kDoorPanelClass, kMetaOwnAddresses);
  const auto buttonPanels = Listed(main, kButtonPanelClass, kMetaOwnAddresses);
  const auto switchboards = Listed(main, kSwitchboardClass, kMetaOwnAddresses);
  const auto users = Listed(main, kUserClass, kMetaAddressVyr);

  static constexpr const char* kRelayCaptions[3] = {"Relay 1", "Relay 2", "Relay 3"};
  for (int relay = 0; relay < 3; ++relay) {
    const TRelay& r = kRelays[relay];
    auto value = [&](const char* caption) { return Number(main.GetData(node, main.Translate(caption))); };
    const int aux = value(r.AuxCaption);
    const int first = value(r.FirstCaption);
    const int last = value(r.LastCaption);
    const int lock = value(r.LockCaption);
    TRelayBranch branch(tree, root, kRelayCaptions[relay]);

    auto addDevices = [&](const std::vector<TListed>& devices, const std::string& group, int picture,
                          int lockAddress) {
      for (const TListed& device : devices)
        if (Touches(main, device.Value, first, last, lockAddress))
          branch.AddDevice(group, picture, device.Node);
    };
    auto addUsers = [&](const std::string& group, int picture) {
      for (const TListed& user : users) {
        const int address = Number(user.Value);
        if (address != 0 && main.InRange(address, first, last))
          branch.AddUser(group, picture, user.Node->Text());
      }
    };
    if (aux != 0 && first != 0) {
      const std::string group = "AUX " + std::to_string(aux) + " command ";
      addDevices(panels, group, rpAuxCommand, 0);
      addDevices(switchboards, group, rpAuxCommand, 0);
      addUsers(group, rpAuxCommand);
    } else if (aux == 0 && (first != 0 || lock != 0)) {
      addDevices(panels, "Door open", rpDoorOpen, lock);
      addDevices(buttonPanels, "Door open", rpDoorOpen, lock);
      addDevices(switchboards, "Door open", rpDoorOpen, lock);
      addUsers("Door open", rpDoorOpen);
    }
    std::vector<std::string> names;
    if (SecretCodeUsers(main, relay + 1, moduleAddress, names))
      for (const std::string& name : names) branch.AddUser("Secret codes", rpSecretCodes, name);
  }
  return tree.Take();
}

}  // namespace farsel
