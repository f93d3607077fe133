// The Zq plate's own parts, shared by the units of DllSimbra: the class
// identifiers it meets, the fields of its row in table Simbra, its captions,
// the plate's rank among the plates of its position, and the handlers the
// event table calls. A plate is a node of class "Simbra" under a Zq plate
// position (PLATEZq) of a Zq block (BLOCKZq) of a block controller (Garvo).
// The first plate of a position is the master: it takes four call addresses
// for the group; each other plate (a slave) takes one of them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class TTreeNode;
struct TVariableRow;

namespace simbra {

// The class identifier and model word of the library.
inline constexpr char kClassId[] = "Simbra";

// Class identifiers of the other nodes the plate looks at.
inline constexpr char kPositionClass[] = "PLATEZq";
inline constexpr char kZqBlockClass[] = "BLOCKZq";
inline constexpr char kControllerClass[] = "Garvo";
inline constexpr char kSwitchboardClass[] = "Dronik";
inline constexpr char kUserClass[] = "USER";

// Plates under one position.
inline constexpr int kPlatesPerPosition = 4;
// Call addresses a master takes for its group.
inline constexpr int kGroupAddresses = 4;

// Fields of the plate's Simbra row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldAddress[] = "CfgAddr";
inline constexpr char kFieldLastAddress[] = "CfgLastSimbraAddr";
inline constexpr char kFieldBlockUserFirst[] = "CfgBlockUserFirst";
inline constexpr char kFieldBlockUserCount[] = "CfgBlockUserCount";
inline constexpr char kFieldCallOffset[] = "CfgBlockCallOffset";
inline constexpr char kFieldUsedButtons[] = "CfgUsedButtons";
inline constexpr char kFieldPlateType[] = "CfgPlateType";
inline constexpr char kFieldButtonMode[] = "CfgButtonMode";
inline constexpr char kFieldPanelMode[] = "CfgPEMode";
inline constexpr char kFieldPorterButton[] = "CfgPorterButtonEn";
inline constexpr char kFieldConfigMode[] = "CfgPEConfigMode";

// Captions (English; translated where used).
inline constexpr char kAddressCaption[] = "System Address";
inline constexpr char kLastAddressCaption[] = "Last Simbra block address";
inline constexpr char kFirstCallCaption[] = "First user call";
inline constexpr char kButtonsCaption[] = "Call buttons 1..4: number";
inline constexpr char kButtonModeCaption[] = "Aux2 receiver button mode";
inline constexpr char kPanelModeCaption[] = "E.P. selection";
inline constexpr char kPorterButtonCaption[] = "E.P. pushbutton 1 mode";
// Pick lists and choice types (English tails; translated where used).
inline constexpr char kButtonsList[] = "0=0,1=1,2=2,3=3,4=4";
inline constexpr char kButtonModeList[] = "Porter call=True,Aux command=False";
inline constexpr char kPanelModeList[] = "Zq & Vyr Entry panels=True,Zq Entry panels only=False";
inline constexpr char kPorterButtonList[] = "Porter call=True,User call=False";
inline constexpr char kFirstCallChoice[] = "C!...,USER,";

// The plate's 1-based position among the Simbra children of its parent; 0
// for a node without a parent.
int RankOf(TTreeNode* node);
// True for the first plate of its position (rank 1 or less).
inline bool IsMaster(TTreeNode* node) { return RankOf(node) <= 1; }
// The master of the plate's position: its parent's first Simbra child.
TTreeNode* MasterOf(TTreeNode* node);

// The data sheet of the plate: true when its row was found.
bool BuildDataSheet(TTreeNode* node);

// Event handlers (the frame's TEventHandler shape).
int OnAcceptDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingSetNewAddress(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// The plate's variables in the order the frame tests them (SimbraVariables.cpp).
std::span<const TVariableRow> PlateVariables();

}  // namespace simbra
