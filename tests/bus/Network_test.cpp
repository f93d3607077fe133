// The network base: settings are stored, operations do nothing.
#include "corvida/bus/Network.h"

#include <gtest/gtest.h>

#include "FakeDataChannel.h"

namespace {

// Derived networks override what their bus can do, and the rest falls back to these answers. False
// tells the caller that nothing was sent.
TEST(NetworkBase, AnswersFalseEverywhereAndRaisesNothing) {
  TNetwork network;
  int events = 0;
  // The closures are set before the calls so that an event raised by mistake would be counted.
  network.OnNoMoreNodes = [&](TNetwork*, int) { ++events; };
  network.OnUpdate = [&](TNetwork*, int, int, int, int, const std::string&) { ++events; };

  EXPECT_FALSE(network.WriteConnection(1, 0, 1, "00", 1));
  EXPECT_FALSE(network.ExplicitMessage("010203040506", 1, 0x6C, "", 0));
  EXPECT_FALSE(network.ConfigBus(0, 0, "", 0));
  EXPECT_FALSE(network.UpdateDevice("", 0, ""));
  EXPECT_FALSE(network.UpdateSlot(""));
  EXPECT_FALSE(network.InternalDomain(1, 1, 0, ""));
  EXPECT_FALSE(network.MonitorFlag(1));
  EXPECT_FALSE(network.BindMulticast("000000000000", 30, 0, 1, 1, 1));
  network.FindNodes();
  network.WelcomeInfo();
  network.SystemReset();
  network.ServicePinTrap();
  network.ReadSwitch();
  network.PreUpdateSlot();
  network.GetStatus("", 0);

  FakeDataChannel channel;
  // The base does not keep the channel: the getter stays null and no receive handler is
  // registered, so no bytes can reach it.
  network.SetDataChannel(&channel);
  EXPECT_EQ(network.GetDataChannel(), nullptr);
  EXPECT_EQ(channel.GetRxHandlerCount(), 0);
  EXPECT_EQ(events, 0);

  // A new network starts enabled.
  EXPECT_TRUE(network.GetIsEnabled());
  network.SetIsEnabled(false);
  EXPECT_FALSE(network.GetIsEnabled());
  network.SetEndpointType(TEndpointType::SerialPath);
  EXPECT_EQ(network.GetEndpointType(), TEndpointType::SerialPath);
}

}  // namespace
