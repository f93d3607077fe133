// DllMarlo: the Marlo call module, the call modules of group C with its own texts.
#include "plugins/callmodules_c/CallModuleFamily.h"

namespace {

constexpr callmodules_c::TCallModuleMember kMarlo =
    callmodules_c::GroupCMember("Marlo", "Marlo: ", "Syncronizing Marlo %s");

}  // namespace

const TPluginParameters& PluginParameters() { return callmodules_c::CallModulePluginParameters(kMarlo); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules_c::CallModuleHandlerHooks(); }
