// DllGostel: the door-open module, the call modules of group C with a
// door-open time on its data sheet and its own configuration message.
#include "plugins/DllGostel/DoorOpenModule.h"
#include "plugins/callmodules_c/CallModuleFamily.h"

namespace {

// The variable and the data-sheet row both take this constant, so the two cannot drift apart in
// spelling.
constexpr char kDoorOpenTimeCaption[] = "Door open time (s)";

// Two captions lead to one field: "Call 1" and the system address caption both name
// kFieldSystemAddress.
constexpr TVariableRow kVariables[] = {
    callmodules_c::BoundCaption(callmodules_c::kSystemAddressCaption, callmodules_c::kFieldSystemAddress),
    callmodules_c::BoundCaption("Call 1", callmodules_c::kFieldSystemAddress),
    callmodules_c::BoundCaption(kDoorOpenTimeCaption, gostel::kFieldDoorOpenTime),
};

constexpr TSheetRow kSheetRows[] = {
    CaptionRow(kDoorOpenTimeCaption, "IT:1:255", gostel::kFieldDoorOpenTime, 0, 3),
};

constexpr callmodules_c::TCreationValue kCreationValues[] = {
    {gostel::kFieldDoorOpenTime, gostel::kDefaultDoorOpenTime},
};

// Both senders end in the same preset text. ProgramFromRow fills the record from the row and the
// block controller's times, while SendFactoryConfiguration sets just the identifier and the
// factory address and leaves the times at the record's own defaults.
constexpr callmodules_c::TCallModuleMember kGostel{
    .ClassId = "Gostel",
    .ModelWord = "Gostel",
    .DebugPrefix = "Gostel: ",
    .FactoryStatus = nullptr,
    .Variables = kVariables,
    .SheetRows = kSheetRows,
    .CreationValues = kCreationValues,
    .Program = gostel::ProgramFromRow,
    .SendFactoryConfiguration = gostel::SendFactoryConfiguration,
};

}  // namespace

// kGostel and its arrays have static storage, so references to them stay valid while the library
// is loaded.
const TPluginParameters& PluginParameters() { return callmodules_c::CallModulePluginParameters(kGostel); }
const TCommonHandlerHooks& CommonHandlerHooks() { return callmodules_c::CallModuleHandlerHooks(); }
