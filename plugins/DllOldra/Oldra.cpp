// DllOldra: the receiver interface that serves several receiver types. A new
// node is named after its receiver type and takes the identifier the drop
// carries; its identifier row lists the collected devices of its own type;
// programming writes two debug lines around the message.
#include "plugins/receivers/ReceiverFamily.h"

namespace {

constexpr receivers::TReceiverTypeName kTypeNames[] = {
    {"Tervin", "Tervin"},
    {"Tervix", "Tervix"},
    {"Orsel", "Orsel/01 receiver"},
    {"Orsan", "Orsan/01 receiver"},
    {"Pavro", "Pavlet/01 receiver"},
    {"Pavno", "Pavlin/01 receiver"},
    {"Mirsk", "Velda building"},
    {"Quendo", "Arvane receiver"},
    {"Solkana", "Solk Ana / Dreva receiver"},
    {"Dreva", "Dreva receiver"},
    {"Wimbo", "Wimbo receiver"},
};

constexpr receivers::TReceiverMember kOldra{
    .ClassId = "Oldra",
    .ModelWord = "Oldra",
    .Description = "OldraA",
    .DebugPrefix = "Oldra: ",
    .FactoryStatus = "Syncronizing Oldra %s",
    .TypeNames = kTypeNames,
    .TakesDroppedId = true,
    .ListsOwnClass = true,
    .TracesProgramming = true,
};

}  // namespace

const TPluginParameters& PluginParameters() { return receivers::ReceiverPluginParameters(kOldra); }
const TCommonHandlerHooks& CommonHandlerHooks() { return receivers::ReceiverHandlerHooks(); }
