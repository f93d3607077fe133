// Node states: the transition table, and SetNodeState through the host on a
// plant database made from the delivered ZeroDB.tar, where each change moves
// both the node's record and the device's row in Dispositivi.
#include "corvida/plant/NodeStates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZeroDbFixture.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "platform/MessageBox.h"
#include "platform/data/DataSet.h"
#include "plugin-interface/NodeData.h"

namespace {

TEST(NodeStateTable, EveryLetterUnderEveryCode) {
  // By code: created, removed, modified, read back, programmed, id changed;
  // "" for no change.
  struct Row {
    const char* current;
    const char* next[6];
  };
  const Row table[] = {
      {"?", {"I", "", "", "", "", ""}},     {"V", {"", "C", "V", "", "", "I"}},
      {"I", {"", "#", "I", "X", "X", "I"}}, {"M", {"", "#", "M", "X", "X", "I"}},
      {"X", {"", "#", "M", "X", "X", "I"}}, {"C", {"", "", "", "", "", ""}},
      {"#", {"", "", "", "", "", ""}},
  };
  for (const Row& row : table)
    for (int code = 0; code < 6; ++code)
      EXPECT_EQ(NextNodeState(row.current, static_cast<std::uint8_t>(code), "04A1B7C3D9E2"), row.next[code])
          << row.current << " with code " << code;
}

TEST(NodeStateTable, NewDeviceTakesItsStateFromItsIdentifier) {
  EXPECT_EQ(NextNodeState("?", nscCreated, "000007$00003"), "V");
  EXPECT_EQ(NextNodeState("?", nscCreated, "04A1B7C3D9E2"), "I");
  EXPECT_EQ(NextNodeState("?", nscCreated, ""), "I");
}

TEST(NodeStateTable, UnknownStatesAndCodesChangeNothing) {
  for (const char* state : {"", "Z", "x", "XX", " "})
    for (int code = 0; code < 6; ++code)
      EXPECT_EQ(NextNodeState(state, static_cast<std::uint8_t>(code), ""), "") << "'" << state << "'";
  for (int code : {6, 7, 255}) EXPECT_EQ(NextNodeState("X", static_cast<std::uint8_t>(code), ""), "");
}

TEST(NodeStateTable, ValidPlantStateLetters) {
  for (const char* letter : {"I", "V", "C", "X", "M"}) EXPECT_TRUE(IsValidStateLetter(letter)) << letter;
  for (const char* letter : {"?", "#", "", "i", "x", "IX", " "})
    EXPECT_FALSE(IsValidStateLetter(letter)) << letter;
}

// A plant database made from ZeroDB.tar, the main data module on it, and the
// host over an in-memory shell whose current plant is 7.
class NodeStatesTest : public ZeroDbTest {
 protected:
  NodeStatesTest() : ZeroDbTest("states") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ZeroDbTest::SetUp());
    FailOnUnansweredBoxes(prompter_);
    shell_.Code = 7;
    host_ = std::make_unique<TMainInterfaceImpl>(shell_, registry_, module_->DB);
  }

  void TearDown() override {
    host_.reset();
    ZeroDbTest::TearDown();
  }

  TTreeNode* AddNode(const std::string& physicalId, const std::string& state) {
    TTreeNode* node = host_->AddNode(nullptr);
    node->SetData(new TTreeNodeDeviceData{"Velmar", physicalId, state});
    return node;
  }

  static std::string StateOf(TTreeNode* node) {
    return static_cast<TTreeNodeDeviceData*>(node->Data())->State;
  }

  // A device row of plant `plant` with tree number 4, first child 5 and next sibling 9.
  void AddRow(int plant, const std::string& physicalId, const std::string& state) {
    TQuery insert(
        "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato, "
        "DspCdcFiglio, DspCdcFratello) VALUES (:Plant, 4, 'Panel', 'Velmar', :Id, :State, 5, 9)",
        kPlantDatabaseName);
    insert.ParamByName("Plant").SetAsInteger(plant);
    insert.ParamByName("Id").SetAsString(physicalId);
    insert.ParamByName("State").SetAsString(state);
    insert.ExecSQL();
  }

  // "state/number/first child/next sibling" of the row, "-" for null; "" when there is none.
  std::string Row(int plant, const std::string& physicalId) {
    TQuery query(
        "SELECT DspStato || '/' || ifnull(DspCodice, '-') || '/' || ifnull(DspCdcFiglio, '-') || '/' || "
        "ifnull(DspCdcFratello, '-') FROM Dispositivi WHERE ImpCodice = :Plant AND DspNeuronId = :Id",
        kPlantDatabaseName);
    query.ParamByName("Plant").SetAsInteger(plant);
    query.ParamByName("Id").SetAsString(physicalId);
    query.Open();
    return query.Eof() ? std::string() : query.Fields(0).AsString();
  }

  int RowCount() {
    TQuery query("SELECT count(*) FROM Dispositivi", kPlantDatabaseName);
    query.Open();
    return query.Fields(0).AsInteger();
  }

  ScriptedPrompter prompter_;
  TPlainShellState shell_;
  TDeviceRegistry registry_;
  std::unique_ptr<TMainInterfaceImpl> host_;
};

