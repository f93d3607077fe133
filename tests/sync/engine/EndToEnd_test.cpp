// The programming engine end to end over a pseudo-terminal: a real serial
// channel and LON network talk to the simulated adapter and a simulated door
// panel that keeps record lists. The panel gets its address, a users list of
// 200 entries is written, read back byte for byte and deleted, the plant is
// reset; and the faults a programming meets are survived and reported.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SimulatedPlant.h"
#include "corvida/sync/engine/ConnectionMessages.h"
#include "corvida/sync/engine/ProgrammingEngine.h"
#include "corvida/sync/engine/RecordTransfer.h"
#include "corvida/sync/engine/RequestSequences.h"
#include "platform/DebugOutput.h"

namespace {

using namespace engine;
using Millis = GuiThreadServices::Millis;

const std::string kPanel = "0A1B2C3D4E5F";
const std::string kOther = "111111111111";
constexpr int kUsers = 200;

struct User {
  int key;
  std::string code;
  int selector;
  std::string name;
};

User UserNumber(int i) {
  static const int kSelectors[] = {1, 2, 4};
  return User{100 + i, std::to_string(1000 + i), kSelectors[i % 3], "Resident " + std::to_string(i) + " #~"};
}

// The bytes a user record is stored with: key, code, zero, name, final zero.
sim::Bytes StoredBytes(const User& user) {
  std::string record = std::string{static_cast<char>(user.key >> 8), static_cast<char>(user.key & 0xFF)} +
                       user.code + std::string(1, '\0') + user.name + std::string(1, '\0');
  return sim::Bytes(record.begin(), record.end());
}

// The panel; with `UpdateLost` its address updates never reach it, while
// the success of an earlier update to it comes in their place.
class Panel : public sim::RecordListDevice {
 public:
  using RecordListDevice::RecordListDevice;
  bool UpdateLost = false;
  std::optional<sim::Bytes> OnNetworkManagement(int code, const sim::Bytes& data) override {
    if (UpdateLost && code == nmUpdateAddress) return sim::Bytes{0x26};
    return RecordListDevice::OnNetworkManagement(code, data);
  }
};

class EngineEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    State() = TEngineState();  // the engine's state is process-wide
    plant.adapter.AddDevice(panel);
    ASSERT_FALSE(plant.adapter.PortPath().empty());
    ASSERT_TRUE(plant.Connect());
  }

  // Every connection message left at least 130 ms after the previous one.
  void ExpectPacing() const {
    for (std::size_t i = 1; i < plant.SendTimes.size(); ++i) {
      ASSERT_GE(plant.SendTimes[i] - plant.SendTimes[i - 1], Millis(130)) << "message " << i;
    }
  }

  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  SimulatedPlant plant{gui};
  Panel panel{kPanel, "VELMAR01"};
};

