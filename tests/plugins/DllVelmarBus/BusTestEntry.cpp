// The event table of the test plug-in DllVelmarBusTest: the panel's bus
// events, the reply parser and the one variable that reads the bus.
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/DllVelmar/bus/VelmarBus.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

namespace {
constexpr TEventBinding kHandlers[] = {
    {evProgramDevice, velmar::OnProgramDevice},
    {evReadDevice, velmar::OnReadDevice},
    {evSetFactoryDefault, velmar::OnSetFactoryDefault},
    {evLonUpdateArrived, OnLonUpdateArrived},
};
std::string AnswerDeviceAddress(const TVariableCall& call) {
  return velmar::ReadDeviceAddress(call.Node, call.Data);
}
const TVariableRow kVariables[] = {{.Name = kMetaDeviceAddressVyr, .Get = AnswerDeviceAddress}};
}  // namespace

const TPluginParameters& PluginParameters() {
  static const TPluginParameters parameters{
      .ModelWord = velmar::kClassId,
      .SubnetField = velmar::kFieldSubnet,
      .NodeField = velmar::kFieldNode,
      .AddressField = velmar::kFieldAddress,
      .IdentifierCaption = "S/N or Id code",
      .Handlers = kHandlers,
      .Variables = kVariables,
  };
  return parameters;
}

const TCommonHandlerHooks& CommonHandlerHooks() {
  static const TCommonHandlerHooks hooks{
      .ClassId = velmar::kClassId,
      .ParseDeviceReply = velmar::ParseDeviceReply,
      .ExchangeState = &velmar::PanelExchangeState,
  };
  return hooks;
}

// The test's way to point the panel at a LOGO.BIN of its own, so that no test
// touches the file the build delivers beside the program.
extern "C" __attribute__((visibility("default"))) void DllVelmarBusTestSetLogoFolder(const char* folder) {
  velmar::SetLogoFolder(folder);
}