TEST_F(NodeStatesTest, ChangeMovesTheRecordAndTheRowOfTheCurrentPlant) {
  struct Case {
    const char* physicalId;
    const char* state;     // of the record
    const char* rowState;  // of the row before
    std::uint8_t code;
    const char* expected;  // record state after
    const char* row;       // the row after
  };
  const Case cases[] = {
      {"000007$00003", "?", "?", nscCreated, "V", "V/4/5/9"},
      {"04A1B7C3D9E2", "?", "?", nscCreated, "I", "I/4/5/9"},
      {"04A1B7C3D9E2", "X", "X", nscModified, "M", "M/4/5/9"},
      {"04A1B7C3D9E2", "M", "M", nscProgrammed, "X", "X/4/5/9"},
      // The letter is written again even when it stays the same.
      {"04A1B7C3D9E2", "I", "X", nscModified, "I", "I/4/5/9"},
      {"04A1B7C3D9E2", "X", "M", nscReadBack, "X", "X/4/5/9"},
      {"000007$00003", "V", "V", nscIdChanged, "I", "I/4/5/9"},
      // Leaving the tree clears the row's number and links.
      {"000007$00003", "V", "V", nscRemoved, "C", "C/-/-/-"},
      {"04A1B7C3D9E2", "X", "X", nscRemoved, "#", "#/-/-/-"},
      // Final states and unknown codes write nothing.
      {"04A1B7C3D9E2", "#", "M", nscModified, "#", "M/4/5/9"},
      {"000007$00003", "C", "V", nscIdChanged, "C", "V/4/5/9"},
      {"04A1B7C3D9E2", "X", "X", 6, "X", "X/4/5/9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " with code " + std::to_string(c.code));
    module_->DB.ExecuteDirect("DELETE FROM Dispositivi");
    AddRow(7, c.physicalId, c.rowState);
    AddRow(8, c.physicalId, c.rowState);
    TTreeNode* node = AddNode(c.physicalId, c.state);
    host_->SetNodeState(node, c.code);
    EXPECT_EQ(StateOf(node), c.expected);
    EXPECT_EQ(host_->GetNodeState(node), c.expected);
    EXPECT_EQ(Row(7, c.physicalId), c.row);
    EXPECT_EQ(Row(8, c.physicalId), std::string(c.rowState) + "/4/5/9") << "another plant's row";
  }
}

TEST_F(NodeStatesTest, DeviceWithoutRowChangesOnlyItsRecord) {
  AddRow(7, "04A1B7C3D9E2", "X");
  TTreeNode* node = AddNode("0400000000FF", "X");
  host_->SetNodeState(node, nscModified);
  EXPECT_EQ(StateOf(node), "M");
  EXPECT_EQ(RowCount(), 1);
  EXPECT_EQ(Row(7, "04A1B7C3D9E2"), "X/4/5/9");
}

TEST_F(NodeStatesTest, TableThatCannotBeWrittenLeavesTheStateAsItWas) {
  TTreeNode* node = AddNode("04A1B7C3D9E2", "X");
  module_->DB.ExecuteDirect("DROP TABLE Dispositivi");
  host_->SetNodeState(node, nscModified);
  EXPECT_EQ(StateOf(node), "X");
  EXPECT_TRUE(prompter_.Boxes().empty());
}

TEST_F(NodeStatesTest, NodesWithoutRecordAreLeftAlone) {
  TTreeNode* bare = host_->AddNode(nullptr);
  host_->SetNodeState(bare, nscModified);
  host_->SetNodeState(nullptr, nscModified);
  EXPECT_EQ(host_->GetNodeState(bare), "");
  EXPECT_EQ(host_->GetNodeState(nullptr), "");
  EXPECT_EQ(bare->Data(), nullptr);
}

}  // namespace
