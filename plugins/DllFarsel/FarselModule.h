// The relay module's own parts, shared by the units of DllFarsel: the class
// identifiers it meets, the fields of its row, the captions and pick lists of
// its three relays, and the handlers and routines that the event table, the
// variables and the data sheet call. A module is a node of class "Farsel"
// under an ACCESS group, with one row in its type's data table located by the
// plant code and its physical identifier.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class TTreeNode;
struct TVariableRow;

namespace farsel {

// The class identifier and model word of the library.
inline constexpr char kClassId[] = "Farsel";

// Class identifiers of the other nodes the module looks at.
inline constexpr char kAccessClass[] = "ACCESS";
inline constexpr char kMainEntranceClass[] = "MAIN";
inline constexpr char kBlockControllerClass[] = "Garvo";
inline constexpr char kUserClass[] = "USER";
inline constexpr char kUsersClass[] = "USERS";
inline constexpr char kDoorPanelClass[] = "Velmar";
inline constexpr char kButtonPanelClass[] = "Tobrin";
inline constexpr char kSwitchboardClass[] = "Dronik";

// Fields of the module's row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldSubnet[] = "CfgSubnet";
inline constexpr char kFieldNode[] = "CfgNode";
inline constexpr char kFieldAddress[] = "CfgAddr";
inline constexpr char kFieldSoftware[] = "Software";

// The fields and captions of one relay (index 0 to 2 for relays 1 to 3).
struct TRelay {
  const char* TimeField;
  const char* AuxField;
  const char* LockField;
  const char* FirstField;
  const char* LastField;
  const char* EntryField;
  const char* TimeCaption;
  const char* AuxCaption;
  const char* LockCaption;
  const char* FirstCaption;
  const char* LastCaption;
  const char* EntryCaption;
  // The command a new module gives the relay (door open, AUX 2, AUX 1).
  int DefaultAux;
};
inline constexpr TRelay kRelays[3] = {
    {"CfgRelayTime1", "CfgAuxRelay1", "CfgRelayAddr1", "CfgAuxRelay1UserFirst", "CfgAuxRelay1UserLast",
     "CfgRelayEntry1", "Relay 1 timing", "Relay 1 aux button", "Relay 1 door lock select",
     "Relay1 aux button:first number", "Relay1 aux button:last number", "Relay1 activation by Input 1", 0},
    {"CfgRelayTime2", "CfgAuxRelay2", "CfgRelayAddr2", "CfgAuxRelay2UserFirst", "CfgAuxRelay2UserLast",
     "CfgRelayEntry2", "Relay 2 timing", "Relay 2 aux button", "Relay 2 door lock select",
     "Relay2 aux button:first number", "Relay2 aux button:last number", "Relay2 activation by Input 2", 2},
    {"CfgRelayTime3", "CfgAuxRelay3", "CfgRelayAddr3", "CfgAuxRelay3UserFirst", "CfgAuxRelay3UserLast",
     "CfgRelayEntry3", "Relay 3 timing", "Relay 3 aux button", "Relay 3 door lock select",
     "Relay3 aux button:first number", "Relay3 aux button:last number", "Relay3 activation by Input 3", 1},
};
// The settings keys of the timings a new module takes.
inline constexpr const char* kRelayTimeKeys[3] = {"Relay1Time", "Relay2Time", "Relay3Time"};

// Pick lists (English; translated where used): 16 timings and 16 commands,
// each travelling in four bits of the configuration.
inline constexpr char kTimingList[] =
    "Bistable=0,1s=1,2s=2,4s=3,8s=4,16s=5,30s=6,60s=7,120s=8,180s=9,240s=10,300s=11,600s=12,900s=13,"
    "1800s=14,3600s=15";
inline constexpr char kCommandList[] =
    "0:Door open=0,1:AUX 1=1,2:AUX 2=2,3:Intercom 1=3,4:Intercom 2=4,5:Intercom 3=5,6:Intercom 4=6,"
    "7:Intercom 5=7,8:Intercom 6=8,9:Intercom 7=9,10:Intercom 8=10,11:Intercom 9=11,12:Intercom 10=12,"
    "13:not used=13,14:not used=14,15:not used=15";
inline constexpr char kEntryList[] = "Disabled=False,Enabled=True";
// Choices of a call address (not translated): the door lock among users,
// panels, push-button controllers, plates and switchboards; the aux ranges
// among users and switchboards.
inline constexpr char kLockChoice[] = "C:*,USER;Velmar;Tobrin;Simbra;Dronik,$$AddressVyr";
inline constexpr char kRangeChoice[] = "C:*,USER;Dronik,$$AddressVyr";

// The library's own GetData (the interface object's).
std::string OwnData(TTreeNode* node, const std::string& name);
// The physical identifier of the node's record; "" without one.
std::string PhysicalIdOf(TTreeNode* node);

// The data sheet (the host's shared TDeviceData bound to the node): true
// when the module's row was found.
bool BuildDataSheet(TTreeNode* node);
// Checks the three aux ranges of the edited sheet; each wrong one shows its
// own message.
bool ValidateDataSheet(TTreeNode* node);

// Event handlers (the frame's TEventHandler shape).
int OnAcceptDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDataSheetButton(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// The module's variables in the order the frame tests them.
std::span<const TVariableRow> ModuleVariables();

}  // namespace farsel
