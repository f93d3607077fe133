// The multi-user push-button interface's own parts, shared by the units of
// DllKemra. The interface comes as two device types: "Kemra.U", under a block
// controller, with 64 keys each holding one user's call address, and
// "Kemra.O", under one user, whose one key holds that user's address; both
// have ten push buttons, each an intercom or an AUX button. The keys and
// buttons follow the users and receivers below the interface. One row per
// interface in table Kemra, found by the plant code and the identifier.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

class TTreeNode;

namespace kemra {

// The model word of the library, for both device types.
inline constexpr char kModelWord[] = "Kemra.U";
inline constexpr char kUnitClass[] = "Kemra.U";
inline constexpr char kReceiverSideClass[] = "Kemra.O";

// Parents of a unit.
inline constexpr char kBlockControllerClass[] = "Garvo";
inline constexpr char kZqBlockClass[] = "BLOCKZq";
// Units under one block controller or block, at most.
inline constexpr int kMaxUnitsUnderBlock = 50;

// The receivers whose intercom calls mark the push buttons, in this order.
inline constexpr char kCompatibleReceivers[] =
    "Brovina;Oldra;Tervin;Lustra;Pendor;Orsel;Orsan;Pavro;Pavno;Mirsk;Quendo;Solk;Solkana;Dreva;Wimbo";
// True when `classId` is one whole entry of the list.
bool IsCompatibleReceiver(const std::string& classId);

inline constexpr int kKeyCount = 64;
inline constexpr int kButtonCount = 10;

// Fields of the row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
// "CfgAddressKeyNN" of key `key` (1 to 64) and "CfgIntercommNN" of button
// `button` (1 to 10).
std::string KeyField(int key);
std::string ButtonField(int button);

// Captions (English formats; translated, checked, where used).
inline constexpr char kKeyCaptionFormat[] = "User %02d";
inline constexpr char kButtonCaptionFormat[] = "Push button %02d";
inline constexpr char kButtonList[] = "Intercom=True,AUX=False";
inline constexpr char kIntercomCaption[] = "Intercom call";

// The number a key caption (`format` kKeyCaptionFormat) or a push-button
// caption (kButtonCaptionFormat) names: the translated caption's text before
// its number, then two characters read as the number. 0 when `name` is no
// such caption or its number lies outside 1 to `highest`.
int CaptionNumber(const std::string& name, const char* format, int highest);

// True for a node of the receiver side.
bool IsReceiverSide(TTreeNode* node);

// The library's own GetData (the interface object's).
std::string OwnData(TTreeNode* node, const std::string& name);

// The data sheet; true when the row was found.
bool BuildDataSheet(TTreeNode* node);
// The variables, in the order the frame tests them.
std::span<const TVariableRow> KemraVariables();

// Event handlers (the frame's TEventHandler shape).
int OnAcceptDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodeCustomized(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace kemra
