// DllFeldra: the Feldra call module, the call-module family with
// its own texts; its call progress is not on its data sheet.
#include "plugins/callmodules_b/CallModuleFamily.h"

namespace {

constexpr callmodules::TCallModuleMember kFeldra{
    .ClassId = "Feldra",
    .ModelWord = "Feldra",
    .Description = "Feldra",
    .FactoryStatus = "Syncronizing Feldra %s",
    .ShowsCallProgress = false,
};

}  // namespace

const TPluginParameters& PluginParameters() { return callmodules::CallModulePluginParameters(kFeldra); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules::CallModuleHandlerHooks(); }
