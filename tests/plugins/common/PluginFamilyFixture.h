// What the plug-in tests of the device families share: the debug output
// captured while a check runs, the Neighbour table of the door panel's test
// neighbour (DllVelmarNeighbour, whose "$$AddressVyr" is the CfgAddr of its
// row), and a fixture on the host harness that makes tree nodes directly, as
// a loaded tree holds them, and asks the host what the plug-ins answer.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "corvida/plant/TreePersistence.h"
#include "platform/DebugOutput.h"
#include "platform/Translation.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"

namespace plugin_family_test {

// The table the door panel's test neighbour keeps its rows in.
inline constexpr char kNeighbourTableSql[] =
    "CREATE TABLE Neighbour (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgAddr INTEGER, CfgLine1 INTEGER, "
    "CfgLine2 INTEGER, CfgLine3 INTEGER, CfgLine4 INTEGER, CfgGarvoFirst INTEGER, CfgGarvoLast INTEGER)";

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
  // Lines that hold `part`.
  int Count(const std::string& part) const {
    int count = 0;
    for (const std::string& line : lines) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  std::vector<std::string> lines;
};

// A family's plug-in tests on the host harness made with `options`.
class PluginFamilyTest : public ::testing::Test {
 protected:
  // `localeFolder`: the test catalogue whose Italian texts hold from SetUp
  // on, so that captions match only in their translated form; empty: the
  // texts stay English.
  explicit PluginFamilyTest(THostHarnessOptions options, std::string localeFolder = {})
      : harness(std::move(options)), localeFolder_(std::move(localeFolder)) {}

  void SetUp() override {
    ResetTranslation();
    if (!localeFolder_.empty()) {
      SetLocaleFolder(localeFolder_);
      UseLanguage("it");
    }
    ASSERT_TRUE(harness.Ready());
    ASSERT_TRUE(harness.Prompter().Boxes().empty());
  }
  void TearDown() override { ResetTranslation(); }

  TMainInterface& Main() { return harness.Main(); }

  // A node of class `classId` under `parent`, made directly (as a loaded
  // tree holds it): the next identifier of the form its type takes (8
  // characters starting with the model for an "A" type, else 12 digits), the
  // state "I", the type's picture and the text `text` (the class when empty).
  TTreeNode* NewNode(TTreeNode* parent, const std::string& classId, const std::string& text = {}) {
    TTreeNode* node = Main().AddNode(parent);
    auto* data = new TTreeNodeDeviceData;
    data->ProgramId = classId;
    data->PhysicalId = NextIdentifier(classId);
    data->State = kStateIdentified;
    node->SetData(data);
    node->SetText(text.empty() ? classId : text);
    node->SetImageIndex(Main().GetImageIndex(classId));
    return node;
  }
  // How many nodes NewNode has made.
  int NodesMade() const { return made_ - kFirstIdentifier; }
  // The next identifier NewNode gives a device of `classId`.
  std::string NextIdentifier(const std::string& classId) {
    char id[16];
    const std::string model = harness.Scalar(
        "SELECT TipDspModello FROM TipiDispositivo WHERE DspProgramId = :id AND TipDspTipoId = 'A'",
        {classId});
    if (model.size() == 2)
      std::snprintf(id, sizeof id, "%s%06X", model.c_str(), ++made_);
    else
      std::snprintf(id, sizeof id, "%012X", ++made_);
    return id;
  }

