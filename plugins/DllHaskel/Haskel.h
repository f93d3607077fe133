// The PABX interface: the plant's link to a telephone exchange. It stands
// among the users of a users' group or under a receiver side, counts as a
// user there, and holds users of its own: its first two children's call
// addresses are its system and second address, kept in step at every
// renumbering; a reference to a user that is removed is dropped. It is
// programmed with the call modules' configuration message.
#pragma once

#include <cstdint>

class TTreeNode;

namespace haskel {

inline constexpr char kClassId[] = "Haskel";

// Fields of the interface's row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldSystemAddress[] = "CfgPabxAddrA";
inline constexpr char kFieldAuxAddress[] = "CfgPabxAddrAuxA";
inline constexpr char kFieldSecondAddress[] = "CfgPabxAddrB";
inline constexpr char kFieldCallProgress[] = "CfgCallProgress";

// Captions (English; translated where used).
inline constexpr char kSystemAddressCaption[] = "System Address";
inline constexpr char kAuxAddressCaption[] = "Pabx aux call address";
inline constexpr char kSecondAddressCaption[] = "Pabx 2nd call address";
inline constexpr char kCallProgressCaption[] = "Call progress to";

// Event handlers (the frame's TEventHandler shape).
int OnAcceptDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodeRemoved(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace haskel
