// The factory state of a door panel as a simulated panel must hold it after
// a factory reset, for the tests of the panel's bus side and of the plant's
// programming. Header only; link corvida-bus-sim.
#pragma once

#include <gtest/gtest.h>

#include "DoorPanelDevice.h"

namespace panel_factory_state {

// Expects `device` at the factory address (subnet 1, node 8), with the
// factory configuration (call address 10000, no lines, users 1 to 9999,
// switchboard 20000) and every weekday's time band cleared.
inline void ExpectFactoryConfiguration(const sim::DoorPanelDevice& device) {
  EXPECT_EQ(device.Subnet, 1);
  EXPECT_EQ(device.Node, 8);
  EXPECT_EQ(sim::ToHex(device.Configuration),
            "2710"
            "00000000"
            "2710"
            "2710"
            "0001"
            "270F"
            "01"
            "10"
            "01"
            "0000"
            "4E20");
  for (const sim::Bytes& band : device.TimeBands) EXPECT_EQ(sim::ToHex(band), "00000000");
}

}  // namespace panel_factory_state
