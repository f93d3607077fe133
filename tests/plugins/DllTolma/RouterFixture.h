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

class RouterTest : public block_test::BlockTest {
 protected:
  // The catalogue is this folder's (BlockTest reads the test's own folder).
  RouterTest() : BlockTest(RouterHarnessOptions()) {}

  // A neighbour node (class Dronik or Tobrin, played by the neighbour
  // library) with its row, call address and first line.
  TTreeNode* Neighbour(TTreeNode* parent, const std::string& classId, int address, int line = 0) {
    TTreeNode* node = Main().AddNode(parent);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = classId;
    data->PhysicalId = "00000000" + std::to_string(1000 + made_++);
    data->State = kStateIdentified;
    node->SetData(data);
    node->SetText(classId + " " + std::to_string(address));
    node->SetImageIndex(Main().GetImageIndex(classId));
    harness.Execute(
        "INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr, CfgLine1) VALUES (1, :id, :a, :l)",
        {data->PhysicalId, std::to_string(address), std::to_string(line)});
    return node;
  }

  // The data sheet as built by evDisplayCustomizable: one caption per row.
  std::vector<std::string> SheetCaptions(TTreeNode* node) {
    Post(node, evDisplayCustomizable, nullptr);
    std::vector<std::string> rows;
    TDeviceData& sheet = *Main().GetDeviceData(node);
    for (int index = 0; index < sheet.Count(); ++index) rows.push_back(sheet.GetVariable(index)->Name);
    return rows;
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

 private:
  int made_ = 0;
};

}  // namespace tolma_test
