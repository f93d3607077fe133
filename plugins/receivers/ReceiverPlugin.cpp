// The receiver family on the user-device family skeleton: its event table,
// its variables and its parameters for the plug-in frame, made from the
// member the library was loaded as.
#include "plugins/frame/UserDeviceFamily.h"
#include "plugins/receivers/ReceiverFamily.h"

namespace receivers {
namespace {

constexpr auto kHandlers = UserDeviceFamilyEvents({
    .DragDrop = OnDragDrop,
    .NodePrint = OnNodePrint,
    .ProgramDevice = OnProgramDevice,
    .SetFactoryDefault = OnSetFactoryDefault,
    .RenumberingDone = OnRenumberingDone,
});

std::span<const TVariableRow> CaptionsOf(const TReceiverMember&) { return ReceiverCaptions(); }

constexpr TUserDeviceFamily<TReceiverMember> kFamily{
    .Handlers = kHandlers,
    .ActiveAddresses = AnswerActiveAddresses,
    .Captions = CaptionsOf,
    .BuildDataSheet = BuildDataSheet,
};

}  // namespace

const TReceiverMember& Member() { return kFamily.Member(); }

const TPluginParameters& ReceiverPluginParameters(const TReceiverMember& member) {
  return kFamily.Parameters(member);
}

const TCommonHandlerHooks& ReceiverHandlerHooks() { return kFamily.Hooks(); }

}  // namespace receivers
