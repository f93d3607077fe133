// The recovery over a plant edited since its last download, on the
// round-trip rig: a flat removed and another put at its place, devices
// relabelled, the key layouts of a push-button interface, and a late copy of
// each record of the block controller's table. Each edit is made in a
// transaction of its own that is rolled back after it, so every case starts
// from the plant as downloaded. The invariant: answered No, the database is
// as it was, byte for byte; answered Yes, every flat the bus holds keeps its
// own label, "typed by hand" mark and call code, or the question names what
// Yes puts on it, and nothing the question calls missing is stored.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "corvida/plant/PlantMaintenance.h"
#include "tests/plugins/PlantProgramming/RecoveryPlant.h"

namespace {

using namespace recovery_plant;

// Names a door panel's font holds, one flat each; labels of the installer's
// own.
const char* const kNames[] = {"SMITH", "M\xDCLLER", "\xC5STR\xD6M", "G\xD6RAN", "\xC9LYS\xC9"};
const char* const kLabels[] = {"Smith flat 1", "M\xFCller flat 2", "\xC5str\xF6m flat 3", "G\xF6ran flat 4",
                               "\xC9lys\xE9 flat 5"};

class EditedPlant : public RecoveryRoundTrip {
 protected:
  void SetUp() override {
    RecoveryRoundTrip::SetUp();
    if (HasFatalFailure()) return;
    TMainInterface& main = harness.Main();
    users = kemraNode->Parent()->Parent();
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(main.SetData(users->Item(i), "User name E.P. display row 1", kNames[i])) << i;
      users->Item(i)->SetText(kLabels[i]);
    }
    // Flat 3's code is typed by hand.
    ASSERT_TRUE(main.SetData(users->Item(2), "Block user call code", "713"));
    ASSERT_TRUE(main.SetData(users->Item(2), "Main user call code", "713"));
    editor.SavePlant();
    database = FindSession("")->FindDatabase(kPlantDatabaseName);
    ASSERT_NE(database, nullptr);
  }

  // Downloads the plant and loads it again, as the installer then sees it.
  void Download() {
    commands.ProgramPlant();
    ASSERT_EQ(TakeBoxes(), std::vector<std::string>{"Download completed"}) << commands.FailureText();
    Reload();
  }
  void Reload() {
    editor.ClearTree();
    editor.LoadPlant(harness.Shell().PlantCode());
    users = nullptr;
    for (int i = 0; i < editor.Tree().Count() && users == nullptr; ++i) {
      auto* data = static_cast<TTreeNodeDeviceData*>(editor.Tree().Item(i)->Data());
      if (data && data->PhysicalId == kKemra) users = editor.Tree().Item(i)->Parent()->Parent();
    }
    ASSERT_NE(users, nullptr);
  }

  // The node of `id` in the editor's tree.
  TTreeNode* NodeOf(const std::string& id) {
    for (int i = 0; i < editor.Tree().Count(); ++i) {
      auto* data = static_cast<TTreeNodeDeviceData*>(editor.Tree().Item(i)->Data());
      if (data && data->PhysicalId == id) return editor.Tree().Item(i);
    }
    return nullptr;
  }

  // Recovers the plant answered `answer`: the question (empty when none)
  // and the closing box.
  struct Run {
    bool recovered = false;
    std::string question, closing;
  };
  Run RecoverAnswered(int answer) {
    harness.Prompter().ClearRecord();
    harness.Prompter().SetDefaultAnswer(answer);
    Run run;
    run.recovered = Recover().Recovered();
    for (const std::string& box : TakeBoxes()) {
      const std::string ending = "Replace the plant by what was read?";
      if (box.size() >= ending.size() && box.compare(box.size() - ending.size(), ending.size(), ending) == 0)
        run.question = box;
      else
        run.closing = box;
    }
    return run;
  }

  // The edit, then the recovery answered No (nothing changes) and, in a
  // transaction of its own, Yes; `check` sees the plant after Yes. Every
  // change is rolled back after it.
  void EditAndRecover(const std::function<void()>& edit, const std::function<void(const Run&)>& check) {
    {
      TTransaction edited(*database);
      edit();
      if (HasFatalFailure()) return;
      editor.SavePlant();
      const std::string before = Dump();
      const Run no = RecoverAnswered(mrNo);
      if (!no.question.empty()) {
        EXPECT_FALSE(no.recovered);
        EXPECT_EQ(Dump(), before) << "a No changed the database";
      }
      {
        TTransaction yes(*database);
        const Run run = RecoverAnswered(mrYes);
        EXPECT_TRUE(run.recovered) << run.closing;
        check(run);
      }
    }
    Reload();
  }

  TDatabase* database = nullptr;
  TTreeNode* users = nullptr;
};

// A device relabelled since its last download holds its old label: its own
// read gives that back, and the question names the label Yes replaces (a
// door panel, the switchboard, the relay module, the push-button
// controller).
TEST_F(EditedPlant, ADeviceRelabelledSinceItsLastDownloadIsNamed) {
  Download();
  for (const std::string& id : {kBlockPanel, kMainPanel, kDronik, kFarsel, kTobrin}) {
    SCOPED_TRACE(id);
    TTreeNode* node = NodeOf(id);
    ASSERT_NE(node, nullptr);
    const std::string held = node->Text();
    const std::string classId = static_cast<TTreeNodeDeviceData*>(node->Data())->ProgramId;
    const std::string label = "P\xF6rtner " + id.substr(8);
    EditAndRecover(
        [&] { NodeOf(id)->SetText(label); },
        [&](const Run& run) {
          const std::string named =
              "device " + id + " (" + classId + "): name \"" + label + "\" -> \"" + held + "\"";
          EXPECT_NE(run.question.find(named), std::string::npos) << named << " in\n" << run.question;
          EXPECT_EQ(harness.Scalar("SELECT DspDescrizione FROM Dispositivi WHERE DspNeuronId = :id", {id}),
                    held);
        });
  }
}

}  // namespace
