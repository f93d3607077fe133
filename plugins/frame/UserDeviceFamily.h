// The skeleton of a family of user devices built as one static library that
// each member library links with its own member table (the receivers, the
// call modules of groups B and C): the event table, the variables on the ZQ
// network, the member the library was loaded as and the frame's parameters
// and common handler hooks made from it once, for the life of the library.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "plugin-interface/Events.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/UserDevices.h"

// The handlers in which a family's members differ from the common ones.
struct TUserDeviceFamilyHandlers {
  TEventHandler DragDrop;
  TEventHandler NodePrint;
  TEventHandler ProgramDevice;
  TEventHandler SetFactoryDefault;
  TEventHandler RenumberingDone;
};

// A family's event table: a drop under a user, the node click, the data
// sheet and its customisation and the removal of the common handlers,
// `own` for the rest; reading back refused, the LON update and the
// single-address renumbering ignored.
constexpr std::array<TEventBinding, 15> UserDeviceFamilyEvents(const TUserDeviceFamilyHandlers& own) {
  return {{
      {evAcceptDrop, OnAcceptUserDeviceDrop},
      {evDragDrop, own.DragDrop},
      {evNodeClick, OnNodeClick},
      {evNodePrintDetail, own.NodePrint},
      {evNodePrint, own.NodePrint},
      {evSetFactoryDefault, own.SetFactoryDefault},
      {evLonUpdateArrived, IgnoreEvent},
      {evNodeRemove, OnNodeRemove},
      {evProgramDevice, own.ProgramDevice},
      {evReadDevice, RefuseReadDevice},
      {evDisplayCustomizable, OnDisplayCustomizable},
      {evNodeCustomizeBegin, OnNodeCustomizeBegin},
      {evNodeCustomizeEnd, OnNodeCustomizeEnd},
      {evRenumberingSetNewAddressVyr, IgnoreEvent},
      {evRenumberingDone, own.RenumberingDone},
  }};
}

// A family member's variables on the ZQ network, in the order the frame
// tests them: the "$$" answers ("$$ActiveAddressVyrList" answered by
// `activeAddresses`, the LON subnet and node written into the record),
// then `own` (the member's captions), then the captions "LON Subnet" and
// "LON Node", written like "$$Subnet" and "$$Node".
std::vector<TVariableRow> ZqFamilyVariables(TVariableGetter activeAddresses,
                                            std::span<const TVariableRow> own);

// A family of user devices: its handlers, its variables and its data sheet.
// `TMember` is the family's member table, with a `ClassId` and a
// `ModelWord`. A family keeps one constant object of this type; every
// member library links the family once, so the member is one per library.
template <class TMember>
struct TUserDeviceFamily {
  std::span<const TEventBinding> Handlers;
  // Answers "$$ActiveAddressVyrList".
  TVariableGetter ActiveAddresses;
  // The member's captions, between the "$$" answers and the LON captions.
  std::span<const TVariableRow> (*Captions)(const TMember& member);
  TBuildDataSheet BuildDataSheet;

  // The member the library was loaded as; set by Parameters.
  static const TMember& Member() { return *loaded_; }

  // The frame's parameters of `member`: its model word, the identifier
  // caption "S/N or Id code", a change of identifier only to one that no
  // node holds, the family's handlers and variables. Made on the first call
  // and kept for the life of the library.
  const TPluginParameters& Parameters(const TMember& member) const {
    loaded_ = &member;
    static const std::vector<TVariableRow> variables = ZqFamilyVariables(ActiveAddresses, Captions(member));
    static const TPluginParameters parameters{
        .ModelWord = member.ModelWord,
        .IdentifierCaption = kFamilyIdentifierCaption,
        .ChangePhysicalId = ChangeToUnheldPhysicalId,
        .Handlers = Handlers,
        .Variables = variables,
    };
    return parameters;
  }

  // The common handlers' hooks of the loaded member: its class, the
  // family's data sheet, every sheet accepted.
  const TCommonHandlerHooks& Hooks() const {
    static const TCommonHandlerHooks hooks{
        .ClassId = Member().ClassId,
        .BuildDataSheet = BuildDataSheet,
        .ValidateDataSheet = AcceptDataSheet,
    };
    return hooks;
  }

 private:
  static constexpr char kFamilyIdentifierCaption[] = "S/N or Id code";
  inline static const TMember* loaded_ = nullptr;
};
