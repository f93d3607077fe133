// The receiver interfaces' shared implementation: one receiver belongs to one
// user, is configured by one bus message with that user's call address, two
// further calls, an intercom call number and a call-progress address, and
// hangs under a user or under the receiver side of a multi-user interface.
// Every member library (DllLustra, DllPendor, DllBrovina, DllOldra) is this
// code with its own TReceiverMember: the member's two entry functions hand
// theirs to ReceiverPluginParameters and ReceiverHandlerHooks when the
// library is loaded.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

class TTreeNode;

// The library's own GetData (the interface object's); "" without one.
std::string OwnData(TTreeNode* node, const std::string& name);

namespace receivers {

// The text a new node of a receiver type gets: `ClassId` names the type.
struct TReceiverTypeName {
  const char* ClassId;
  const char* Text;
};

// Everything in which one member differs from the others.
struct TReceiverMember {
  // The class identifier in the member's texts: the data table whose name
  // "Cannot open the table" shows, the "U:" list of its identifier row.
  const char* ClassId;
  // The model word of the load banner and of the unknown-name traces.
  const char* ModelWord;
  // The text of a new node, unless `TypeNames` names the dropped class.
  const char* Description;
  // The prefix of the member's debug lines ("Lustra: ").
  const char* DebugPrefix;
  // The status text of a factory reset, "%s" the identifier (English).
  const char* FactoryStatus;
  // The status text while programming, "%s" the identifier (English); null:
  // the host's ShowSynchronizing.
  const char* ProgramStatus = nullptr;
  // Texts of new nodes by dropped class, tested in order; empty: every node
  // gets `Description`.
  std::span<const TReceiverTypeName> TypeNames = {};
  // A new node takes the identifier the drop carries, when it carries one.
  bool TakesDroppedId = false;
  // The identifier row lists the collected devices of the node's own class
  // rather than of `ClassId`.
  bool ListsOwnClass = false;
  // Programming writes its two debug lines around the message.
  bool TracesProgramming = false;
};

// The member the library was loaded as; set by ReceiverPluginParameters.
const TReceiverMember& Member();

// The frame's parameters and the common handlers' hooks of a member, kept
// for the life of the library. The member's PluginParameters() and
// CommonHandlerHooks() answer them.
const TPluginParameters& ReceiverPluginParameters(const TReceiverMember& member);
const TCommonHandlerHooks& ReceiverHandlerHooks();

// Fields of the receiver's row in its type's data table.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldSystemAddress[] = "CfgAddr1";
inline constexpr char kFieldCall2[] = "CfgAddr2";
inline constexpr char kFieldCall3[] = "CfgAddr3";
inline constexpr char kFieldCallProgress[] = "CfgCallProgress";
inline constexpr char kFieldIntercom[] = "CfgIntercommIndex";

// CfgAddr1 of a receiver whose external call is off.
inline constexpr int kNoExternalCall = -9999;
// The highest intercom call number.
inline constexpr int kMaxIntercom = 10;

// Captions (English; translated where used).
inline constexpr char kSystemAddressCaption[] = "System Address";
inline constexpr char kCall1Caption[] = "Call 1";
inline constexpr char kCall2Caption[] = "Call 2";
inline constexpr char kCall3Caption[] = "Call 3";
inline constexpr char kCallProgressCaption[] = "Call progress to";
inline constexpr char kIntercomCaption[] = "Intercom call";
inline constexpr char kExternalCallCaption[] = "External call";
inline constexpr char kIdentifierCaption[] = "S/N or Id code";
// Pick lists (English; translated after their "P:").
inline constexpr char kExternalCallList[] = "No call=0,Call=1";
inline constexpr char kIntercomList[] = "None=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9,10=10";
// Choice rows of call addresses.
inline constexpr char kUserChoice[] = "C:*,USER,$$AddressVyr";
inline constexpr char kUserOrSwitchboardChoice[] = "C:*,USER;Dronik,$$AddressVyr";

// The data sheet of a receiver; true when its row was found.
bool BuildDataSheet(TTreeNode* node);
// The receiver's captions bound to its row, in the order the frame tests
// them after the "$$" answers.
std::span<const TVariableRow> ReceiverCaptions();
// "$$ActiveAddressVyrList": the call addresses the receiver answers.
std::string AnswerActiveAddresses(const TVariableCall& call);

// Event handlers (the frame's TEventHandler shape).
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace receivers
