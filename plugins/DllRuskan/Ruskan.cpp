// DllRuskan: the Ruskan call module, the call-module family with
// its own texts; its call progress is not on its data sheet.
#include "plugins/callmodules_b/CallModuleFamily.h"

namespace {

constexpr callmodules::TCallModuleMember kRuskan{
    .ClassId = "Ruskan",
    .ModelWord = "Ruskan",
    .Description = "Ruskan",
    .FactoryStatus = "Syncronizing Ruskan %s",
    .ShowsCallProgress = false,
};

}  // namespace

const TPluginParameters& PluginParameters() { return callmodules::CallModulePluginParameters(kRuskan); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules::CallModuleHandlerHooks(); }
