// DllBrovel: the Brovel call module, the call-module family with
// its own texts.
#include "plugins/callmodules_b/CallModuleFamily.h"

namespace {

constexpr callmodules::TCallModuleMember kBrovel{
    .ClassId = "Brovel",
    .ModelWord = "Brovel",
    .Description = "Brovel",
    .FactoryStatus = "Syncronizing Brovel %s",
};

}  // namespace

const TPluginParameters& PluginParameters() { return callmodules::CallModulePluginParameters(kBrovel); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules::CallModuleHandlerHooks(); }
