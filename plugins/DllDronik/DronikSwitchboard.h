// The porter switchboard's own parts, shared by the units of DllDronik: the
// class identifiers it meets, the fields of its row in table Dronik, its
// captions, and the handlers and routines that the event table, the
// variables and the data sheet call. A switchboard is a node of class
// "Dronik" under a PORTER node, with one Dronik row located by the plant code
// and its physical identifier, and its user links in ListaDispositivi.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class TTreeNode;
struct TVariableRow;

namespace dronik {

// The class identifier and model word of the library.
inline constexpr char kClassId[] = "Dronik";

// Class identifiers of the other nodes the switchboard looks at.
inline constexpr char kPorterGroupClass[] = "PORTER";
inline constexpr char kPlateClass[] = "PLATEVyr";
inline constexpr char kMainEntranceClass[] = "MAIN";
inline constexpr char kUserClass[] = "USER";
inline constexpr char kBlockControllerClass[] = "Garvo";
inline constexpr char kDoorPanelClass[] = "Velmar";
inline constexpr char kButtonPanelClass[] = "Tobrin";
inline constexpr char kRelayModuleClass[] = "Farsel";
inline constexpr char kPlateZqClass[] = "Simbra";

// Fields of the switchboard's Dronik row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldAddress[] = "CfgAddr";
inline constexpr char kFieldSubnet[] = "CfgSubnet";
inline constexpr char kFieldNode[] = "CfgNode";
inline constexpr char kFieldPorterVideo[] = "CfgPorterVideo";
inline constexpr char kFieldCallTime[] = "CfgCallTmt";
inline constexpr char kFieldAuxPorterCall[] = "CfgAuxPorterCall";
inline constexpr char kFieldVideoActMode[] = "CfgVideoActMode";
inline constexpr char kFieldCallTransfer[] = "CfgCallTransfer";
inline constexpr char kFieldCallCode[] = "CfgCodPersonalizzato";
inline constexpr char kFieldSoftware[] = "Software";

// Captions (English; translated where used).
inline constexpr char kCallTimeCaption[] = "Call time (s)";
inline constexpr char kPorterVideoCaption[] = "Porter video camera";
inline constexpr char kAuxPorterCallCaption[] = "Porter call by aux cmd.";
inline constexpr char kVideoActModeCaption[] = "Video activation mode";
inline constexpr char kCallTransferCaption[] = "Call transfer to";
inline constexpr char kCallCodeCaption[] = "Call code";
inline constexpr char kSystemAddressCaption[] = "System Address";
// Pick lists (English; translated where used).
inline constexpr char kAuxPorterCallList[] =
    "0:Porter call=0,1:AUX 1=1,2:AUX 2=2,3:Intercom 1=3,4:Intercom 2=4,5:Intercom 3=5,6:Intercom 4=6,"
    "7:Intercom 5=7,8:Intercom 6=8,9:Intercom 7=9,10:Intercom 8=10,11:Intercom 9=11,12:Intercom 10=12,"
    "13:not used=13,14:not used=14,15:not used=15";
inline constexpr char kVideoActModeList[] = "By handset=False,Immediate=True";

// The nearest node of class "Garvo" among `node` and its ancestors; null
// when there is none.
TTreeNode* BlockControllerOf(TTreeNode* node);
// The physical identifier of the node's record; "" without one.
std::string PhysicalIdOf(TTreeNode* node);
// A decimal integer, `fallback` for a text that is no number.
int IntegerOr(const std::string& text, int fallback);
// The number of Dronik nodes of the plant tree.
int SwitchboardCount();

// The data sheet of the switchboard: true when its row was found.
bool BuildDataSheet(TTreeNode* node);
// Renames the switchboard with its row and every user link that names it;
// true when the row was found and changed.
bool ChangePhysicalId(TTreeNode* node, const std::string& newId);

// Event handlers (the frame's TEventHandler shape).
int OnAcceptDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodeAdded(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodeRemoved(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodeRemove(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDataSheetButton(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodeCustomized(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// Links the switchboard to every user of its nearest block controller's
// subtree (of the plant without one), after removing its earlier links.
void LinkUsers(TTreeNode* node);

// The switchboard's variables in the order the frame tests them.
std::span<const TVariableRow> SwitchboardVariables();

}  // namespace dronik
