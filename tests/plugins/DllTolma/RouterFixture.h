// The fixture of the line router's tests: the block controllers' host
// harness (the plant node, the grouping devices, Garvo of its real library,
// the neighbours that play switchboards and push-button panels) with the two
// router types of DllTolma. Texts are in the Italian test catalogue of this
// folder, so that captions match only in their translated form.
#pragma once

#include <string>
#include <vector>

#include "tests/plugins/DllGarvo/BlockFixture.h"

namespace tolma_test {

inline THostHarnessOptions RouterHarnessOptions() {
  THostHarnessOptions options = block_test::BlockHarnessOptions();
  options.Types.push_back(PluginType("Tolma.S", "libDllTolma.so", "Tolma.db"));
  options.Types.push_back(PluginType("Tolma.M", "libDllTolma.so", "Tolma.db"));
  return options;
}

using block_test::TraceCapture;

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() : harness(RouterHarnessOptions()) {}

  void SetUp() override {
    ResetTranslation();
    SetLocaleFolder(std::string(CORVIDA_TEST_SOURCE_DIR) + "/locale");
    UseLanguage("it");
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
    plant = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(plant, nullptr);
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A device inserted as the plant editor inserts one; null when refused.
  TTreeNode* Drop(const std::string& classId, TTreeNode* parent, const std::string* physicalId = nullptr) {
    return harness.Drop(classId, parent, classId, physicalId);
  }

  // A neighbour node (class Dronik, Tobrin or Velmar played by the
  // neighbour library) with its row, call address and first line.
  TTreeNode* Neighbour(TTreeNode* parent, const std::string& classId, int address, int line = 0) {
    TTreeNode* node = Main().AddNode(parent);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = classId;
    data->PhysicalId = "00000000" + std::to_string(1000 + made_++);
    data->State = kStateIdentified;
    node->SetData(data);
    node->SetText(classId + " " + std::to_string(address));
    node->SetImageIndex(Main().GetImageIndex(classId));
    harness.Execute("INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr, CfgLine1) VALUES (1, :id, :a, :l)",
                    {data->PhysicalId, std::to_string(address), std::to_string(line)});
    return node;
  }

  std::string Field(TTreeNode* node, const std::string& field) { return Main().GetRecord(node, field); }
  std::string Get(TTreeNode* node, const std::string& name) { return Main().GetData(node, name); }
  bool Set(TTreeNode* node, const std::string& name, const std::string& value) {
    return Main().SetData(node, name, value);
  }
  int Post(TTreeNode* node, std::uint8_t code, void* record) {
    return Main().PostEventExtended(nullptr, code, record, node, 0);
  }
  static TTreeNodeDeviceData& Data(TTreeNode* node) {
    return *static_cast<TTreeNodeDeviceData*>(node->Data());
  }
  static std::string Id(TTreeNode* node) { return Data(node).PhysicalId; }
  static std::string Tr(const char* english) { return Translate(english); }

  // The message boxes shown so far, and none afterwards.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    harness.Prompter().ClearRecord();
    return texts;
  }

  // The data sheet as built by evDisplayCustomizable: one caption per row.
  std::vector<std::string> SheetCaptions(TTreeNode* node) {
    Post(node, evDisplayCustomizable, nullptr);
    std::vector<std::string> rows;
    TDeviceData& sheet = *Main().GetDeviceData(node);
    for (int index = 0; index < sheet.Count(); ++index) rows.push_back(sheet.GetVariable(index)->Name);
    return rows;
  }

  // Title and body of the node's printout band for `code`.
  std::pair<std::string, std::string> Band(TTreeNode* node, std::uint8_t code) {
    int indent = 0;
    std::string title;
    std::string body;
    TNodePrintRecord record{&indent, &title, &body};
    Post(node, code, &record);
    return {title, body};
  }

  // A Garvo with the given ranges (users, panels, Zq plates).
  TTreeNode* Controller(int userFirst, int userLast, int blockFirst = 0, int blockLast = 0, int zqFirst = 0,
                        int zqCount = 0) {
    TTreeNode* node = Drop("Garvo", plant);
    harness.Execute(
        "UPDATE Garvo SET CfgUserFirst = :a, CfgUserLast = :b, CfgBlockFirst = :c, CfgBlockLast = :d,"
        " CfgSimbraBase = :e, CfgSimbraMasterCount = :f WHERE DspNeuronId = :id",
        {std::to_string(userFirst), std::to_string(userLast), std::to_string(blockFirst),
         std::to_string(blockLast), std::to_string(zqFirst), std::to_string(zqCount), Id(node)});
    return node;
  }

  // A block row of `router` written directly.
  void BlockRow(TTreeNode* router, int index, int line, const std::string& block, int userFirst, int userLast,
                int blockFirst = 0, int blockLast = 0, int zqFirst = 0, int zqCount = 0) {
    harness.Execute(
        "INSERT INTO TolmaBlocks (ImpCodice, DspNeuronId, CfgIndex, CfgDeviceLine, CfgBlock, CfgUserFirst,"
        " CfgUserLast, CfgBlockFirst, CfgBlockLast, CfgSimbraBase, CfgSimbraCount)"
        " VALUES (1, :id, :i, :l, :b, :uf, :ul, :bf, :bl, :zf, :zc)",
        {Id(router), std::to_string(index), std::to_string(line), block, std::to_string(userFirst),
         std::to_string(userLast), std::to_string(blockFirst), std::to_string(blockLast),
         std::to_string(zqFirst), std::to_string(zqCount)});
  }

  // The router's rows as "line/index/block/userFirst-userLast", in line and index order.
  std::vector<std::string> Rows(TTreeNode* router) {
    std::vector<std::string> rows;
    for (int i = 0;; ++i) {
      const std::string row = harness.Scalar(
          "SELECT CfgDeviceLine || '/' || CfgIndex || '/' || IFNULL(CfgBlock, '') || '/' || CfgUserFirst ||"
          " '-' || CfgUserLast FROM TolmaBlocks WHERE DspNeuronId = :id ORDER BY CfgDeviceLine, CfgIndex"
          " LIMIT 1 OFFSET :n",
          {Id(router), std::to_string(i)});
      if (row.empty()) return rows;
      rows.push_back(row);
    }
  }

  THostHarness harness;
  TTreeNode* plant = nullptr;

 private:
  int made_ = 0;
};

}  // namespace tolma_test
