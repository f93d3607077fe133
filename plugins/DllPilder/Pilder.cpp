// DllPilder: the call modules of the classes Pilder, Mirsa and Solk, the
// call-module family with its own texts. A new node is named after its
// class; the identifier row lists the collected devices of its own class.
#include "plugins/callmodules_b/CallModuleFamily.h"

namespace {

constexpr callmodules::TCallModuleTypeName kTypeNames[] = {
    {"Mirsa", "Velda basic"},
    {"Solk", "Solk receiver"},
};

constexpr callmodules::TCallModuleMember kPilder{
    .ClassId = "Pilder",
    .ModelWord = "Pilder",
    .Description = "Pilder",
    .FactoryStatus = "Syncronizing Pilder %s",
    .TypeNames = kTypeNames,
    .ListsOwnClass = true,
};

}  // namespace

const TPluginParameters& PluginParameters() { return callmodules::CallModulePluginParameters(kPilder); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules::CallModuleHandlerHooks(); }
