// What the devices that belong to one user share: the placement rule that
// decides under which node such a device may be dropped (receivers, call
// modules, the door-open module), the user that owns a device, the checks an
// identifier passes before it goes into a bus message or a new row, and the
// message for a device whose row is missing. GUI thread only; every answer
// comes from the host's tree through TMainInterface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDeviceData;
class TDeviceRow;
class TTable;
class TTreeNode;
struct TNodePrintRecord;
struct TVariableCall;

// Class identifiers the rule and the owners name.
inline constexpr char kUserClassId[] = "USER";
inline constexpr char kMultiUserUnitClassId[] = "Kemra.U";
inline constexpr char kMultiUserReceiverClassId[] = "Kemra.O";
inline constexpr char kPabxClassId[] = "Haskel";

// True when one more device of a user may go under `parent`: the parent is a
// user or the receiver side of a multi-user interface, and the devices
// already there stay below the limit. Under a multi-user unit (the parent is
// one or lies below one) the count is every typed node two levels below the
// unit, limit 64, or 10 when the parent is a receiver side; elsewhere the
// count is every direct child of the parent, limit 10, or 7 under a PABX
// interface. False for a null parent or one without a device type.
bool UserDeviceFitsUnder(TTreeNode* parent);
// The same rule with no parent-class test: the count and limit alone.
bool UserDeviceCountBelowLimit(TTreeNode* parent);

// evAcceptDrop (TEventHandler shape), record TAcceptDropRecord: 1 when
// UserDeviceFitsUnder(record's parent), else 0. No side effects.
int OnAcceptUserDeviceDrop(TTreeNode* self, TTreeNode* source, std::uint8_t code, void* record);

// The user a device belongs to: its parent, or its grandparent when the
// parent is the receiver side of a multi-user interface. Null for a null node.
TTreeNode* OwnerUserOf(TTreeNode* node);
// A node's "$$AddressVyr" as a call address: 0 when it is no number or
// negative (a user not yet numbered), or for a null node.
int CallAddressOf(TTreeNode* node);

// The first node of the plant tree whose record holds the physical
// identifier `id`; null when no live node holds it.
TTreeNode* LiveNodeHolding(const std::string& id);
// Renames a device (TChangePhysicalId shape) as the frame's ChangePhysicalId
// does, unless another node of the tree already holds `newId`: then nothing
// changes, the message "Duplicated phisical ID" with the identifier is shown,
// and the answer is false.
bool ChangeToUnheldPhysicalId(TTreeNode* node, const std::string& newId);

// The translation of "Cannot find device '%s' on plant %d" filled in; a
// translation whose conversions differ gives way to the English text.
std::string CannotFindDeviceText(const std::string& physicalId, int plant);

// Setters (TVariableSetter shape) of "$$Subnet" and "$$Node" of a device off
// the LON network: the value goes into the row's ImpSubnet or ImpNode where
// the row has such a field, and into the node's record as an integer (0 when
// it is no number). True.
bool SetZqSubnet(const TVariableCall& call, const std::string& value);
bool SetZqNode(const TVariableCall& call, const std::string& value);

// Every field of the row `table` stands on, as text: a copy that tells
// whether a rebuild changed the row.
std::vector<std::string> FieldTexts(TTable& table);

// ---- Parts of the handlers ------------------------------------------------------------

// Makes the node of a new device of `classId` with the identifier
// `physicalId` under `parent`, as a drop does: the class's pictures and a
// record with the class, the identifier, state "?" and addresses -1 (not
// loaded). Null, with nothing made, for an empty identifier, for one that
// another node of the tree holds (the message "Duplicated phisical ID: " and
// the identifier says so) and when the class's data table does not open (the
// host says why).
TTreeNode* AddCheckedDeviceNode(TTreeNode* parent, const std::string& classId, const std::string& physicalId);

// The host's shared data sheet of `node`, cleared, when the node's row is
// found; null, with the sheet left as it was, otherwise.
TDeviceData* ClearedDataSheet(TTreeNode* node);

// The message box "Cannot find device '%s' on plant %d" (translated, checked)
// with the node's identifier and the plant code.
void ShowCannotFindDevice(TTreeNode* node);

// The start of a device's band of the printout: the indent from the node's
// depth into the record, and the identifier line, "S/N or Id code: " and the
// identifier, "--" for a virtual one.
std::string PrintIdentifierLine(TTreeNode* node, const TNodePrintRecord& print);

// evSetFactoryDefault of a device known only by its identifier, record
// TSetFactoryDefaultRecord: the status text `statusFormat` (English, "%s"
// the identifier) while `send` writes the factory values, then " Done " or
// " FAIL! ". 0 with nothing sent when FactoryResetTarget (FamilyHelpers.h)
// gives no identifier: silently while not connected or for a virtual
// identifier. Nothing goes into the database. 1 or 0.
int ResetToFactory(void* record, const char* statusFormat, bool (*send)(const std::string& physicalId));
