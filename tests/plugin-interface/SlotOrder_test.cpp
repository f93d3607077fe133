// Plug-ins call the operations of TMainInterface, TDeviceInterface and
// TDeviceData by their place in the table of virtual operations, so that
// order is pinned here. Slots are read from pointers to the virtual members
// (Itanium C++ ABI, as GCC and Clang lay them out); a class derived from each
// one adds a virtual of its own, whose slot proves that no operation exists
// beyond those listed.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/datasheet/DataSheetGrid.h"
#include "plugin-interface/DeviceData.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/MainInterface.h"

namespace {

// The vtable slot of a virtual member function, or -1 for a non-virtual one.
template <class Member>
std::ptrdiff_t Slot(Member member) {
  // An Itanium member-function pointer is a pair of words. For a virtual function it holds the
  // function's byte offset in the table instead of a code address, plus a flag bit that tells the
  // two cases apart.
  struct Representation {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  } rep;
  // Stops the build where member pointers have another size, since the copy below would then read
  // wrong words.
  static_assert(sizeof(Member) == sizeof(Representation), "not an Itanium member-function pointer");
  // Copying the bytes is the way to look into a member pointer, which the language does not let
  // one cast to an integer.
  std::memcpy(&rep, &member, sizeof rep);
#if defined(__arm__) || defined(__aarch64__)
  // On ARM the lowest bit of a code address can mark Thumb code, so the virtual flag sits in adj
  // and ptr is the plain byte offset: with 8-byte pointers, ptr 24 is slot 3.
  if ((rep.adj & 1) == 0) return -1;
  return rep.ptr / static_cast<std::ptrdiff_t>(sizeof(void*));
#else
  // Elsewhere the flag is the lowest bit of ptr, which holds the byte offset plus one: with 8-byte
  // pointers, 25 gives (25 - 1) / 8 = slot 3. An even ptr is the address of a non-virtual
  // function.
  if ((rep.ptr & 1) == 0) return -1;
  return (rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
#endif
}

template <std::size_t N>
void ExpectConsecutiveFrom(std::ptrdiff_t first, const std::array<std::ptrdiff_t, N>& slots) {
  // The element at place i must have slot first + i. An operation that has become non-virtual
  // shows as -1 and fails at its own place. The message counts from 1.
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(slots[i], first + static_cast<std::ptrdiff_t>(i)) << "operation number " << i + 1;
  }
}

using M = TMainInterface;

// The order of this list is the contract: the entry at index i must sit in slot i. An operation
// moved, inserted or removed in the interface shifts the slots after it, and the first failing
// number tells where. If an entry is dropped here while the size stays 135, the array is filled up
// with a zero at its end, which fails too. Slot deduces its parameter type, so a name that gains
// an overload no longer compiles here.
const std::array<std::ptrdiff_t, 135> kMainInterfaceSlots = {
    Slot(&M::AddNode),
    Slot(&M::DeleteNode),
    Slot(&M::NoOperation),
    Slot(&M::GetParent),
    Slot(&M::GetFirstChild),
    Slot(&M::GetNextSibling),
    Slot(&M::GetRootNode),
    Slot(&M::GetNodeState),
    Slot(&M::GetData),
    Slot(&M::SetData),
    Slot(&M::SetNodeState),
    Slot(&M::FindNodeByClass),
    Slot(&M::FindNodeByClassList),
    Slot(&M::FindNextNodeByClassList),
    Slot(&M::FindNodeByAddress),
    Slot(&M::FindNodeByPhysicalId),
    Slot(&M::FindNextNodeByAddress),
    Slot(&M::FindAncestorByClass),
    Slot(&M::ListNodeParameters),
    Slot(&M::GetAcceptedDeviceTypes),
    Slot(&M::IsAncestor),
    Slot(&M::GetNodeOrdinal),
    Slot(&M::GetNodeOrdinalInClassList),
    Slot(&M::GetSiblingIndex),
    Slot(&M::NewSubnetNodePair),
    Slot(&M::CountChildrenOfClass),
    Slot(&M::CountNodesInLevelRange),
    Slot(&M::GetSubtreeAddressRange),
    Slot(&M::GetClassAddressRange),
    Slot(&M::NewVirtualId),
    Slot(&M::ComputeAddesses),
    Slot(&M::EmptyPair),
    Slot(&M::PostEventExtended),
    Slot(&M::PostEvent),
    Slot(&M::GetDragAndDropState),
    Slot(&M::GetImageIndex),
    Slot(&M::GetStateImageIndex),
    Slot(&M::GetDeviceData),
    Slot(&M::UserInterfaceCommand),
    Slot(&M::ShowSynchronizing),
    Slot(&M::GetLoginMode),
    Slot(&M::GetTreeImages),
    Slot(&M::GetTreeStateImages),
    Slot(&M::GetNodePath),
    Slot(&M::IsCustomizing),
    Slot(&M::GetPlantCode),
    Slot(&M::GetPlantName),
    Slot(&M::GetPlantKind),
    Slot(&M::SetCurrentPlant),
    Slot(&M::GetDatabaseName),
    Slot(&M::GetSessionName),
    Slot(&M::GetDataTableName),
    Slot(&M::FormatParameterValue),
    Slot(&M::ReadIniString),
    Slot(&M::ReadIniStringDefault),
    Slot(&M::WriteIniString),
    Slot(&M::GetUserNameFont),
    Slot(&M::GetUserNameCharset),
    Slot(&M::ConvertToDeviceCodePage),
    Slot(&M::ConvertFromDeviceCodePage),
    Slot(&M::LocateRecord),
    Slot(&M::OpenRecordTable),
    Slot(&M::OpenTable),
    Slot(&M::OpenQuery),
    Slot(&M::ExecSQL),
    Slot(&M::CloseTable),
    Slot(&M::CloseQuery),
    Slot(&M::AccessRecord),
    Slot(&M::GetRecord),
    Slot(&M::GetRecordDefault),
    Slot(&M::SetRecord),
    Slot(&M::ReadDataTableName),
    Slot(&M::MakePair),
    Slot(&M::SplitPair),
    Slot(&M::ExtractBefore),
    Slot(&M::ExtractAfter),
    Slot(&M::InRange),
    Slot(&M::RangesOverlap),
    Slot(&M::JoinRecordFields),
    Slot(&M::DecodeEscapes),
    Slot(&M::FitToWidth),
    Slot(&M::GetFixedField),
    Slot(&M::SetFixedField),
    Slot(&M::SendExplicitMessage),
    Slot(&M::ResetRequestStates),
    Slot(&M::SendConnectionMessage),
    Slot(&M::SendWordMessage),
    Slot(&M::Delay),
    Slot(&M::SendDescriptionPreset),
    Slot(&M::SendDescriptionRequest),
    Slot(&M::SendConfigurationRequest),
    Slot(&M::SetNodeAddress),
    Slot(&M::ReadNodeIdentity),
    Slot(&M::SendMessageAndWait),
    Slot(&M::SendMessageNoWait),
    Slot(&M::DeleteDatabaseList),
    Slot(&M::DeleteDatabaseListQuick),
    Slot(&M::WriteRecord),
    Slot(&M::WriteRawRecord),
    Slot(&M::DeleteDatabaseListA),
    Slot(&M::WriteRecordDefault),
    Slot(&M::WriteTextRecord),
    Slot(&M::DeleteDatabaseListB),
    Slot(&M::DeleteUserRecord),
    Slot(&M::WriteUserRecord),
    Slot(&M::ReplaceUserRecord),
    Slot(&M::ReadTableRecord),
    Slot(&M::ReadTableRecordNext),
    Slot(&M::ReadUserRecord),
    Slot(&M::ReadUserRecordNext),
    Slot(&M::ReadMemoryBackup),
    Slot(&M::ReadMemoryDataAck),
    Slot(&M::IsConnected),
    Slot(&M::ReadPacketByte),
    Slot(&M::ReadPacketWord),
    Slot(&M::ReadPacketSignedWord),
    Slot(&M::BytesToHex),
    Slot(&M::TextToHex),
    Slot(&M::ReadPacketText),
    Slot(&M::ReadPacketBytes),
    Slot(&M::SendRecordPreset),
    Slot(&M::SendMemoryData),
    Slot(&M::SendMemoryCrc),
    Slot(&M::CalcChecksum),
    Slot(&M::StartTimeout),
    Slot(&M::StopTimeout),
    Slot(&M::TimedOut),
    Slot(&M::GetFontLineLength),
    Slot(&M::GetFontLineCount),
    Slot(&M::Translate),
    Slot(&M::TraceEvent),
    Slot(&M::SetCodeRecordWrites),
    Slot(&M::IdentifierFitsType),
    Slot(&M::ReportRefusal),
    Slot(&M::ReportMismatch),
};
// Ties the length of the list to the count the interface declares, so the two can only change
// together.
static_assert(std::tuple_size_v<decltype(kMainInterfaceSlots)> == kMainInterfaceOperationCount);

// The whole interface: three slots from 0, with nothing listed before or after them.
const std::array<std::ptrdiff_t, 3> kDeviceInterfaceSlots = {
    Slot(&TDeviceInterface::HandleEvent),
    Slot(&TDeviceInterface::GetData),
    Slot(&TDeviceInterface::SetData),
};

// The operations of TDeviceData in their order, the two constructors (places
// 8 and 9) left out: they take no slot.
const std::array<std::ptrdiff_t, 14> kDeviceDataSlots = {
    Slot(&TDeviceData::GetValueText),   Slot(&TDeviceData::SetValue),
    Slot(&TDeviceData::CommitVariable), Slot(&TDeviceData::CommitVariableByName),
    Slot(&TDeviceData::FindVariable),   Slot(&TDeviceData::GetVariable),
    Slot(&TDeviceData::ClearVariables), Slot(&TDeviceData::AddVariable),
    Slot(&TDeviceData::DeleteVariable), Slot(&TDeviceData::BeginEdit),
    Slot(&TDeviceData::DetachGrid),     Slot(&TDeviceData::PostEdit),
    Slot(&TDeviceData::CancelEdit),     Slot(&TDeviceData::ShowReadOnly),
};
// The count covers the virtual operations alone; those inherited from the string list are not part
// of it.
static_assert(std::tuple_size_v<decltype(kDeviceDataSlots)> == kDeviceDataVirtualCount);
// The two constructors have places in the numbered list of operations but no slots: 14 virtual
// operations and 2 constructors make 16.
static_assert(kDeviceDataVirtualCount + 2 == kDeviceDataOperationCount);
// The constructors cannot be checked by slot, so their presence is checked by how the class can be
// built: from a grid pointer, and from nothing.
static_assert(std::is_constructible_v<TDeviceData, TDataSheetGrid*>);
static_assert(std::is_default_constructible_v<TDeviceData>);

// Each adds one virtual after its base's operations.
struct MainInterfaceProbe : TMainInterface {
  // Declared without a body: no probe is ever constructed, and a pointer to a virtual member needs
  // its slot only. A new virtual is placed after all those of the base, so its slot equals the
  // number of slots the base takes.
  virtual void Added();
};
struct DeviceInterfaceProbe : TDeviceInterface {
  virtual void Added();
};
struct DeviceDataProbe : TDeviceData {
  virtual void Added();
};

// A plug-in object as a library makes it.
struct SamplePlugin final : TDeviceInterface {
  // The overrides make the class one that can be constructed, which the layout check needs, and
  // override stops the build if a signature in the interface changes.
  int HandleEvent(TTreeNode*, TTreeNode*, std::uint8_t, void*) override { return 0; }
  std::string GetData(TTreeNode*, const std::string&) override { return ""; }
  bool SetData(TTreeNode*, const std::string&, const std::string&) override { return false; }
};

TEST(SlotOrder, MainInterfaceKeepsItsOperationsInOrderWithNothingBeforeOrAfter) {
  // Starting at 0 proves that no virtual stands before AddNode.
  ExpectConsecutiveFrom(0, kMainInterfaceSlots);
  // A virtual operation added to the interface but not to the list would push Added one slot
  // further, past the count.
  EXPECT_EQ(Slot(&MainInterfaceProbe::Added), kMainInterfaceOperationCount);
  // Under this ABI a virtual destructor takes two slots, which would shift the operations declared
  // after it.
  EXPECT_FALSE(std::has_virtual_destructor_v<TMainInterface>);
}

TEST(SlotOrder, DeviceInterfaceIsThreeOperationsThenTheServicePointer) {
  ExpectConsecutiveFrom(0, kDeviceInterfaceSlots);
  EXPECT_EQ(Slot(&DeviceInterfaceProbe::Added), 3);
  EXPECT_FALSE(std::has_virtual_destructor_v<TDeviceInterface>);

  // The host writes the service pointer as the object's second word.
  SamplePlugin plugin;
  // An arbitrary non-null value that is only compared, not followed.
  auto* host = reinterpret_cast<TMainInterface*>(0x1234);
  void* words[2];
  // The object must be exactly two words, the table pointer and Main. A further data member would
  // break the build here before the copy could leave part of the object out.
  static_assert(sizeof(SamplePlugin) == sizeof words);
  plugin.Main = host;
  // Copies the raw object, so that words[0] is the table pointer and words[1] whatever lies at the
  // place the host writes to.
  std::memcpy(words, static_cast<const void*>(&plugin), sizeof words);
  EXPECT_EQ(words[1], static_cast<void*>(host));
}

TEST(SlotOrder, DeviceDataKeepsItsOperationsInOrderAfterTheStringList) {
  // The string list's virtual destructor takes the first two slots.
  ExpectConsecutiveFrom(2, kDeviceDataSlots);
  // With two slots for the destructor, the 14 operations take slots 2 to 15 and Added must get 16.
  // A further virtual in the string list would move them all and fail at the first one.
  EXPECT_EQ(Slot(&DeviceDataProbe::Added), 2 + kDeviceDataVirtualCount);
}

}  // namespace
