// DllBrovo: the Brovo call module, the call modules of group C with its own texts.
#include "plugins/callmodules_c/CallModuleFamily.h"
#include "plugins/callmodules_c/bus/CallModuleConfiguration.h"

namespace {

constexpr TVariableRow kVariables[] = {
    callmodules_c::BoundCaption(callmodules_c::kSystemAddressCaption, callmodules_c::kFieldSystemAddress),
};

constexpr callmodules_c::TCallModuleMember kBrovo{
    .ClassId = "Brovo",
    .ModelWord = "Brovo",
    .DebugPrefix = "Brovo: ",
    .FactoryStatus = "Syncronizing Brovo %s",
    .Variables = kVariables,
    .Program = callmodules_c::ProgramFromRow,
    .SendFactoryConfiguration = callmodules_c::SendFactoryConfiguration,
};

}  // namespace

const TPluginParameters& PluginParameters() { return callmodules_c::CallModulePluginParameters(kBrovo); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules_c::CallModuleHandlerHooks(); }
