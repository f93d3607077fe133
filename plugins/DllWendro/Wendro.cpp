// DllWendro: the Wendro call module, the call-module family with
// its own texts.
#include "plugins/callmodules_b/CallModuleFamily.h"

namespace {

constexpr callmodules::TCallModuleMember kWendro{
    .ClassId = "Wendro",
    .ModelWord = "Wendro",
    .Description = "Wendro",
    .FactoryStatus = "Syncronizing Wendro %s",
};

}  // namespace

const TPluginParameters& PluginParameters() { return callmodules::CallModulePluginParameters(kWendro); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules::CallModuleHandlerHooks(); }
