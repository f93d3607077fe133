// Identifier assignment on the real host with the test plug-in: which
// collected devices a node is offered and in what order, and what giving a
// node a collected identifier writes, tells the plug-ins and marks.
#include "corvida/sync/identify/IdentifierAssignment.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MetaVariables.h"
#include "tests/support/host/HostHarness.h"

namespace {

std::vector<std::string> Identifiers(const std::vector<TCollectedDevice>& devices) {
  std::vector<std::string> ids;
  for (const TCollectedDevice& device : devices) ids.push_back(device.PhysicalId);
  return ids;
}

class IdentifierAssignmentTest : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so the tests can use the harness
  // without checking it again.
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    node = harness.Drop("TestDev", nullptr, "Panel");
    ASSERT_NE(node, nullptr);
  }
  // The sink installed by TraceEvents captures this, and events is destroyed before harness
  // because members go in reverse order. Clearing the sink here keeps a line traced during the
  // harness's destruction from being pushed into a dead vector. It also runs for tests that
  // installed no sink.
  void TearDown() override {
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
  }

  // Numbers are bound as text like the other values. The plant defaults to 1, and a row given
  // another plant is expected to stay out of the offered list.
  void Collected(int code, const std::string& type, const std::string& id, const std::string& state,
                 const std::string& note, int plant = 1) {
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspProgramId, DspNeuronId, DspStato, DspDescrizione) "
        "VALUES (:plant, :code, :type, :id, :state, :note)",
        {std::to_string(plant), std::to_string(code), type, id, state, note});
  }

  // Records the event deliveries (the debug login mode traces each one).
  void TraceEvents() {
    harness.Shell().Login = 3;
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& line) {
      // Other trace lines are dropped, so an empty events means that no evPhysicalIdChanged
      // delivery was traced, not that nothing was traced.
      if (line.find("Event: evPhysicalIdChanged") != std::string::npos) events.push_back(line);
    });
  }

  THostHarness harness;
  TTreeNode* node = nullptr;
  std::vector<std::string> events;
};

TEST_F(IdentifierAssignmentTest, OffersTheCollectedRealDevicesOfTheTypeInTheChosenOrder) {
  Collected(10, "TestDev", "0000000000B2", "#", "Beta");
  Collected(3, "TestDev", "0000000000A1", "#", "Alpha2");
  Collected(2, "TestDev", "0000000000C3", "#", "alpha");
  Collected(7, "TestDev", "000001$00002", "#", "virtual");
  Collected(4, "OtherDev", "0000000000D4", "#", "other type");
  Collected(5, "TestDev", "0000000000E5", "I", "in the tree");
  Collected(6, "TestDev", "0000000000F6", "#", "other plant", 2);

  // Order 1 goes by the identifier text, so A1 < B2 < C3 even though their codes are 3, 10 and 2.
  struct Case {
    int order;
    std::vector<std::string> ids;
  } cases[] = {
      {0, {"0000000000C3", "0000000000A1", "0000000000B2"}},  // codes as numbers: 2 < 3 < 10
      {1, {"0000000000A1", "0000000000B2", "0000000000C3"}},
      {3, {"0000000000C3", "0000000000A1", "0000000000B2"}},  // alpha < Alpha2 < Beta
      {9, {"0000000000C3", "0000000000A1", "0000000000B2"}},  // unknown order: as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // Read anew for each case, so no case starts from the order the one before it left.
    std::vector<TCollectedDevice> devices = ReadCollectedDevices(harness.Host(), "TestDev");
    SortCollectedDevices(devices, c.order);
    EXPECT_EQ(Identifiers(devices), c.ids);
  }
  const std::vector<TCollectedDevice> devices = ReadCollectedDevices(harness.Host(), "TestDev");
  ASSERT_EQ(devices.size(), 3u);
  // This list is not sorted, so the row is looked up by its identifier and not by position. The
  // size check above guards against extra rows.
  for (const TCollectedDevice& device : devices) {
    if (device.PhysicalId != "0000000000B2") continue;
    // The code stays text in the record, although order 0 compares it as a number.
    EXPECT_EQ(device.Code, "10");
    EXPECT_EQ(device.ProgramId, "TestDev");
    EXPECT_EQ(device.Description, "Beta");
  }
  // A type without rows gives an empty list, not an error.
  EXPECT_TRUE(ReadCollectedDevices(harness.Host(), "NoRows").empty());
  // A type text is a value, never part of the statement.
  EXPECT_TRUE(ReadCollectedDevices(harness.Host(), "x\" OR \"1\"=\"1").empty());
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
}

// Letters are compared without case first, so alpha comes before Beta. Only when that ties does
// case decide, lower before upper: b before B, and Abc after abc. Digits are plain characters
// here, so "10" comes before "9", and a prefix or an empty text comes first.
TEST(IdentifierListOrder, TextsCompareInDictionaryOrder) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"alpha", "Beta", -1}, {"b", "B", -1},  {"B", "b", 1},       {"Abc", "abc", 1},
      {"ab", "abc", -1},     {"10", "9", -1}, {"same", "same", 0}, {"", "a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    const int result = CompareListTexts(c.a, c.b);
    // Only the sign of the result matters: a result of -5 becomes 0 - 1 = -1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

// The software text is taken from the description only when that has exactly 8 characters:
// "VB012345" gives its last three, "345", while 7 or 9 characters leave it empty.
TEST_F(IdentifierAssignmentTest, SetGivesTheNodeTheIdentifierAndTellsThePlugIns) {
  struct Case {
    const char* note;
    const char* software;
  } cases[] = {
      {"VB012345", "345"},  // 8 characters: a reported program identifier
      {"VB01234", ""},
      {"VB0123456", ""},
  };
  TraceEvents();
  int serial = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // A new node for each case, so software text written by the first case cannot show up in the
    // next.
    TTreeNode* target = harness.Drop("TestDev", nullptr, "Target");
    ASSERT_NE(target, nullptr);
    // Read before the assignment overwrites it, since the event must still name the old
    // identifier.
    const std::string oldId = harness.Main().GetData(target, kMetaPhysicalId);
    const std::string newId = "00000000000" + std::to_string(serial++);
    // Cleared after the drop, so both the flag and the events checked below stem from the
    // assignment.
    harness.Shell().Modified = false;
    events.clear();

    AssignCollectedDevice(harness.Host(), target, {"4", newId, "TestDev", c.note});

    EXPECT_EQ(harness.Main().GetData(target, kMetaPhysicalId), newId);
    EXPECT_EQ(harness.Main().GetData(target, kMetaSW), c.software);
    EXPECT_TRUE(harness.Shell().Modified);
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.front().find("Target='Target' Physical Id: '" + newId + "' Old physical Id: " + oldId),
              std::string::npos)
        << events.front();
  }
}

// The plant is marked modified even though no event goes out, so the mark does not depend on the
// node having taken the identifier.
TEST_F(IdentifierAssignmentTest, ANodeWithoutDeviceTypeGetsNothingButThePlantIsModified) {
  TraceEvents();
  TTreeNode* plain = harness.Main().AddNode(nullptr);
  harness.Shell().Modified = false;
  AssignCollectedDevice(harness.Host(), plain, {"4", "0000000000A1", "TestDev", "VB012345"});
  EXPECT_TRUE(harness.Shell().Modified);
  EXPECT_TRUE(events.empty());

  // A null node is a caller's error and throws; it is not skipped like a node without a device
  // type.
  EXPECT_THROW(AssignCollectedDevice(harness.Host(), nullptr, {}), std::logic_error);
}

}  // namespace
