// DllBrovina: the Brovina receiver interface, the receiver family with its
// own texts; it shows its own status line while programming.
#include "plugins/receivers/ReceiverFamily.h"

namespace {

constexpr receivers::TReceiverMember kBrovina{
    .ClassId = "Brovina",
    .ModelWord = "Brovina",
    .Description = "Brovina",
    .DebugPrefix = "Brovina: ",
    .FactoryStatus = "Syncronizing Brovina %s",
    .ProgramStatus = "Syncronizing Brovina %s",
};

}  // namespace

const TPluginParameters& PluginParameters() { return receivers::ReceiverPluginParameters(kBrovina); }
const TCommonHandlerHooks& CommonHandlerHooks() { return receivers::ReceiverHandlerHooks(); }
