// The variable rows of the LON subnet and node of a device that keeps them in
// its node record only, not in its row: "$$Subnet" or the caption "LON
// Subnet", "$$Node" or "LON Node". Read as the record holds them; written as
// decimal numbers (0 for a text that is not one), the row untouched, true.
// Defined in FamilyHelpers.cpp.
#pragma once

#include <string>

#include "plugins/frame/PluginFrame.h"

bool IsLonSubnetName(const std::string& name);
bool IsLonNodeName(const std::string& name);
bool WriteSubnetInRecord(const TVariableCall& call, const std::string& value);
bool WriteNodeInRecord(const TVariableCall& call, const std::string& value);

inline constexpr TVariableRow kRecordSubnetRow{.Match = TNameMatch::Custom,
                                               .Name = "$$Subnet",
                                               .Get = AnswerSubnet,
                                               .Set = WriteSubnetInRecord,
                                               .Matches = IsLonSubnetName};
inline constexpr TVariableRow kRecordNodeRow{.Match = TNameMatch::Custom,
                                             .Name = "$$Node",
                                             .Get = AnswerNode,
                                             .Set = WriteNodeInRecord,
                                             .Matches = IsLonNodeName};

// The same two rows for writing only, for a library that answers "$$Subnet"
// and "$$Node" among its "$$" rows and leaves the captions unanswered.
inline constexpr TVariableRow kRecordSubnetWriteRow{
    .Match = TNameMatch::Custom, .Name = "$$Subnet", .Set = WriteSubnetInRecord, .Matches = IsLonSubnetName};
inline constexpr TVariableRow kRecordNodeWriteRow{
    .Match = TNameMatch::Custom, .Name = "$$Node", .Set = WriteNodeInRecord, .Matches = IsLonNodeName};
