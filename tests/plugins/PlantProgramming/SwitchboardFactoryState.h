// The factory state of a porter switchboard as a simulated switchboard must
// hold it after a factory reset, for the tests of the switchboard's bus side
// and of the plant's programming. Header only; link corvida-bus-sim and
// corvida-sync.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DronikDevice.h"
#include "corvida/sync/engine/ConnectionMessages.h"

namespace switchboard_factory_state {

// Expects `device` at the factory address (subnet 1, node 10), with the
// factory configuration (call address 30000, no lines, call time 30 s,
// immediate video, no transfer), users 1 to 100 with their numbers as codes
// and no names, and empty device lists.
inline void ExpectFactoryState(sim::DronikDevice& device) {
  EXPECT_EQ(device.Subnet, 1);
  EXPECT_EQ(device.Node, 10);
  EXPECT_EQ(sim::ToHex(device.Configuration),
            "7530"
            "00000000"
            "1E"
            "0000"
            "00"
            "01"
            "0000");
  EXPECT_EQ(device.CallTransfer(), 0);
  const auto& users = device.Lists[engine::DeviceTableByte(7)];
  ASSERT_EQ(users.size(), 100u);
  for (int n = 1; n <= 100; ++n) {
    const std::string expected =
        std::string{static_cast<char>(n >> 8), static_cast<char>(n)} + std::to_string(n) + '\0' + '\0';
    EXPECT_EQ(std::string(users[n - 1].bytes.begin(), users[n - 1].bytes.end()), expected) << n;
    EXPECT_EQ(users[n - 1].classByte & 0x60, 0x20) << n;  // font 2
  }
  for (const int list : {11, 12, 13, 14, 15})
    EXPECT_TRUE(device.Lists[engine::DeviceTableByte(list)].empty()) << list;
}

}  // namespace switchboard_factory_state
