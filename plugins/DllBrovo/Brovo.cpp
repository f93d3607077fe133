// DllBrovo: the Brovo call module, the call modules of group C with its own texts.
#include "plugins/callmodules_c/CallModuleFamily.h"

namespace {

constexpr callmodules_c::TCallModuleMember kBrovo =
    callmodules_c::GroupCMember("Brovo", "Brovo: ", "Syncronizing Brovo %s");

}  // namespace

const TPluginParameters& PluginParameters() { return callmodules_c::CallModulePluginParameters(kBrovo); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules_c::CallModuleHandlerHooks(); }
