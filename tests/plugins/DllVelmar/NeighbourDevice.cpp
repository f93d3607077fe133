// DllVelmarNeighbour: a plug-in library for the door panel's tests that plays
// the devices a panel looks at (block controllers, relay modules, porter
// switchboards, push-button panels, users). Nodes of its classes are made by
// the tests directly, each with a row in the table Neighbour (ImpCodice,
// DspNeuronId, CfgAddr, CfgLine1 to CfgLine4) that answers the call address
// ("$$OwnAddresses" and "$$AddressVyr"), the captions "Audio/Video line 1" to
// "Audio/Video line 4" and, from CfgGarvoFirst and CfgGarvoLast, a block
// controller's "Garvo User First" and "Garvo User Last". It
// handles no event: a node of its classes stays where it is when asked to remove itself.
#include <string>

#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/frame/PluginFrame.h"

namespace {

// "address:1" for a device with a call address, else "0:0".
std::string AnswerOwnAddresses(const TVariableCall& call) {
  if (!call.Data || call.Data->Address == 0) return "0:0";
  return std::to_string(call.Data->Address) + ":1";
}

constexpr TVariableRow Line(const char* caption, const char* field) {
  return {
      .Match = TNameMatch::Caption, .Name = caption, .Get = FieldValue, .Set = WriteField, .Field = field};
}

constexpr TVariableRow kVariables[] = {
    {.Name = kMetaPhysicalId, .Get = AnswerPhysicalId},
    {.Name = kMetaState, .Get = AnswerState},
    {.Name = kMetaClassId, .Get = AnswerClassId},
    {.Name = kMetaDescription, .Get = AnswerDescription},
    {.Name = kMetaOwnAddresses, .Get = AnswerOwnAddresses},
    {.Name = kMetaAddressVyr, .Get = AnswerAddress},
    Line("Audio/Video line 1", "CfgLine1"),
    Line("Audio/Video line 2", "CfgLine2"),
    Line("Audio/Video line 3", "CfgLine3"),
    Line("Audio/Video line 4", "CfgLine4"),
    // A block controller's range of the users it serves.
    Line("Garvo User First", "CfgGarvoFirst"),
    Line("Garvo User Last", "CfgGarvoLast"),
};

}  // namespace

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = "Neighbour",
      .AddressField = "CfgAddr",
      .Handlers = {},
      .Variables = kVariables,
  };
  return parameters;
}
