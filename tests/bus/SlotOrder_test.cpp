// The order of the virtual operations of TNetwork and TDataChannel is part of
// their layout: derived classes and their callers rely on it. The slots are
// read from pointers to the virtual members (Itanium C++ ABI, as GCC and
// Clang lay them out); the destructor pair takes the first two.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "corvida/bus/DataChannel.h"
#include "corvida/bus/Network.h"

namespace {

// The vtable slot of a virtual member function, or -1 for a non-virtual one.
template <class Member>
std::ptrdiff_t Slot(Member member) {
  struct Representation {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  } rep;
  static_assert(sizeof(Member) == sizeof(Representation), "not an Itanium member-function pointer");
  std::memcpy(&rep, &member, sizeof rep);
#if defined(__arm__) || defined(__aarch64__)
  if ((rep.adj & 1) == 0) return -1;
  return rep.ptr / static_cast<std::ptrdiff_t>(sizeof(void*));
#else
  if ((rep.ptr & 1) == 0) return -1;
  return (rep.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
#endif
}

template <std::size_t N>
void ExpectConsecutiveFrom(std::ptrdiff_t first, const std::array<std::ptrdiff_t, N>& slots) {
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(slots[i], first + static_cast<std::ptrdiff_t>(i)) << "operation number " << i + 1;
  }
}

TEST(SlotOrder, NetworkKeepsItsTwentySixOperationsInOrder) {
  const std::array<std::ptrdiff_t, 26> slots = {
      Slot(&TNetwork::SetIsEnabled),
      Slot(&TNetwork::SetSlotId),
      Slot(&TNetwork::SetSlotModel),
      Slot(&TNetwork::SetSlotSn),
      Slot(&TNetwork::SetSlotFirmware),
      Slot(&TNetwork::SetBusInterfaceId),
      Slot(&TNetwork::SetBusInterfaceModel),
      Slot(&TNetwork::SetBusInterfaceSn),
      Slot(&TNetwork::SetBusInterfaceFirmware),
      Slot(&TNetwork::SetEndpointType),
      Slot(&TNetwork::FindNodes),
      Slot(&TNetwork::WelcomeInfo),
      Slot(&TNetwork::SystemReset),
      Slot(&TNetwork::WriteConnection),
      Slot(&TNetwork::ExplicitMessage),
      Slot(&TNetwork::ServicePinTrap),
      Slot(&TNetwork::ReadSwitch),
      Slot(&TNetwork::ConfigBus),
      Slot(&TNetwork::UpdateDevice),
      Slot(&TNetwork::UpdateSlot),
      Slot(&TNetwork::PreUpdateSlot),
      Slot(&TNetwork::InternalDomain),
      Slot(&TNetwork::MonitorFlag),
      Slot(&TNetwork::BindMulticast),
      Slot(&TNetwork::GetStatus),
      Slot(&TNetwork::SetDataChannel),
  };
  ExpectConsecutiveFrom(2, slots);
  EXPECT_EQ(Slot(&TNetwork::GetDataChannel), -1);
}

TEST(SlotOrder, DataChannelKeepsItsOperationsInOrder) {
  const std::array<std::ptrdiff_t, 13> slots = {
      Slot(&TDataChannel::Setup),
      Slot(&TDataChannel::HasSetupDialog),
      Slot(&TDataChannel::GetConfiguration),
      Slot(&TDataChannel::SetConfiguration),
      Slot(&TDataChannel::Connect),
      Slot(&TDataChannel::IsEmulated),
      Slot(&TDataChannel::Disconnect),
      Slot(&TDataChannel::IsConnected),
      Slot(&TDataChannel::InputCount),
      Slot(&TDataChannel::AddRxHandler),
      Slot(&TDataChannel::RemoveRxHandler),
      Slot(&TDataChannel::Send),
      Slot(&TDataChannel::Read),
  };
  ExpectConsecutiveFrom(2, slots);
  EXPECT_EQ(Slot(&TDataChannel::NotifyRx), -1);
}

}  // namespace
