// The call modules on the user-device family skeleton: their event table,
// their variables and their parameters for the plug-in frame, made from the
// member the library was loaded as.
#include "plugins/callmodules_b/CallModuleFamily.h"
#include "plugins/frame/UserDeviceFamily.h"

namespace callmodules {
namespace {

constexpr auto kHandlers = UserDeviceFamilyEvents({
    .DragDrop = OnDragDrop,
    .NodePrint = OnNodePrint,
    .ProgramDevice = OnProgramDevice,
    .SetFactoryDefault = OnSetFactoryDefault,
    .RenumberingDone = OnRenumberingDone,
});

std::span<const TVariableRow> CaptionsOf(const TCallModuleMember&) { return CallModuleCaptions(); }

constexpr TUserDeviceFamily<TCallModuleMember> kFamily{
    .Handlers = kHandlers,
    .ActiveAddresses = AnswerActiveAddresses,
    .Captions = CaptionsOf,
    .BuildDataSheet = BuildDataSheet,
};

}  // namespace

const TCallModuleMember& Member() { return kFamily.Member(); }

const TPluginParameters& CallModulePluginParameters(const TCallModuleMember& member) {
  return kFamily.Parameters(member);
}

const TCommonHandlerHooks& CallModuleHandlerHooks() { return kFamily.Hooks(); }

}  // namespace callmodules
