// The user plug-in's own parts, shared by its units: the user's record in
// table Utenti (field names), the default call code of a user's place in the
// tree, and the handlers that the event table and the variables call. A user
// is a node of class "USER" with one Utenti row, located by the plant code
// and the node's virtual physical identifier; it never reaches the bus.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plugins/frame/CommonHandlers.h"

class TTreeNode;
struct TVariableRow;
class TTable;

namespace user_device {

// The class identifier and model word of the library.
inline constexpr char kClassId[] = "USER";

// Class identifiers that the placement rule and the call codes look at.
inline constexpr char kUsersClass[] = "USERS";
inline constexpr char kPabxClass[] = "Haskel";
inline constexpr char kBlockControllerClass[] = "Garvo";
inline constexpr char kZqBlockClass[] = "BLOCKZq";
inline constexpr char kZqPlateClass[] = "Simbra";
inline constexpr char kMultiUserClass[] = "Kemra.U";

// Fields of the user's Utenti row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldAddress[] = "UtnIndirizzoVyr";
inline constexpr char kFieldFont[] = "FntCodice";
inline constexpr const char* kFieldNameRows[4] = {"UtnNomeLinea1", "UtnNomeLinea2", "UtnNomeLinea3",
                                                  "UtnNomeLinea4"};
inline constexpr char kFieldBlockCode[] = "UtnCodPersonalizzato";
inline constexpr char kFieldMainCode[] = "UtnCodPersonalizzatoDronik";
inline constexpr char kFieldPreviousCode[] = "UtnCodPrecedente";
inline constexpr char kFieldPhone[] = "UtnTelefono";
inline constexpr char kFieldDoorOpenCode[] = "UtnDefaultCodApriporta";
inline constexpr char kFieldAuxCode[] = "UtnDefaultCodAusiliario";
inline constexpr const char* kFieldSecretCodes[3] = {"UtnDefaultCodSegreto1", "UtnDefaultCodSegreto2",
                                                     "UtnDefaultCodSegreto3"};
inline constexpr const char* kFieldRelayModules[3] = {
    "UtnDefaultIndirizzoFarsel1", "UtnDefaultIndirizzoFarsel2", "UtnDefaultIndirizzoFarsel3"};
inline constexpr const char* kFieldRelays[3] = {"UtnDefaultIndiceRele1", "UtnDefaultIndiceRele2",
                                                "UtnDefaultIndiceRele3"};
inline constexpr char kFieldDisplayOnPlate[] = "UtnDisplayOnPlate";
inline constexpr char kFieldCodesByHand[] = "UtnChgPersonalizzato";
inline constexpr char kFieldState[] = "DspStato";
inline constexpr const char* kFieldAliases[3] = {"UtnNomeAlias1", "UtnNomeAlias2", "UtnNomeAlias3"};

// An alias name: four display rows of 20 characters in one text.
inline constexpr int kAliasRowCount = 4;
inline constexpr int kAliasRowWidth = 20;

// The device's row for the time of one handler.
using TUserRow = TDeviceRow;

// What UtnChgPersonalizzato holds once a call code was typed by hand.
inline constexpr char kCodesByHand[] = "TRUE";

// The two ordinals of a user's place: `Block` of its nearest block
// controller among the controllers of that controller's tree level, `User`
// of the user among the users of that controller's subtree, both counted in
// pre-order from 1. Without a controller ancestor `Block` is 0 and `User`
// counts the users of the whole tree.
struct TUserOrdinals {
  int Block = 0;
  int User = 0;
};
TUserOrdinals UserOrdinals(TTreeNode* user);

// The default call code of the ordinals: the block ordinal in decimal, then
// the user ordinal in decimal with at least three digits ("1005", "121234").
std::string DefaultCallCode(const TUserOrdinals& ordinals);

// Whether the row's UtnChgPersonalizzato says the codes were typed by hand.
// A text that is no truth value counts as typed by hand, so that the codes it
// guards are never overwritten on a guess.
bool CodesTypedByHand(TTable& row);

// The data sheet of the user (the host's shared TDeviceData bound to the
// node): true when the user's row was found.
bool BuildDataSheet(TTreeNode* node);

// Event handlers (the frame's TEventHandler shape).
int OnRenumberingSetNewAddress(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// Does nothing and answers 0: the user has nothing to read back.
int RefuseEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// A user's physical identifier never changes: answers false and changes
// nothing.
bool ChangePhysicalId(TTreeNode* node, const std::string& newId);

// The user's variables in the order the frame tests them (UserVariables.cpp).
std::span<const TVariableRow> UserVariables();

// The library's own GetData (the interface object's), for the data sheet and
// the report, which read every value as the variables answer it.
std::string OwnData(TTreeNode* node, const std::string& name);

}  // namespace user_device
