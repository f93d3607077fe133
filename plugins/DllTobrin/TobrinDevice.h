// The push-button controller's own parts, shared by the units of DllTobrin:
// the class identifiers it meets, the fields of its row, its captions and
// pick lists, and the handlers and routines that the event table, the
// variables and the data sheet call. A controller is a node of class
// "Tobrin" directly under an entry plate (PLATEVyr), with one row in its
// type's data table located by the plant code and its physical identifier;
// it serves up to 64 call buttons, the first four of which may carry a
// special function instead of a call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TTreeNode;
struct TVariableRow;

namespace tobrin {

// The class identifier and model word of the library.
inline constexpr char kClassId[] = "Tobrin";

// Class identifiers of the other nodes the controller looks at.
inline constexpr char kPlateClass[] = "PLATEVyr";
inline constexpr char kBlockControllerClass[] = "Garvo";
inline constexpr char kPorterGroupClass[] = "PORTER";
inline constexpr char kDoorPanelClass[] = "Velmar";
inline constexpr char kSwitchboardClass[] = "Dronik";
inline constexpr char kMainEntranceClass[] = "MAIN";
inline constexpr char kUserClass[] = "USER";

// The number of call buttons, and of those that may carry a special function.
inline constexpr int kButtons = 64;
inline constexpr int kSpecialButtons = 4;
// Special functions of the first buttons.
inline constexpr int kUserCall = 0;
inline constexpr int kPorterCall = 7;
inline constexpr int kTradesmanCall = 17;

// Fields of the controller's row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldAddress[] = "CfgAddr";
inline constexpr char kFieldSubnet[] = "CfgSubnet";
inline constexpr char kFieldNode[] = "CfgNode";
inline constexpr char kFieldGarvoFirst[] = "CfgGarvoFirst";
inline constexpr char kFieldGarvoLast[] = "CfgGarvoLast";
inline constexpr char kFieldUserFirst[] = "CfgUserFirst";
inline constexpr char kFieldUserLast[] = "CfgUserLast";
inline constexpr const char* kFieldSpecial[4] = {"CfgSpecialCmd1", "CfgSpecialCmd2", "CfgSpecialCmd3",
                                                 "CfgSpecialCmd4"};
inline constexpr char kFieldDoorTime[] = "CfgDoorTmt";
inline constexpr const char* kFieldLines[4] = {"CfgLine1", "CfgLine2", "CfgLine3", "CfgLine4"};
inline constexpr const char* kFieldModeFlags[4] = {"CfgModeDCon1", "CfgModeDCon2", "CfgModeDCon3",
                                                   "CfgModeDCon4"};
inline constexpr char kFieldPanelType[] = "CfgPEType";
inline constexpr char kFieldSoftware[] = "Software";
// "CfgAddressKey01" to "CfgAddressKey64": the call address of button 1 to 64.
std::string KeyField(int button);
// The call addresses of the users under `scope`, in tree order.
std::vector<int> UserAddresses(TTreeNode* scope);

// Captions (English; translated where used).
inline constexpr const char* kSpecialCaptions[4] = {"Push button 1 mode", "Push button 2 mode",
                                                    "Push button 3 mode", "Push button 4 mode"};
inline constexpr char kDoorTimeCaption[] = "Door open time (s)";
inline constexpr char kPanelTypeCaption[] = "E.P. type";
inline constexpr const char* kLineCaptions[4] = {"Audio/Video line 1", "Audio/Video line 2",
                                                 "Audio/Video line 3", "Audio/Video line 4"};
inline constexpr char kButtonFormat[] = "Call button %02d";
// Pick lists (English; translated where used).
inline constexpr char kSpecialList[] = "User call=0,Porter call=7,Tradesman call=17";
inline constexpr char kPanelTypeList[] = "Audio=True,Audio/Video=False";
inline constexpr char kYesNoList[] = "Yes=True,No=False";
// The choice of a user's call address for a call button (not translated).
inline constexpr char kUserChoice[] = "C:*,USER,$$AddressVyr";

// The caption of call button `button` in the current language.
std::string ButtonCaption(int button);

// The library's own GetData and SetData (the interface object's).
std::string OwnData(TTreeNode* node, const std::string& name);
bool OwnSetData(TTreeNode* node, const std::string& name, const std::string& value);
// The physical identifier of the node's record; "" without one.
std::string PhysicalIdOf(TTreeNode* node);
// The nearest node of class "Garvo" among `node` and its ancestors; null
// when there is none.
TTreeNode* BlockControllerOf(TTreeNode* node);

// The data sheet (the host's shared TDeviceData bound to the node): true
// when the controller's row was found.
bool BuildDataSheet(TTreeNode* node);
// Checks the edited sheet: the special functions from button 1 on without a
// gap, and room for them before the assigned call buttons.
bool ValidateDataSheet(TTreeNode* node);
// After a passing check: moves the assigned call buttons of the sheet into
// one run right after the special buttons.
void RearrangeCallButtons(TTreeNode* node);

// Event handlers (the frame's TEventHandler shape).
int OnAcceptDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodeCustomizeEnd(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDataSheetButton(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodeCustomized(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// The controller's variables in the order the frame tests them.
std::span<const TVariableRow> ControllerVariables();

}  // namespace tobrin
