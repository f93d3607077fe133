// The test plug-in DllTestDevice as the program sees it: loaded by the real
// registry with dlopen from the program's folder, reached only through its
// TDeviceInterface, and reaching the host only through TMainInterface.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace {

// Tests drop TestDev nodes into a host harness and then reach them only through the host's
// GetData, SetData and PostEventExtended. The return values, the tree and the database row show
// that a call gets to the plug-in and that its answer comes back. The first test also records
// debug output around the life of a harness; the others share a fixture that stops a test early
// when the harness is not ready.
TEST(TestDevicePlugin, LoadsWithItsBannerAndGetsTheHost) {
  std::vector<std::string> trace;
  SetDebugOutputEnabled(true);
  // The sink goes in before the harness is built, because the library writes its banner while it
  // is being loaded.
  SetDebugOutputSink([&](const std::string& line) { trace.push_back(line); });
  {
    THostHarness harness;
    ASSERT_TRUE(harness.Ready());
    EXPECT_TRUE(harness.Prompter().Boxes().empty());
    ASSERT_EQ(harness.Registry().Count(), 1);
    TDeviceInfo* info = harness.Registry().Item(0);
    ASSERT_NE(info->Interface, nullptr);
    EXPECT_EQ(info->Interface->Main, &harness.Main());
    EXPECT_EQ(harness.Main().GetImageIndex("TestDev"), 1);
  }
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  // Counted once the harness is gone, so a second load at any point of its life would give 2.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "DLLTestDev loaded"), 1);
}

class TestDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(harness.Ready()); }
  THostHarness harness;
};

TEST_F(TestDeviceTest, ADropMakesTheNodeThroughAddNode) {
  const std::string id = "0123456789AB";
  TTreeNode* top = harness.Drop("TestDev", nullptr, "Top", &id);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(harness.Tree().GetFirstNode(), top);
  EXPECT_EQ(top->Text(), "Top");
  EXPECT_EQ(top->ImageIndex(), 1);
  auto* data = static_cast<TTreeNodeDeviceData*>(top->Data());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->ProgramId, "TestDev");
  EXPECT_EQ(data->PhysicalId, id);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM TestDevice WHERE ImpCodice = 1 AND DspNeuronId = :id", {id}),
            "1");

  TTreeNode* child = harness.Drop("TestDev", top, "Child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->Parent(), top);
  // No id was passed for the child, so all that is required is that it received a non-empty one.
  EXPECT_NE(static_cast<TTreeNodeDeviceData*>(child->Data())->PhysicalId, "");
}

TEST_F(TestDeviceTest, ADropUnderAForeignNodeIsRefused) {
  TTreeNode* foreign = harness.Main().AddNode(nullptr);
  // Counted after the foreign node is added, so an equal count later proves that the refused drop
  // left no node behind.
  const int before = harness.Tree().Count();
  EXPECT_EQ(harness.Drop("TestDev", foreign, "Refused"), nullptr);
  EXPECT_EQ(harness.Tree().Count(), before);
}

TEST_F(TestDeviceTest, VariablesGoThroughTheHost) {
  TTreeNode* node = harness.Drop("TestDev", nullptr, "Device");
  ASSERT_NE(node, nullptr);
  TMainInterface& main = harness.Main();
  EXPECT_EQ(main.GetData(node, kMetaClassId), "TestDev");
  EXPECT_EQ(main.GetData(node, kMetaIsPhysical), kMetaTrue);
  EXPECT_EQ(main.GetData(node, "Test name"), "unnamed");
  EXPECT_TRUE(main.SetData(node, "Test name", "Hall"));
  EXPECT_EQ(main.GetData(node, "Test name"), "Hall");
  EXPECT_EQ(main.GetData(node, "$$OwnAddresses"), "0:0");
  // An unknown name reads as empty text, just as an empty variable would; only the write reports
  // it, by returning false.
  EXPECT_EQ(main.GetData(node, "$$NoSuchName"), "");
  EXPECT_FALSE(main.SetData(node, "$$NoSuchName", "x"));
}

TEST_F(TestDeviceTest, TargetedEventsCrossTheBoundaryWithTheirResults) {
  TTreeNode* top = harness.Drop("TestDev", nullptr, "Top");
  TTreeNode* child = harness.Drop("TestDev", top, "Child");
  ASSERT_NE(child, nullptr);
  TMainInterface& main = harness.Main();

  EXPECT_EQ(main.PostEventExtended(nullptr, evReadDevice, nullptr, child, 0), 1);
  // This value turns the next evReadDevice from 1 into 0, so one event is seen with both outcomes.
  ASSERT_TRUE(main.SetData(child, "Test value", "fail"));
  // The handler answers 0x100: a truth value whose low byte says "not read".
  EXPECT_EQ(main.PostEventExtended(nullptr, evReadDevice, nullptr, child, 0), 0);

  // The removal takes the node out of the tree, so child must not be used after this call.
  EXPECT_EQ(main.PostEventExtended(nullptr, evNodeRemove, nullptr, child, 0), 1);
  EXPECT_EQ(top->Count(), 0);
}

}  // namespace
