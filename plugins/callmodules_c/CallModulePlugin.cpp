// The call modules on the user-device family skeleton: their event table,
// their variables and their parameters for the plug-in frame, made from the
// member the library was loaded as.
#include <string>

#include "plugin-interface/MainInterface.h"
#include "plugins/callmodules_c/CallModuleFamily.h"
#include "plugins/frame/UserDeviceFamily.h"

namespace callmodules_c {
namespace {

constexpr auto kHandlers = UserDeviceFamilyEvents({
    .DragDrop = OnDragDrop,
    .NodePrint = OnNodePrint,
    .ProgramDevice = OnProgramDevice,
    .SetFactoryDefault = OnSetFactoryDefault,
    .RenumberingDone = OnRenumberingDone,
});

// The system address as the module's one call address; "" when it is 0 or
// the row is missing.
std::string AnswerActiveAddresses(const TVariableCall& call) {
  TMainInterface* main = MainInterface();
  if (!main || !call.Node) return {};
  return main->JoinRecordFields(call.Node, "0", kFieldSystemAddress, "", "", "");
}

std::span<const TVariableRow> CaptionsOf(const TCallModuleMember& member) { return member.Variables; }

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

}  // namespace callmodules_c
