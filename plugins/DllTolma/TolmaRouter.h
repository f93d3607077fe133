// The line router's own parts, shared by the units of DllTolma: the class
// identifiers it meets, the fields of its rows in the tables Tolma and
// TolmaBlocks, its captions, and the handlers that the event table, the
// variables and the data sheet call. A router is a node of class "Tolma.S"
// directly under the plant node, or of class "Tolma.M" under an entry panel
// or porter switchboard (two at most per parent), with one Tolma row located
// by the plant code and its physical identifier. A Tolma.S also owns the
// TolmaBlocks rows of its two A/V lines. It owns no call address.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class TTreeNode;
struct TVariableRow;

namespace tolma {

// The two class identifiers; the model word of the library is the second.
inline constexpr char kLineRouterClass[] = "Tolma.S";
inline constexpr char kPanelRouterClass[] = "Tolma.M";
inline constexpr char kModelWord[] = "Tolma.M";

// Class identifiers of the other nodes the router looks at.
inline constexpr char kPlantClass[] = "PLANT";
inline constexpr char kPanelRouterParents[] = "Tobrin;Velmar;Dronik";
inline constexpr char kControllerClass[] = "Garvo";
inline constexpr char kSwitchboardClass[] = "Dronik";
inline constexpr char kBlockSourceClasses[] = "Garvo;Dronik";

// Panel routers under one panel or switchboard.
inline constexpr int kMaxPanelRouters = 2;

// Fields of the router's Tolma row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldSubnet[] = "CfgSubnet";
inline constexpr char kFieldNode[] = "CfgNode";
inline constexpr const char* kFieldLines[4] = {"CfgLine1", "CfgLine2", "CfgLine3", "CfgLine4"};
inline constexpr const char* kFieldPorters[8] = {"CfgPorter1", "CfgPorter2", "CfgPorter3", "CfgPorter4",
                                                 "CfgPorter5", "CfgPorter6", "CfgPorter7", "CfgPorter8"};
inline constexpr char kFieldSoftware[] = "Software";

// Captions (English; translated where used).
inline constexpr char kLineCaption[] = "Audio/Video line";
inline constexpr char kLine1Caption[] = "Audio/Video line 1";
inline constexpr char kLine2Caption[] = "Audio/Video line 2";
inline constexpr char kPorterFormat[] = "E.p./porter %01d";
inline constexpr char kLineABlocks[] = "A/V line A blocks";
inline constexpr char kLineBBlocks[] = "A/V line B blocks";
// The choice of a porter: a device of the whole plant by its call address.
inline constexpr char kPorterType[] = "C:*,Dronik;Velmar;Tobrin,$$AddressVyr";

// The porter caption of entry panel or porter `n` (1 to 8) in the current language.
std::string PorterCaption(int n);

// True for a node of class Tolma.S.
bool IsLineRouter(TTreeNode* node);

// The data sheet of the router; true when its row was found.
bool BuildDataSheet(TTreeNode* node);
// The edited sheet: a panel router's two lines may not be equal unless 0.
bool ValidateDataSheet(TTreeNode* node);

// Event handlers (the frame's TEventHandler shape).
int OnAcceptDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDataSheetButton(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// The router's variables in the order the frame tests them (TolmaVariables.cpp).
std::span<const TVariableRow> RouterVariables();

}  // namespace tolma
