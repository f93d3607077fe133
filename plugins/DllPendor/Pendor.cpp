// DllPendor: the Pendor receiver interface, the receiver family with its
// own texts; its nodes are named "Pimlo".
#include "plugins/receivers/ReceiverFamily.h"

namespace {

constexpr receivers::TReceiverMember kPendor{
    .ClassId = "Pendor",
    .ModelWord = "Pendor",
    .Description = "Pimlo",
    .DebugPrefix = "Pendor: ",
    .FactoryStatus = "Syncronizing SYNC_Pendor %s",
};

}  // namespace

const TPluginParameters& PluginParameters() { return receivers::ReceiverPluginParameters(kPendor); }
const TCommonHandlerHooks& CommonHandlerHooks() { return receivers::ReceiverHandlerHooks(); }
