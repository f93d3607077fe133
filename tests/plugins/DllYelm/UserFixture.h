// The fixture of the user plug-in's tests: the host harness with the USER
// type of libDllYelm.so and, played by the test plug-in, the classes a user
// meets around it (grouping nodes, block controllers, Zq blocks and plates,
// multi-user and PABX interfaces, relay modules). Texts are in the Italian
// test catalogue, so that captions match only in their translated form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/TreePersistence.h"
#include "platform/DebugOutput.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace user_test {

inline THarnessDeviceType UserType() {
  THarnessDeviceType type;
  type.ProgramId = "USER";
  type.Description = "User";
  type.DataTable = "Utenti.db";
  type.RecomputeOrder = 90;
  type.LoadOrder = 5100;
  type.Object = "libDllYelm.so";
  type.Icon = "USER.svg";
  return type;
}

// A class played by the test plug-in (data table TestDevice).
inline THarnessDeviceType StandInType(const std::string& classId, int recomputeOrder = 100) {
  THarnessDeviceType type = TestDeviceType();
  type.ProgramId = classId;
  type.Description = classId;
  type.RecomputeOrder = recomputeOrder;
  type.Icon = classId + ".svg";
  return type;
}

inline THostHarnessOptions UserHarnessOptions() {
  THostHarnessOptions options;
  options.Types = {StandInType("PLANT"),
                   StandInType("MAIN"),
                   StandInType("ACCESS"),
                   StandInType("PORTER"),
                   StandInType("PLATEVyr"),
                   StandInType("Garvo"),
                   StandInType("BLOCKZq"),
                   StandInType("Simbra"),
                   StandInType("Kemra.U"),
                   StandInType("USERS"),
                   StandInType("Haskel"),
                   StandInType("Farsel", 50),
                   UserType()};
  return options;
}

// The call code of block ordinal `block` and user ordinal `user`.
inline std::string CallCode(int block, int user) {
  char text[32];
  std::snprintf(text, sizeof text, "%d%03d", block, user);
  return text;
}

// Saves the tree to Dispositivi, frees it and loads it back as the plant
// editor does; returns the first node.
inline TTreeNode* SaveAndReload(THostHarness& harness) {
  TTable table;
  table.SetDatabaseName(kPlantDatabaseName);
  table.SetTableName("Dispositivi");
  table.Open();
  TTreeNodes& tree = harness.Tree();
  SavePlantTree(1, table, tree);
  for (TTreeNode* top = tree.GetFirstNode(); top; top = top->GetNextSibling()) FreeNodeData(top);
  tree.Clear();
  EXPECT_TRUE(LoadTree(1, table, tree));
  for (TTreeNode* node : tree)
    node->SetImageIndex(
        harness.Main().GetImageIndex(static_cast<TTreeNodeDeviceData*>(node->Data())->ProgramId));
  return tree.GetFirstNode();
}

// The debug output while the object lives.
class TraceCapture {
 public:
  TraceCapture() {
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~TraceCapture() {
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
  }
  // Lines that hold every one of `parts`.
  int Count(const std::vector<std::string>& parts) const {
    int count = 0;
    for (const std::string& line : lines) {
      bool all = true;
      for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
      count += all ? 1 : 0;
    }
    return count;
  }
  std::vector<std::string> lines;
};

class YelmUserTest : public ::testing::Test {
 protected:
  explicit YelmUserTest(THostHarnessOptions options = UserHarnessOptions()) : harness(std::move(options)) {}

  void SetUp() override {
    ResetTranslation();
    SetLocaleFolder(std::string(CORVIDA_TEST_SOURCE_DIR) + "/locale");
    UseLanguage("it");
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A node of a stand-in class under `parent`, made directly (as a loaded
  // tree would hold it), with a plain identifier that is no virtual one.
  TTreeNode* Add(TTreeNode* parent, const std::string& classId, const std::string& text = "") {
    TTreeNode* node = Main().AddNode(parent);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = classId;
    data->PhysicalId = "SI" + std::to_string(++standIns_);
    data->State = kStateIdentified;
    node->SetData(data);
    node->SetText(text.empty() ? classId : text);
    node->SetImageIndex(Main().GetImageIndex(classId));
    return node;
  }

  // A user inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(TTreeNode* parent, const std::string& description = "User") {
    return harness.Drop("USER", parent, description);
  }

  // The Utenti field of the user's row, as text.
  std::string Field(TTreeNode* user, const std::string& field) { return Main().GetRecord(user, field); }

  static TTreeNodeDeviceData& Data(TTreeNode* node) {
    return *static_cast<TTreeNodeDeviceData*>(node->Data());
  }

  // The Italian caption of an English one.
  static std::string Tr(const char* english) { return Translate(english); }

  int HandleEvent(TTreeNode* node, std::uint8_t code, void* record) {
    return Main().PostEventExtended(nullptr, code, record, node, 0);
  }

  THostHarness harness;

 private:
  int standIns_ = 0;
};

}  // namespace user_test
