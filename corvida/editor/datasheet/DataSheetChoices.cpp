// The data sheet's choice lists and acceptances that need the host.
#include "corvida/editor/datasheet/DataSheetChoices.h"

#include <algorithm>
#include <cctype>

#include "corvida/plant/TreePersistence.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"

// Builds the choice lists of the data sheet and applies what the user picks or types. Node choices
// come from walking a part of the plant tree, collected devices from a database query. An accepted
// collected device can also fill description fields, taking the description back out of the item's
// text, while a typed id must pass a check before it is stored.
std::vector<TChoiceItem> NodeChoiceItems(TMainInterface& main, TTreeNode* node,
                                         const TVariableKindInfo& kind) {
  std::vector<TChoiceItem> items = NodeChoiceFixedItems(kind);
  TTreeNode* scope = NodeChoiceScope(main, node, kind.Scope);
  // Without a scope node there is nothing to walk, and the fixed entries alone are offered.
  if (!scope) return items;
  const bool special = kind.ChoiceMark == '?';
  for (const std::string& classId : kind.ClassList) {
    // Both lists start empty for each class and are filled in parallel by the walk, so entry i of
    // one belongs to entry i of the other. This also keeps the items grouped in the order of the
    // class list.
    std::vector<std::string> texts;
    std::vector<std::string> values;
    WalkTree(scope, woPreOrder,
             CollectNodeChoices(main, classId, kind.Property, special, kind.SpecialValue, kind.SpecialText,
                                texts, values));
    for (std::size_t i = 0; i < texts.size(); ++i) items.push_back({texts[i], values[i]});
  }
  return items;
}

std::vector<TChoiceItem> CollectedDeviceItems(TMainInterface& main, const TVariableKindInfo& kind) {
  const TCollectedDevicesQuery text = CollectedDevicesQuery(kind.ClassList);
  TQuery query(text.Sql, main.GetDatabaseName());
  query.SetSessionName(main.GetSessionName());
  query.ParamByName("Plant").SetAsInteger(main.GetPlantCode());
  query.ParamByName("Collected").SetAsString("#");
  // Each class has its own numbered parameter: two classes bind Class0 and Class1. The list comes
  // from the same result as the SQL text, so the two stay matched.
  for (std::size_t i = 0; i < text.Classes.size(); ++i)
    query.ParamByName("Class" + std::to_string(i)).SetAsString(text.Classes[i]);
  query.Open();
  std::vector<TChoiceItem> items;
  for (; !query.Eof(); query.Next()) {
    const std::string id = query.FieldByName("DspNeuronId").AsString();
    items.push_back({CollectedDeviceText(id, query.FieldByName("DspDescrizione").AsString()), id});
  }
  return items;
}

void AcceptCollectedDevice(TDeviceData& data, TDeviceVariable& variable, const TChoiceItem& item,
                           bool describe) {
  variable.Value = item.Value;
  // Names are compared in translated form, so the test follows the current language. The value has
  // already been stored when this returns early.
  if (!describe || variable.Name != Translate("S/N or Id code")) return;
  const std::string description = CollectedDeviceDescription(item.Text);
  // A sheet without one of these variables is normal; the missing one is skipped.
  for (const char* caption : {"Description", "User name E.P. display row 1"})
    if (TDeviceVariable* target = data.FindVariable(Translate(caption))) target->Value = description;
}

bool AcceptTypedDeviceId(TMainInterface& main, TDeviceVariable& variable, const TVariableKindInfo& kind,
                         std::string& text) {
  // toupper is defined only for unsigned char values and EOF, so a negative char must be converted
  // first. The caller's text is changed even when the id is then refused.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (!CheckDeviceIdAssignable(main, text, kind.Classes)) {
    ShowMessage(Translate("Duplicated device Id or Id doesn't match device type"), {}, MsgIcon::Error,
                MsgButtons::Ok);
    return false;
  }
  variable.Value = text;
  return true;
}
