// DllLustra: the Lustra receiver interface, the receiver family with its
// own texts.
#include "plugins/receivers/ReceiverFamily.h"

namespace {

constexpr receivers::TReceiverMember kLustra{
    .ClassId = "Lustra",
    .ModelWord = "Lustra",
    .Description = "Lustra",
    .DebugPrefix = "Lustra: ",
    .FactoryStatus = "Syncronizing Lustra %s",
};

}  // namespace

const TPluginParameters& PluginParameters() { return receivers::ReceiverPluginParameters(kLustra); }
const TCommonHandlerHooks& CommonHandlerHooks() { return receivers::ReceiverHandlerHooks(); }
