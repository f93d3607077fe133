// The data sheet's choice lists and acceptances that need the host: the
// items of a node choice (the nodes of a class in a scope of the plant tree),
// the collected devices a "U:" row offers, and what accepting a collected
// device or a typed identifier does to the sheet.
#pragma once

#include <string>
#include <vector>

#include "corvida/plant/TreePersistence.h"
#include "platform/datasheet/ValueChecks.h"
#include "platform/datasheet/VariableKind.h"

class TDeviceData;
class TDeviceVariable;
class TMainInterface;
class TTreeNode;

// The items of a node choice's editor for the sheet's `node`: the fixed
// entries (NodeChoiceFixedItems), then for each class of the kind's list in
// order every node of exactly that class in the scope's subtree, pre-order:
// its text (for "C?" the special text when its property equals the special
// value) and its property as the value.
std::vector<TChoiceItem> NodeChoiceItems(TMainInterface& main, TTreeNode* node,
                                         const TVariableKindInfo& kind);

// The collected devices of the current plant whose class is one of the kind's
// classes, ordered by identifier: "<id>  <description>" with the identifier
// as value. Database errors pass to the caller.
std::vector<TChoiceItem> CollectedDeviceItems(TMainInterface& main, const TVariableKindInfo& kind);

// Accepting collected device `item` on `variable`: its value := the item's
// value; when the variable is named Translate("S/N or Id code") and
// `describe` is on, the variables named Translate("Description") and
// Translate("User name E.P. display row 1"), where present, take the item's
// description.
void AcceptCollectedDevice(TDeviceData& data, TDeviceVariable& variable, const TChoiceItem& item,
                           bool describe);

// Accepting a typed identifier on a "U:" row: upper-cased, and stored in
// `variable` when CheckDeviceIdAssignable allows it for the kind's classes.
// Refused: an error box "Duplicated device Id or Id doesn't match device
// type" and no change. `text` is upper-cased in place; true when stored.
bool AcceptTypedDeviceId(TMainInterface& main, TDeviceVariable& variable, const TVariableKindInfo& kind,
                         std::string& text);