  // True when `classId` is played by the door panel's test neighbour.
  bool IsNeighbour(const std::string& classId) {
    return harness.Registry().Find(classId) && Main().GetDataTableName(classId) == "Neighbour";
  }
  // The Neighbour row of `node`: its call address and its four lines ("" for none).
  void AddNeighbourRow(TTreeNode* node, int address,
                       const std::vector<std::string>& lines = {"", "", "", ""}) {
    harness.Execute(
        "INSERT INTO Neighbour (ImpCodice, DspNeuronId, CfgAddr, CfgLine1, CfgLine2, CfgLine3, CfgLine4) "
        "VALUES (1, :id, :address, NULLIF(:l1, ''), NULLIF(:l2, ''), NULLIF(:l3, ''), NULLIF(:l4, ''))",
        {Id(node), std::to_string(address), lines[0], lines[1], lines[2], lines[3]});
  }
  // Gives a neighbour a new call address, loaded on the next question.
  void RenumberNeighbour(TTreeNode* neighbour, const std::string& address) {
    harness.Execute("UPDATE Neighbour SET CfgAddr = :address WHERE DspNeuronId = :id",
                    {address, Id(neighbour)});
    Data(neighbour).AddressLoaded = -1;
  }

  // The answer of `classId`'s plug-in to a drop under `parent`.
  bool Accepts(const std::string& classId, TTreeNode* parent) {
    TAcceptDropRecord accept{&classId, parent};
    return harness.Registry().Find(classId)->Interface->HandleEvent(nullptr, nullptr, evAcceptDrop,
                                                                    &accept) == 1;
  }

  // Empties the plant tree, its records freed.
  void ClearTree() {
    TTreeNodes& tree = harness.Tree();
    for (TTreeNode* top = tree.GetFirstNode(); top; top = top->GetNextSibling()) FreeNodeData(top);
    tree.Clear();
  }

  std::string Field(TTreeNode* node, const std::string& field) { return Main().GetRecord(node, field); }
  std::string Get(TTreeNode* node, const std::string& name) { return Main().GetData(node, name); }
  bool Set(TTreeNode* node, const std::string& name, const std::string& value) {
    return Main().SetData(node, name, value);
  }
  void SetField(TTreeNode* node, const std::string& field, const std::string& value) {
    ASSERT_TRUE(Main().SetRecord(node, field, value)) << field;
  }

  static TTreeNodeDeviceData& Data(TTreeNode* node) {
    return *static_cast<TTreeNodeDeviceData*>(node->Data());
  }
  static std::string Id(TTreeNode* node) { return Data(node).PhysicalId; }
  static std::string Tr(const char* english) { return Translate(english); }

  int Post(TTreeNode* node, std::uint8_t code, void* record = nullptr) {
    return Main().PostEventExtended(nullptr, code, record, node, 0);
  }

  // The title and body of the node's printout band (detailed or summary).
  std::string Print(TTreeNode* node, std::uint8_t code) {
    int indent = 12;
    std::string title;
    std::string body;
    TNodePrintRecord print{&indent, &title, &body};
    Post(node, code, &print);
    return title + "|" + std::to_string(indent) + "|" + body;
  }

  // Renumbers with `map` (old address to new, -1 released).
  void RenumberingDone(TTreeNode* node, const TRenumberingMap& map) {
    TRenumberingDoneRecord done{&map};
    Post(node, evRenumberingDone, &done);
  }

  // The data sheet as evDisplayCustomizable builds it: one line per row,
  // "name|type|key|access|max|value".
  std::vector<std::string> SheetRows(TTreeNode* node) {
    Post(node, evDisplayCustomizable, nullptr);
    std::vector<std::string> rows;
    TDeviceData& sheet = *Main().GetDeviceData(node);
    for (int index = 0; index < sheet.Count(); ++index) {
      const TDeviceVariable& v = *sheet.GetVariable(index);
      rows.push_back(v.Name + "|" + v.Type + "|" + v.Key + "|" + std::to_string(v.Access) + "|" +
                     std::to_string(v.MaxLength) + "|" + v.Value);
    }
    return rows;
  }

  // The message boxes shown so far, and none afterwards.
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    harness.Prompter().ClearRecord();
    return texts;
  }

  THostHarness harness;

 private:
  static constexpr int kFirstIdentifier = 0x100;
  std::string localeFolder_;
  int made_ = kFirstIdentifier;
};

}  // namespace plugin_family_test
