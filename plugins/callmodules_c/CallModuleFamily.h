// The call modules' shared implementation: a module belongs to one user,
// answers that user's call address (its system address, taken from its
// parent when it is made and after every renumbering), is configured by one
// bus message and hangs under a user or under the receiver side of a
// multi-user interface. Every member library (DllMarlo, DllBrovo, and the
// door-open module DllGostel) is this code with its own TCallModuleMember,
// handed to CallModulePluginParameters when the library is loaded.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/DataSheetRows.h"
#include "plugins/frame/PluginFrame.h"

class TTable;
class TTreeNode;

namespace callmodules_c {

// A field and the value a new module's row gets in it.
struct TCreationValue {
  const char* Field;
  int Value;
};

// Everything in which one member differs from the others.
struct TCallModuleMember {
  // The class identifier: the data table whose name "Cannot open the table"
  // shows, the "U:" list of the identifier row, the text of a new node.
  const char* ClassId;
  // The model word of the load banner and of the unknown-name traces.
  const char* ModelWord;
  // The prefix of the member's debug lines ("Marlo: ").
  const char* DebugPrefix;
  // The status text of a factory reset, "%s" the identifier (English); null:
  // the reset sets no status text before its outcome.
  const char* FactoryStatus;
  // The member's captions bound to its row, tested after the "$$" names.
  std::span<const TVariableRow> Variables;
  // Data-sheet rows after the system address.
  std::span<const TSheetRow> SheetRows = {};
  // Creation values after the system address.
  std::span<const TCreationValue> CreationValues = {};
  // Sends the configuration of `node` from its `row`; true when the device
  // acknowledged.
  bool (*Program)(TTreeNode* node, TTable& row);
  // Sends the factory configuration to `physicalId`; true when acknowledged.
  bool (*SendFactoryConfiguration)(const std::string& physicalId);
};

// The member the library was loaded as; set by CallModulePluginParameters.
const TCallModuleMember& Member();

// The frame's parameters and the common handlers' hooks of a member, kept
// for the life of the library.
const TPluginParameters& CallModulePluginParameters(const TCallModuleMember& member);
const TCommonHandlerHooks& CallModuleHandlerHooks();

// Fields of the module's row in its type's data table.
inline constexpr char kFieldPlant[] = "ImpCodice";
inline constexpr char kFieldPhysicalId[] = "DspNeuronId";
inline constexpr char kFieldSystemAddress[] = "CfgAddr";

// Captions (English; translated where used).
inline constexpr char kSystemAddressCaption[] = "System Address";
inline constexpr char kIdentifierCaption[] = "S/N or Id code";

// The system address a factory reset sends.
inline constexpr int kFactoryAddress = 0xFFFF;

// A caption bound to a field of the module's row, read as stored and
// written as given.
constexpr TVariableRow BoundCaption(const char* caption, const char* field) {
  return {
      .Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = WriteField, .Field = field};
}

// The variables of a group C module: its system address.
inline constexpr TVariableRow kGroupCVariables[] = {BoundCaption(kSystemAddressCaption, kFieldSystemAddress)};

// The group C programming: the Brovo configuration preset with the row's
// system address, and with the factory address 0xFFFF.
bool ProgramFromRow(TTreeNode* node, TTable& row);
bool SendFactoryConfiguration(const std::string& physicalId);

// The member table of a group C module whose class id and model word are
// `word`, with its debug prefix and its factory status text (English).
constexpr TCallModuleMember GroupCMember(const char* word, const char* debugPrefix,
                                         const char* factoryStatus) {
  return {.ClassId = word,
          .ModelWord = word,
          .DebugPrefix = debugPrefix,
          .FactoryStatus = factoryStatus,
          .Variables = kGroupCVariables,
          .Program = ProgramFromRow,
          .SendFactoryConfiguration = SendFactoryConfiguration};
}

// Sends the configuration message `text` to `physicalId` and waits for the
// acknowledgement, then pauses 2500 ms. False, with nothing sent, while not
// connected or for an empty `text` (a message refused where it was built,
// the installer told); false when no acknowledgement came or an error arose.
bool SendPreset(const std::string& physicalId, const std::string& text);

// Event handlers (the frame's TEventHandler shape).
int OnDragDrop(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnNodePrint(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnRenumberingDone(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnProgramDevice(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);
int OnSetFactoryDefault(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record);

// The data sheet of a module; true when its row was found.
bool BuildDataSheet(TTreeNode* node);

}  // namespace callmodules_c
