// What the test plug-in libraries (DllTestDevice, DllCommonTest, DllEditorTest,
// DllBranchTestDevice) have in common, on top of the plug-in frame: adding a
// dropped device with its data-table row, the plain placement and removal
// handlers, and the variable rows and parameters of a device kept in the host
// test harness's TestDevice table. Each library keeps only what differs.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "plugin-interface/MetaVariables.h"
#include "plugins/frame/PluginFrame.h"

class TTreeNode;
struct TAcceptDropRecord;
struct TDragDropRecord;

// ---- Nodes -------------------------------------------------------------------------

// The node's class identifier (its "$$ClassId"); "" for a null node.
std::string ClassOf(TTreeNode* node);

// Makes the device of an evDragDrop: a node under the drop's parent whose
// record holds the dropped class, the dropped identifier (or a new virtual
// one) and the state "new", whose text is the drop's description (else
// `defaultText`, or the dropped class when that is null) and whose pictures
// are the class's; then a row in `dataTable` (ImpCodice, DspNeuronId, and
// CfgValue = `firstValue` unless that is null) and the change nscCreated.
// Answers the node; null, with nothing done, for a missing record or class or
// when the host adds no node.
TTreeNode* AddDroppedDevice(const TDragDropRecord* drop, const char* dataTable, const char* firstValue,
                            const char* defaultText = nullptr);

// The evAcceptDrop answer of a class that stands at the top level or under
// its own class: 1 for a missing record, for a drop at the top level and for
// one under a node of class `classId`; else 0.
int AcceptAtTopOrUnder(const TAcceptDropRecord* drop, const char* classId);

// evNodeRemove (TEventHandler shape): deletes the node with its subtree,
// without visiting the children's plug-ins; answers 1 when it was deleted,
// 0 for a null node or one the host did not delete.
int DeleteNodeWithSubtree(TTreeNode* self, TTreeNode* source, std::uint8_t code, void* record);

// Renames a device of a test table (TChangePhysicalId shape): the node's row
// takes DspNeuronId = `newId`, so does the record's PhysicalId, and the node's
// state changes by nscIdChanged; true. False, with nothing changed, for a node
// without record.
bool RenameTestDevice(TTreeNode* node, const std::string& newId);

// ---- Variable rows -----------------------------------------------------------------

// The rows of the parts, one after the other, in one array: a library's
// variables made of shared and own parts in the order GetData tests them.
template <std::size_t... Sizes>
constexpr std::array<TVariableRow, (Sizes + ...)> JoinRows(const std::array<TVariableRow, Sizes>&... parts) {
  std::array<TVariableRow, (Sizes + ...)> rows{};
  auto next = rows.begin();
  ((next = std::copy(parts.begin(), parts.end(), next)), ...);
  return rows;
}

// The identity of a physical LON device: "$$PhysicalId", "$$IsPhysical"
// (TRUE), "$$State", "$$ClassId", "$$Description", "$$NetworkType" (LON).
inline constexpr auto kLonDeviceIdentityRows = std::to_array<TVariableRow>({
    {.Name = kMetaPhysicalId, .Get = AnswerPhysicalId},
    {.Name = kMetaIsPhysical, .Get = AnswerText, .Text = kMetaTrue},
    {.Name = kMetaState, .Get = AnswerState},
    {.Name = kMetaClassId, .Get = AnswerClassId},
    {.Name = kMetaDescription, .Get = AnswerDescription},
    {.Name = kMetaNetworkType, .Get = AnswerText, .Text = kNetworkTypeLon},
});

// A device inserted alone, without subnode question or insert wizard, that
// needs one address.
inline constexpr auto kPlainInsertRows = std::to_array<TVariableRow>({
    {.Name = kMetaAskSubnode, .Get = AnswerText, .Text = ""},
    {.Name = kMetaSubnodePrompt, .Get = AnswerText, .Text = ""},
    {.Name = kMetaInsertWizard, .Get = AnswerText, .Text = ""},
    {.Name = kMetaRequiredAddresses, .Get = AnswerText, .Text = "1"},
});

// The addresses and fields of a device kept in the TestDevice table:
// "$$AddressVyr", "$$Subnet", "$$Node", "$$SW" (CfgSoftware) and the
// caption "Test value" (CfgValue).
inline constexpr auto kTestTableRows = std::to_array<TVariableRow>({
    {.Name = kMetaAddressVyr, .Get = AnswerAddress},
    {.Name = kMetaSubnet, .Get = AnswerSubnet},
    {.Name = kMetaNode, .Get = AnswerNode},
    {.Name = kMetaSW, .Get = FieldValue, .Set = WriteField, .Field = "CfgSoftware"},
    {.Match = TNameMatch::Caption,
     .Name = "Test value",
     .Get = FieldValue,
     .Set = WriteField,
     .Field = "CfgValue"},
});

// The parameters of a library whose devices keep their row in the TestDevice
// table: its subnet, node and address fields, the identifier caption "S/N or
// Id code" and RenameTestDevice, with the library's own model word, handlers
// and variables.
TPluginParameters TestTableParameters(const char* modelWord, std::span<const TEventBinding> handlers,
                                      std::span<const TVariableRow> variables);
