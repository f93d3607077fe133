// The block controller's own parts, shared by the units of DllGarvo: the
// class identifiers it meets, the fields of its row in table Garvo, its
// captions, and the handlers and routines that the event table, the
// variables and the data sheet call. A block controller is a node of class
// "Garvo" directly under the plant node (in a combined plant under a Norvik
// gateway), with one Garvo row located by the plant code and its physical
// identifier. It owns no call address: it carries the ranges of the devices
// around it, recomputed from the tree after every address computation.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class TTreeNode;
struct TVariableRow;

namespace garvo {

// The class identifier and model word of the library.
inline constexpr char kClassId[] = "Garvo";

// Class identifiers of the other nodes the controller looks at.
inline constexpr char kPlantClass[] = "PLANT";
inline constexpr char kGatewayClass[] = "Norvik";
inline constexpr char kMainEntranceClass[] = "MAIN";
inline constexpr char kPlateClass[] = "PLATEVyr";
inline constexpr char kZqBlockClass[] = "BLOCKZq";
inline constexpr char kUserClass[] = "USER";
inline constexpr char kSwitchboardClass[] = "Dronik";
inline constexpr char kPanelClasses[] = "Velmar;Tobrin";
inline constexpr char kPlateClassZq[] = "Simbra";
// The plant kind of a combined plant.
inline constexpr char kCombinedPlantKind[] = "Vusk";

// Fields of the controller's Garvo row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldSubnet[] = "CfgSubnet";
inline constexpr char kFieldNode[] = "CfgNode";
inline constexpr char kFieldUserFirst[] = "CfgUserFirst";
inline constexpr char kFieldUserLast[] = "CfgUserLast";
inline constexpr char kFieldBlockFirst[] = "CfgBlockFirst";
inline constexpr char kFieldBlockLast[] = "CfgBlockLast";
inline constexpr char kFieldMainFirst[] = "CfgMainFirst";
inline constexpr char kFieldMainLast[] = "CfgMainLast";
inline constexpr char kFieldZqBase[] = "CfgSimbraBase";
inline constexpr char kFieldZqCount[] = "CfgSimbraMasterCount";
inline constexpr char kFieldDefaultDoor[] = "CfgDefDoorOpen";
inline constexpr char kFieldTalkTime[] = "CfgComTmt";
inline constexpr char kFieldCallTime[] = "CfgCallTmt";
inline constexpr char kFieldAux2Mode[] = "CfgButMode";
inline constexpr char kFieldAux1Mode[] = "CfgButEnab";
inline constexpr char kFieldBaseFlag[] = "CfgBaseProg";
inline constexpr const char* kFieldLines[4] = {"CfgLine1", "CfgLine2", "CfgLine3", "CfgLine4"};
inline constexpr char kFieldBlockPlate[] = "CfgBlockPlate";
inline constexpr char kFieldSoftware[] = "Software";

// Captions (English; translated where used).
inline constexpr char kTalkTimeCaption[] = "Talk time (s)";
inline constexpr char kCallTimeCaption[] = "Call time (s)";
inline constexpr char kAux2ModeCaption[] = "Aux2 button mode";
inline constexpr char kAux1ModeCaption[] = "Aux1/DoorOpen mode";
inline constexpr char kDefaultDoorCaption[] = "Default door open";
inline constexpr char kBlockPlateCaption[] = "Block Plate";
// The lines as the other libraries ask for them, and as the data sheet shows them.
inline constexpr const char* kLineCaptions[4] = {"Audio/Video line 1", "Audio/Video line 2",
                                                 "Audio/Video line 3", "Audio/Video line 4"};
inline constexpr const char* kSheetLineCaptions[4] = {"Torsk Audio/Video line 1", "Torsk Audio/Video line 2",
                                                      "Torsk Audio/Video line 3", "Torsk Audio/Video line 4"};
// Pick lists (English; translated where used).
inline constexpr char kAux2ModeList[] = "Porter call=True,Aux command=False";
inline constexpr char kAux1ModeList[] = "Enabled on call=False,Always enabled=True";

// The data sheet of the controller (the host's shared TDeviceData bound to
// the node): true when its row was found.
bool BuildDataSheet(TTreeNode* node);

// Event handlers (the frame's TEventHandler shape).
int OnAcceptDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// The controller's variables in the order the frame tests them (GarvoVariables.cpp).
std::span<const TVariableRow> ControllerVariables();

}  // namespace garvo
