// The door panel's own parts, shared by the units of DllVelmar: the class
// identifiers it meets, the fields of its row in table Velmar, the row opened
// for one handler, statements with bound values, and the handlers and
// routines that the event table, the variables and the data sheet call. A
// panel is a node of class "Velmar" under an entry plate, with one Velmar row
// located by the plant code and its physical identifier, its display message
// pages in Testi and its user links in ListaDispositivi.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/DataValue.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DataSheetRows.h"

class TTreeNode;
class TTable;
struct TVariableRow;

namespace velmar {

// The class identifier and model word of the library.
inline constexpr char kClassId[] = "Velmar";

// Class identifiers of the other nodes the panel looks at.
inline constexpr char kPlateClass[] = "PLATEVyr";
inline constexpr char kBlockControllerClass[] = "Garvo";
inline constexpr char kPorterGroupClass[] = "PORTER";
inline constexpr char kSwitchboardClass[] = "Dronik";
inline constexpr char kUserClass[] = "USER";
inline constexpr char kRelayModuleClass[] = "Farsel";
inline constexpr char kMainEntranceClass[] = "MAIN";
inline constexpr char kButtonPanelClass[] = "Tobrin";

// Fields of the panel's Velmar row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldAddress[] = "CfgAddr";
inline constexpr char kFieldSubnet[] = "CfgSubnet";
inline constexpr char kFieldNode[] = "CfgNode";
inline constexpr char kFieldDevsFirst[] = "CfgDevsFirst";
inline constexpr char kFieldDevsLast[] = "CfgDevsLast";
inline constexpr char kFieldUsersFirst[] = "CfgUsersFirst";
inline constexpr char kFieldUsersLast[] = "CfgUsersLast";
inline constexpr char kFieldDoorTime[] = "CfgDoorTmt";
inline constexpr const char* kFieldModeFlags[4] = {"CfgModeDCon1", "CfgModeDCon2", "CfgModeDCon3",
                                                   "CfgModeDCon4"};
inline constexpr char kFieldBacklight[] = "CfgModeFix_Lum";
inline constexpr char kFieldPanelType[] = "CfgModeEPType";
inline constexpr char kFieldAuxTime[] = "CfgAuxTmt";
inline constexpr char kFieldPayPhone[] = "CfgPPAddr";
inline constexpr char kFieldRelayModule[] = "CfgFarselAddr";
inline constexpr char kFieldShowLogo[] = "CfgDisplayOstrelLogo";
inline constexpr const char* kFieldLines[4] = {"CfgLine1", "CfgLine2", "CfgLine3", "CfgLine4"};
inline constexpr char kFieldCodePage[] = "CfgCodePage";
inline constexpr char kFieldSoftware[] = "Software";
inline constexpr const char* kFieldSecretCodes[3] = {"UtnDefaultCodSegreto1", "UtnDefaultCodSegreto2",
                                                     "UtnDefaultCodSegreto3"};
inline constexpr const char* kFieldSecretModules[3] = {
    "UtnDefaultIndirizzoFarsel1", "UtnDefaultIndirizzoFarsel2", "UtnDefaultIndirizzoFarsel3"};
inline constexpr const char* kFieldSecretRelays[3] = {"UtnDefaultIndiceRele1", "UtnDefaultIndiceRele2",
                                                      "UtnDefaultIndiceRele3"};
inline constexpr char kFieldDoorOpenCode[] = "UtnDefaultCodApriporta";
inline constexpr char kFieldAuxCode[] = "UtnDefaultCodAusiliario";

// One tradesman time band field with the settings key of its creation value
// and its data-sheet caption, Monday start first, Sunday stop last.
struct TTimeBand {
  const char* Field;
  const char* SettingsKey;
  const char* Caption;
};
inline constexpr TTimeBand kTimeBands[14] = {
    {"CfgLu_Start", "ServiceMonStart", "Tradesman: Monday start time"},
    {"CfgLu_Stop", "ServiceMonStop", "Tradesman: Monday stop time"},
    {"CfgMa_Start", "ServiceTueStart", "Tradesman: Tuesday start time"},
    {"CfgMa_Stop", "ServiceTueStop", "Tradesman: Tuesday stop time"},
    {"CfgMe_Start", "ServiceWedStart", "Tradesman: Wednesday start time"},
    {"CfgMe_Stop", "ServiceWedStop", "Tradesman: Wednesday stop time"},
    {"CfgGi_Start", "ServiceThuStart", "Tradesman: Thursday start time"},
    {"CfgGi_Stop", "ServiceThuStop", "Tradesman: Thursday stop time"},
    {"CfgVe_Start", "ServiceFriStart", "Tradesman: Friday start time"},
    {"CfgVe_Stop", "ServiceFriStop", "Tradesman: Friday stop time"},
    {"CfgSa_Start", "ServiceSatStart", "Tradesman: Saturday start time"},
    {"CfgSa_Stop", "ServiceSatStop", "Tradesman: Saturday stop time"},
    {"CfgDo_Start", "ServiceSunStart", "Tradesman: Sunday start time"},
    {"CfgDo_Stop", "ServiceSunStop", "Tradesman: Sunday stop time"},
};

// Captions shared by several units (English; translated where used).
inline constexpr const char* kLineCaptions[4] = {"Audio/Video line 1", "Audio/Video line 2",
                                                 "Audio/Video line 3", "Audio/Video line 4"};
inline constexpr char kLineUseFormat[] = "Use Audio/Video line nr. %02d";
inline constexpr const char* kSecretCodeCaptions[3] = {
    "E.P. secret code 1:user code", "E.P. secret code 2:user code", "E.P. secret code 3:user code"};
inline constexpr const char* kSecretModuleCaptions[3] = {
    "E.P. secret code 1:Farsel", "E.P. secret code 2:Farsel", "E.P. secret code 3:Farsel"};
// The third one is spelled "realy": the data sheet and the variables agree on it.
inline constexpr const char* kSecretRelayCaptions[3] = {
    "E.P. secret code 1:relay n.", "E.P. secret code 2:relay n.", "E.P. secret code 3:realy n."};
inline constexpr char kDoorOpenCodeCaption[] = "Door open code";
inline constexpr char kAuxCodeCaption[] = "Aux command code";
inline constexpr char kAuxTimeCaption[] = "Aux command time (5..1275 s)";
inline constexpr char kDoorTimeCaption[] = "Door open time (s)";
inline constexpr char kPanelTypeCaption[] = "E.P. type";
inline constexpr char kBacklightCaption[] = "Backlight mode";
inline constexpr char kPayPhoneCaption[] = "Pay phone address";
inline constexpr char kRelayModuleCaption[] = "Farsel for secret codes";
inline constexpr char kShowLogoCaption[] = "Display Ostrel logo";
inline constexpr char kFontCaption[] = "Device font";
// Pick lists (English; translated where used).
inline constexpr char kPanelTypeList[] = "Audio=True,Audio/Video=False";
inline constexpr char kBacklightList[] = "Always on=True,Timed=False";
inline constexpr char kYesNoList[] = "Yes=True,No=False";
inline constexpr char kFontList[] = "US=Ostrel437,Cyrillic=Ostrel866,European=Ostrel850";
inline constexpr char kRelayList[] = "None=0,Relay 1=1,Relay 2=2,Relay 3=3";
// The device font a panel without one uses.
inline constexpr char kDefaultFont[] = "Ostrel437";

// The device's row for the time of one handler.
using TPanelRow = TDeviceRow;

// One value bound to a ":name" placeholder. An empty text binds null, as the
// dataset layer stores an empty field.
using TBoundValue = std::pair<const char*, TValue>;

// Runs one statement of the main database with every value bound. A failure
// shows the host's message for a statement that cannot run ("Cannot open the
// table" and the statement) and answers false.
bool RunStatement(const std::string& sql, const std::vector<TBoundValue>& values);

// The nearest node of class "Garvo" among `node` and its ancestors; null
// when there is none.
TTreeNode* BlockControllerOf(TTreeNode* node);

// The physical identifier of the node's record; "" without one.
std::string PhysicalIdOf(TTreeNode* node);

// True when the panel's Software field contains "QUM7T".
bool IsQUM7TSoftware(TTreeNode* node);

// A tradesman time setting (four digits, hours then minutes) as a time of
// day: hours limited to 23 and minutes to 59; 00:00 when the key is missing,
// empty or not made of digits.
TDateTime ReadServiceTime(const std::string& key);

// The library's own GetData (the interface object's): the frame's.
using ::OwnData;

// Writes the panel's default display message pages into Testi, after
// removing every page of its identifier.
void InsertDefaultMessages(TTreeNode* node);

// Links the panel to the users in its scope (ListaDispositivi), after
// removing its earlier links.
void InsertUserLinks(TTreeNode* node, const std::string& physicalId);

// The data sheet of the panel (the host's shared TDeviceData bound to the
// node): true when the panel's row was found.
bool BuildDataSheet(TTreeNode* node);
// Checks the edited sheet; every failing check shows its own message.
bool ValidateDataSheet(TTreeNode* node);

// Renames the panel with its row, its user links and its message pages;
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
int OnRenumberingSetNewAddress(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodeCustomized(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// The panel's variables in the order the frame tests them (VelmarVariables.cpp).
std::span<const TVariableRow> PanelVariables();

}  // namespace velmar
