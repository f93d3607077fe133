// DllZolmer: the Zolmer call module, the call-module family with
// its own texts; its call progress is not on its data sheet.
#include "plugins/callmodules_b/CallModuleFamily.h"

namespace {

constexpr callmodules::TCallModuleMember kZolmer{
    .ClassId = "Zolmer",
    .ModelWord = "Zolmer",
    .Description = "Zolmer",
    .FactoryStatus = "Syncronizing Zolmer %s",
    .ShowsCallProgress = false,
};

}  // namespace

const TPluginParameters& PluginParameters() { return callmodules::CallModulePluginParameters(kZolmer); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules::CallModuleHandlerHooks(); }