TEST_F(EngineEndToEnd, ProgramsAPanelAndReadsItsUsersBack) {
  TEngineBusyScope busy;

  ASSERT_TRUE(SetNodeAddress(kPanel, "17", 1, 3, 1, 8));
  EXPECT_EQ(panel.Subnet, 1);
  EXPECT_EQ(panel.Node, 8);
  EXPECT_EQ(panel.Group, 3);
  EXPECT_EQ(panel.Domain, sim::Bytes{0x17});
  int subnet = 0;
  int node = 0;
  std::string programId;
  ASSERT_TRUE(ReadNodeIdentity(kPanel, subnet, node, programId));
  EXPECT_EQ(subnet, 1);
  EXPECT_EQ(node, 8);
  EXPECT_EQ(programId, "VELMAR01");
  ASSERT_TRUE(SetNodeConfigured(kPanel));
  EXPECT_TRUE(panel.Configured);

  ASSERT_TRUE(DeleteDatabaseList(kPanel, kUserTable));
  for (int i = 0; i < kUsers; ++i) {
    const User user = UserNumber(i);
    ASSERT_TRUE(WriteUserRecord(kPanel, user.key, user.code, user.selector, user.name))
        << i << ": " << State().LastError;
  }
  const std::vector<sim::RecordListDevice::Record>& list = panel.Lists[0x00];
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kUsers));
  for (int i = 0; i < kUsers; ++i) {
    EXPECT_EQ(list[i].bytes, StoredBytes(UserNumber(i))) << i;
    EXPECT_EQ(list[i].classByte, 0x8B + SelectorBits(UserNumber(i).selector)) << i;
  }

  std::vector<TUserRecordReadResult> read;
  TUserRecordReadResult record;
  ASSERT_TRUE(ReadUserRecord(kPanel, record));
  while (record.Status > 0 && read.size() <= static_cast<std::size_t>(kUsers)) {
    read.push_back(record);
    ASSERT_TRUE(ReadUserRecordNext(kPanel, record)) << State().LastError;
  }
  ASSERT_EQ(read.size(), static_cast<std::size_t>(kUsers));
  for (int i = 0; i < kUsers; ++i) {
    const User user = UserNumber(i);
    EXPECT_EQ(read[i].Status, i + 1);
    EXPECT_EQ(read[i].Key, user.key) << i;
    EXPECT_EQ(read[i].Text1, user.code) << i;
    EXPECT_EQ(read[i].Selector, user.selector) << i;
    EXPECT_EQ(read[i].Name, user.name) << i;
  }

  ASSERT_TRUE(DeleteUserRecord(kPanel, UserNumber(5).code));
  plant.Settle();  // the delete itself is not acknowledged
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kUsers - 1));
  EXPECT_EQ(sim::RecordListDevice::CodeOf(list[5]), UserNumber(6).code);
  ASSERT_TRUE(DeleteDatabaseList(kPanel, kUserTable));
  EXPECT_TRUE(list.empty());
  TUserRecordReadResult none;
  ASSERT_TRUE(ReadUserRecord(kPanel, none));
  EXPECT_EQ(none.Status, 0);

  EXPECT_TRUE(ResetPlant());
  plant.Settle();
  EXPECT_EQ(panel.ResetCount, 1);
  EXPECT_TRUE(plant.Unrouted.empty());
  EXPECT_EQ(plant.adapter.DroppedFrames(), 0u);
  ExpectPacing();
}

// A node given group 3 is programmed again with group 4: the update is lost
// and a success comes all the same. The group read back is still 3, so the
// address is not confirmed, and the failure names the node.
TEST_F(EngineEndToEnd, AnAddressUpdateSuccessConfirmsOnlyTheGroupReadBack) {
  TEngineBusyScope busy;
  ASSERT_TRUE(SetNodeAddress(kPanel, "17", 1, 3, 1, 8));
  panel.UpdateLost = true;
  EXPECT_FALSE(SetNodeAddress(kPanel, "17", 1, 4, 1, 8));
  EXPECT_EQ(panel.Group, 3);
  EXPECT_NE(State().LastError.find(kPanel), std::string::npos) << State().LastError;
}

TEST_F(EngineEndToEnd, ADeviceThatNeverAnswersEndsEachStepByTimeOut) {
  TEngineBusyScope busy;
  panel.Silent = true;
  Millis start = gui.Now();
  EXPECT_FALSE(WriteUserRecord(kPanel, 1, "1", 1, "A"));
  EXPECT_EQ(gui.Now() - start, Millis(kPresetAckTimeout));
  EXPECT_NE(State().LastError.find("not acknowledged"), std::string::npos) << State().LastError;
  EXPECT_EQ(plant.adapter.CountRequests('c'), 1u);  // nothing after the preset

  // A read nobody answers failed: it is no empty list.
  TUserRecordReadResult record;
  record.Status = 3;
  EXPECT_FALSE(ReadUserRecord(kPanel, record));
  EXPECT_EQ(record.Status, 3);

  start = gui.Now();
  EXPECT_FALSE(SetNodeConfigured(kPanel));
  EXPECT_EQ(gui.Now() - start, Millis(kExplicitReplyTimeout));
  panel.Silent = false;
  EXPECT_TRUE(SetNodeConfigured(kPanel));  // the engine is fine afterwards
}

