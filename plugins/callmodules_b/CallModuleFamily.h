// The call modules' shared implementation: a call module answers calls to
// the user it stands under (its system address) and to up to two further
// users, may pass an unanswered call on (call progress), is configured by one
// bus message and hangs under a user or under the receiver side of a
// multi-user interface. Every member library is this code with its own
// TCallModuleMember: the member's two entry functions hand theirs to
// CallModulePluginParameters and CallModuleHandlerHooks when it is loaded.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plugin-interface/Events.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

class TTable;
class TTreeNode;

namespace callmodules {

// The text a new node of one of the member's classes gets.
struct TCallModuleTypeName {
  const char* ClassId;
  const char* Text;
};

// Everything in which one member differs from the others.
struct TCallModuleMember {
  // The class in the member's texts: the data table that "Cannot open the
  // table" names, the "U:" list of its identifier row.
  const char* ClassId;
  // The model word of the load banner, the debug lines and the unknown-name
  // traces.
  const char* ModelWord;
  // The text of a new node, unless `TypeNames` names the dropped class.
  const char* Description;
  // The status text of a factory reset, "%s" the identifier (English).
  const char* FactoryStatus;
  // Texts of new nodes by dropped class, compared whole.
  std::span<const TCallModuleTypeName> TypeNames = {};
  // The identifier row lists the collected devices of the node's own class
  // rather than of `ClassId`.
  bool ListsOwnClass = false;
  // The data sheet and the detailed printout show "Call progress to". A
  // member without that row starts its call progress at the system address.
  bool ShowsCallProgress = true;
};

// The member the library was loaded as; set by CallModulePluginParameters.
const TCallModuleMember& Member();

// The frame's parameters and the common handlers' hooks of a member, kept
// for the life of the library.
const TPluginParameters& CallModulePluginParameters(const TCallModuleMember& member);
const TCommonHandlerHooks& CallModuleHandlerHooks();

// Fields of a call module's row.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldSystemAddress[] = "CfgAddr1";
inline constexpr char kFieldCall2[] = "CfgAddr2";
inline constexpr char kFieldCall3[] = "CfgAddr3";
inline constexpr char kFieldCallProgress[] = "CfgCallProgress";

// Captions (English; translated where used).
inline constexpr char kDescriptionCaption[] = "Description";
inline constexpr char kIdentifierCaption[] = "S/N or Id code";
inline constexpr char kSystemAddressCaption[] = "System Address";
inline constexpr char kCall1Caption[] = "Call 1";
inline constexpr char kCall2Caption[] = "Call 2";
inline constexpr char kCall3Caption[] = "Call 3";
inline constexpr char kCallProgressCaption[] = "Call progress to";
// Choice rows of call addresses: a user, or a user or porter switchboard.
inline constexpr char kUserChoice[] = "C:*,USER,$$AddressVyr";
inline constexpr char kUserOrSwitchboardChoice[] = "C:*,USER;Dronik,$$AddressVyr";

// The data sheet of a call module; true when its row was found.
bool BuildDataSheet(TTreeNode* node);
// The call module's captions bound to its row, in the order the frame tests
// them after the "$$" answers.
std::span<const TVariableRow> CallModuleCaptions();
// "$$ActiveAddressVyrList": the call addresses the module answers.
std::string AnswerActiveAddresses(const TVariableCall& call);

// Event handlers (the frame's TEventHandler shape).
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

}  // namespace callmodules
