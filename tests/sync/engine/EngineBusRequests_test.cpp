// The host's bus requests answered by the engine: the routing flag, the
// record reads through the host's untyped record, the list deletion's wait
// and the time-out of the link.
#include "corvida/sync/engine/EngineBusRequests.h"

#include <gtest/gtest.h>

#include "ScriptedLink.h"
#include "corvida/sync/engine/EngineText.h"

namespace {

using namespace engine;
using Millis = GuiThreadServices::Millis;

const std::string kDevice = "0A1B2C3D4E5F";

// The virtual clock and its scope are declared before the link and the bus, so they exist while
// those two are built and are destroyed after them.
class EngineBusRequestsTest : public testing::Test {
 protected:
  // The engine's state is shared by the whole process, so each test clears what the one before it
  // left, such as a busy flag or a last error.
  void SetUp() override { ResetEngine(); }

  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  ScriptedLink link;
  TEngineBusRequests bus;
};

TEST_F(EngineBusRequestsTest, RoutingFlagAndConnectionFollowTheEngine) {
  bus.SetRouteRepliesToEngine(true);
  EXPECT_TRUE(State().EngineBusy);
  bus.SetRouteRepliesToEngine(false);
  EXPECT_FALSE(State().EngineBusy);
  EXPECT_TRUE(bus.IsConnected());
  // The bus must ask the link again at every call; an answer kept from the first check would still
  // say connected here.
  link.connected = false;
  EXPECT_FALSE(bus.IsConnected());
}

TEST_F(EngineBusRequestsTest, UserRecordReadsFillTheHostsRecord) {
  int acks = 0;
  link.answerConnection = [&acks](const std::string& hex) {
    // The record status reads list 00, flags 8B (key and both texts), 06 record bytes, data length
    // 0000 and place 0001, which becomes Status 1.
    if (hex.substr(0, 2) == "9C")
      return std::vector<std::string>{DeviceMessage("9E", kDevice, "008B0600000001")};
    // The literal is split so that \x07 does not swallow the digit after it, and the length 6
    // keeps the zero bytes inside the record.
    const std::string record = std::string(
        "\x00\x07"
        "1\x00"
        "N\x00",
        6);
    // Replies go by the parity of the acknowledgements: the first, after the status, brings the
    // block and the second brings the checksum.
    if (++acks % 2 == 1)
      return std::vector<std::string>{DeviceMessage("94", kDevice, "06" + TextToHex(record, 23))};
    return std::vector<std::string>{DeviceMessage("96", kDevice, NumberToHex(CalcChecksum(record), 4))};
  };
  TUserRecordReadResult record;
  EXPECT_TRUE(bus.ReadUserRecord(kDevice, &record, false));
  EXPECT_EQ(record.Status, 1);
  EXPECT_EQ(record.Key, 7);
  EXPECT_EQ(record.Text1, "1");
  EXPECT_EQ(record.Name, "N");
  // The list byte follows two digits of code and twelve of device id, hence offset 14.
  EXPECT_EQ(link.ConnectionMessages()[0].substr(14, 2), "00");
}

TEST_F(EngineBusRequestsTest, ListDeletionWaitsTheHostsTimeOut) {
  // No answer is scripted, so each wait runs its full time on the virtual clock: 5000, then 5000 +
  // 60000 = 65000.
  EXPECT_FALSE(bus.DeleteDatabaseList(kDevice, 7, 5000));
  EXPECT_EQ(gui.Now(), Millis(5000));
  EXPECT_FALSE(bus.DeleteDatabaseList(kDevice, 7, 60000));
  EXPECT_EQ(gui.Now(), Millis(65000));
}

TEST_F(EngineBusRequestsTest, TimeOutAndDelayUseTheLink) {
  bus.StartTimeout(100);
  EXPECT_FALSE(bus.TimedOut());
  gui.Advance(Millis(100));
  EXPECT_TRUE(bus.TimedOut());
  // A delay counts in steps of 10 ms, so 3 moves the clock from 100 to 130. It also starts a link
  // time-out, the second after StartTimeout.
  bus.Delay(3);
  EXPECT_EQ(gui.Now(), Millis(130));
  EXPECT_EQ(link.timeoutsStarted, 2);
}

TEST_F(EngineBusRequestsTest, BuildersRefuseWhatDoesNotFit) {
  bus.SendMemoryData(kDevice, 24, "x");
  bus.SendRecordPreset("bad", 7, 1, 1, 0);
  bus.SendWordMessage(kDevice, 70000);
  EXPECT_TRUE(link.sent.empty());
  // A request that is accepted shows that the link does record messages, so the empty list above
  // means refusal.
  bus.SendDescriptionRequest(kDevice);
  EXPECT_EQ(link.sent.size(), 1u);
}

}  // namespace