TEST_F(EngineEndToEnd, AnAnswerFromAnotherDeviceIsIgnored) {
  std::vector<std::string> lines;
  SetDebugOutputEnabled(true);
  SetDebugOutputSink([&lines](const std::string& line) { lines.push_back(line); });
  TEngineBusyScope busy;
  panel.ReplySource = sim::NeuronIdBytes(kOther);
  EXPECT_FALSE(WriteRecord(kPanel, 8, 1, "4711"));
  EXPECT_FALSE(SetNodeConfigured(kPanel));
  // A preset's acknowledgement counts from its device or from the block
  // controller that serves it, no other.
  panel.AnswerPresetWithStatus(0xAB, 0xAC);
  EXPECT_FALSE(SendMessageAndWait("AB" + kPanel + "0102", {kPanel, ""}));
  EXPECT_TRUE(SendMessageAndWait("AB" + kPanel + "0102", {kPanel, kOther}));
  panel.ReplySource.reset();
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);

  auto dropped = [&lines](const std::string& what) {
    for (const std::string& line : lines) {
      if (line.find(what + " from " + kOther + " dropped: waiting for " + kPanel) != std::string::npos)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(dropped("message 95"));
  EXPECT_TRUE(dropped("explicit result 2C"));
  EXPECT_FALSE(dropped("message AC"));
  ASSERT_GE(panel.Presets[0xAB].size(), 2u);
  EXPECT_EQ(panel.Presets[0xAB][0], 0x01);
  EXPECT_EQ(panel.Presets[0xAB][1], 0x02);
}

TEST_F(EngineEndToEnd, ARecordWithAWrongChecksumIsNotTaken) {
  TEngineBusyScope busy;
  ASSERT_TRUE(WriteRecord(kPanel, 8, 1, "4711"));
  panel.CorruptNextReadChecksum = true;
  TCodeRecordReadResult code;
  EXPECT_FALSE(ReadRecord(kPanel, 8, 0, &code));
  EXPECT_NE(State().LastError.find("checksum"), std::string::npos) << State().LastError;
  EXPECT_EQ(code.Status, 0);
  EXPECT_TRUE(ReadRecord(kPanel, 8, 0, &code));  // read again: whole
  EXPECT_EQ(code.Text1, "4711");
  EXPECT_EQ(code.Status, 1);
}

TEST_F(EngineEndToEnd, TheAdapterUnpluggedMidTransferFailsTheWrite) {
  TEngineBusyScope busy;
  std::size_t messages = 0;
  plant.adapter.OnRequest = [&](const sim::SimulatedAdapter::Request& request) {
    if (request.command == 'c' && ++messages == 8) plant.adapter.Unplug();
  };
  int written = 0;
  for (int i = 0; i < 10; ++i) {
    const User user = UserNumber(i);
    if (!WriteUserRecord(kPanel, user.key, user.code, user.selector, user.name)) break;
    ++written;
  }
  EXPECT_EQ(written, 2);  // three messages a record: the third record's second message was the last
  EXPECT_EQ(panel.Lists[0x00].size(), 2u);
  EXPECT_FALSE(plant.Channel()->IsConnected());
  EXPECT_NE(plant.Channel()->LastErrorText().find("was lost"), std::string::npos);
  EXPECT_NE(State().LastError.find("not acknowledged"), std::string::npos) << State().LastError;
  // Nothing reaches the bus any more; the engine still answers.
  EXPECT_FALSE(DeleteDatabaseListQuick(kPanel, kUserTable));
  ExpectPacing();
}

TEST_F(EngineEndToEnd, AnExplicitMessageToAnAbsentNodeTimesOut) {
  const Millis start = gui.Now();
  EXPECT_FALSE(SetNodeUnconfigured(kOther));
  EXPECT_EQ(gui.Now() - start, Millis(kExplicitReplyTimeout));
  EXPECT_EQ(plant.adapter.CountRequests('e'), 1u);
}

}  // namespace
