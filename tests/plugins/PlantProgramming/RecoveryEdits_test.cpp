// The recovery over a plant edited since its last download, on the
// round-trip rig: a flat removed and another put at its place, devices
// relabelled, the key layouts of a push-button interface, and a late copy of
// each record of the block controller's table. Each edit is made in a
// transaction of its own that is rolled back after it, so every case starts
// from the plant as downloaded. The invariant: answered No, the database is
// as it was, byte for byte; answered Yes, every flat the bus holds keeps its
// own label, "typed by hand" mark and call code, or the question names what
// Yes puts on it, and nothing the question calls missing is stored.
//
// `./setup test` runs the named key layouts and a late copy of every record
// of the interface's key list and of the first and last record of the
// table. The whole sweep is one command:
//   build/bin/plugins_RecoveryEdits_test --full-sweep
// which adds every layout of keys 1, 2, 9, 10, 11, 12 and 64 (each empty or
// calling the interface's flat, buttons 2 and 10 also as intercom buttons)
// and a late copy of every record, and prints the runs it made.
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

bool FullSweep() {
  for (const std::string& arg : testing::internal::GetArgvs()) {
    if (arg == "--full-sweep") return true;
  }
  return false;
}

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
    NameFlats(users, {std::begin(kNames), std::end(kNames)}, {std::begin(kLabels), std::end(kLabels)});
    if (HasFatalFailure()) return;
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
    TTreeNode* kemra = NodeOf(kKemra);
    ASSERT_NE(kemra, nullptr);
    users = kemra->Parent()->Parent();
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

// A flat removed and another put at its place is a replacement: the flat
// the bus still holds there keeps its own call code and its "typed by hand"
// mark, so that a recompute keeps its code and calls to it still reach it;
// the new flat's label, mark and typed code go on it only where its typed
// code says it is that flat, and the question names what Yes puts on the
// user at that address and what of the new flat is lost. The other flats
// keep their own.
TEST_F(EditedPlant, AFlatRemovedAndAnotherPutAtItsPlaceIsAReplacement) {
  Download();
  const std::map<std::string, std::string> downloaded = Flats();
  ASSERT_EQ(downloaded.at(kNames[2]), std::string(kLabels[2]) + "|TRUE|713");
  struct Case {
    const char* name;
    const char* typed;               // the new flat's call code typed by hand; "" for none
    const char* label;               // flat 3's label after Yes: "" for any but the new flat's
    std::vector<std::string> named;  // in the question
  };
  const std::string user = "user 11002 \"New tenant 3\": names \"USER 1.6\" \"\" \"\" \"\" -> \"" +
                           std::string(kNames[2]) + "\" \"\" \"\" \"\"";
  const Case cases[] = {
      {"without a typed code", "", "", {user, "the name \"New tenant 3\" of user 11002"}},
      {"with flat 3's typed code", "713", "New tenant 3", {user}},
      {"with flat 5's typed code",
       "715",
       "",
       {"the name \"New tenant 3\" of user 11002", "the call code typed by hand of user 11002 (715)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditAndRecover(
        [&] {
          TTreeNode* added = ReplaceFlat(users, 2, "New tenant 3");
          ASSERT_NE(added, nullptr);
          if (*c.typed) {
            ASSERT_TRUE(harness.Main().SetData(added, "Block user call code", c.typed));
            ASSERT_TRUE(harness.Main().SetData(added, "Main user call code", c.typed));
          }
        },
        [&](const Run& run) {
          for (const std::string& named : c.named)
            EXPECT_NE(run.question.find(named), std::string::npos) << named << " in\n" << run.question;
          std::map<std::string, std::string> flats = Flats();
          const std::string flat3 = flats[kNames[2]];
          EXPECT_EQ(flat3.substr(flat3.find('|')), "|TRUE|713") << run.question;
          if (*c.label) {
            EXPECT_EQ(flat3.substr(0, flat3.find('|')), c.label);
          } else {
            EXPECT_EQ(flat3.find("New tenant 3"), std::string::npos) << run.question;
          }
          flats.erase(kNames[2]);
          std::map<std::string, std::string> others = downloaded;
          others.erase(kNames[2]);
          EXPECT_EQ(flats, others) << run.question;
          // A recompute keeps the code the bus holds with its flat.
          editor.ClearTree();
          editor.LoadPlant(harness.Shell().PlantCode());
          editor.RecomputePlant();
          EXPECT_EQ(Flats()[kNames[2]].substr(flat3.find('|')), "|TRUE|713");
        });
  }
}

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

// One key layout of the push-button interface: the keys (1 to 64) that
// call its flat (one at least: the rebuild finds the interface's place by
// them) and the push buttons (1 to 10) with an intercom value; and
// whether the records a download leaves in the controller's table could
// come from another layout (the buttons that carry something go without a
// marker of their place, and key 11 without one of its own).
struct KeyLayout {
  std::string name;
  std::vector<int> keys;
  std::map<int, int> intercoms;
  bool guess;
};

// Whether the records of `layout` tell their buttons: only when no push
// button carries anything and key 11 is empty, or all ten carry and the
// tenth holds an intercom value, which no key from 11 on holds.
bool TellsItsButtons(const std::vector<int>& keys, const std::map<int, int>& intercoms) {
  std::set<int> carrying;
  for (int key : keys)
    if (key <= 10) carrying.insert(key);
  for (const auto& [button, value] : intercoms) carrying.insert(button);
  const bool key11 = std::find(keys.begin(), keys.end(), 11) != keys.end();
  return (carrying.empty() && !key11) || (carrying.size() == 10 && intercoms.count(10));
}

std::vector<KeyLayout> KeyLayouts() {
  std::vector<KeyLayout> layouts = {
      {"key 11 alone", {11}, {}, true},
      {"keys 1 to 3 and 11", {1, 2, 3, 11}, {}, true},
      {"button 2 alone", {2}, {}, true},
      {"an intercom on button 10 and key 12", {12}, {{10, 5}}, true},
      {"key 1, an intercom on button 2, keys 13, 14 and 16", {1, 13, 14, 16}, {{2, 3}}, true},
      {"ten buttons, intercoms on 2 and 10", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {{2, 3}, {10, 9}}, false},
      {"nine buttons and key 11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, {}, true},
      {"key 64 alone", {64}, {}, false},
      {"key 12 alone", {12}, {}, false},
      {"button 10 alone", {10}, {}, true},
      {"intercoms on buttons 1, 5 and 9, and key 13", {13}, {{1, 2}, {5, 4}, {9, 7}}, true},
      {"keys 1 and 12", {1, 12}, {}, true},
  };
  if (!FullSweep()) return layouts;
  // The interface finds its place by a key that calls its flat: every set
  // holds one.
  const int keys[] = {1, 2, 9, 10, 11, 12, 64};
  for (int set = 1; set < (1 << 7); ++set) {
    for (int values = 0; values < 4; ++values) {
      KeyLayout layout{"keys", {}, {}, false};
      for (int i = 0; i < 7; ++i) {
        if (set & (1 << i)) {
          layout.keys.push_back(keys[i]);
          layout.name += " " + std::to_string(keys[i]);
        }
      }
      if (values & 1) layout.intercoms[2] = 3;
      if (values & 2) layout.intercoms[10] = 6;
      layout.name += ", intercoms " + std::to_string(values);
      layout.guess = !TellsItsButtons(layout.keys, layout.intercoms);
      layouts.push_back(layout);
    }
  }
  return layouts;
}

// The records a download leaves in the controller's table do not say which
// button each is: where they are exactly what the plant's layout sends, the
// recovery keeps the plant's layout and asks nothing; over a lost database
// the loader's layout is named as a guess wherever the records could stand
// on other buttons.
TEST_F(EditedPlant, EveryKeyLayoutOfAPushButtonInterfaceComesBackAsLaid) {
  TMainInterface& main = harness.Main();
  const std::string own = main.GetData(kemraNode->Parent(), kMetaAddressVyr);
  auto column = [](const char* prefix, int n) {
    return std::string(prefix) + (n < 10 ? "0" : "") + std::to_string(n);
  };
  // Keys 1 to 64 and buttons 1 to 10 as the interface's row holds them.
  auto row = [&] {
    std::string text;
    for (int key = 1; key <= 64; ++key)
      text += harness.Scalar("SELECT " + column("CfgAddressKey", key) + " FROM Kemra WHERE DspNeuronId = :id",
                             {kKemra}) +
              " ";
    for (int button = 1; button <= 10; ++button)
      text +=
          harness.Scalar("SELECT " + column("CfgIntercomm", button) + " FROM Kemra WHERE DspNeuronId = :id",
                         {kKemra}) +
          " ";
    return text;
  };
  int runs = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const KeyLayout& layout : KeyLayouts()) {
    SCOPED_TRACE(layout.name);
    TTreeNode* node = NodeOf(kKemra);
    ASSERT_NE(node, nullptr);
    for (int key = 1; key <= 64; ++key) {
      const bool calls = std::find(layout.keys.begin(), layout.keys.end(), key) != layout.keys.end();
      ASSERT_TRUE(main.SetRecord(node, column("CfgAddressKey", key), calls ? own : "0"));
    }
    for (int button = 1; button <= 10; ++button) {
      auto value = layout.intercoms.find(button);
      ASSERT_TRUE(main.SetRecord(node, column("CfgIntercomm", button),
                                 value == layout.intercoms.end() ? "0" : std::to_string(value->second)));
    }
    editor.SavePlant();
    const std::string laid = row();
    DownloadWhole();
    Reload();
    const Run run = RecoverAnswered(mrNo);
    ++runs;
    EXPECT_EQ(run.question, "");
    EXPECT_EQ(run.closing, " Done ");
    EXPECT_EQ(row(), laid);
    // Over a lost database.
    {
      TTransaction lost(*database);
      DeletePlantRows(*database, harness.Shell().PlantCode());
      editor.ClearTree();
      const Run again = RecoverAnswered(mrYes);
      ++runs;
      EXPECT_TRUE(again.recovered) << again.closing;
      const std::string guessed = "Put by guess, to be checked:\n- device " + kKemra +
                                  " (Kemra.O): its keys stand on the buttons the loader guessed";
      EXPECT_EQ(again.closing.find(guessed) != std::string::npos, layout.guess) << again.closing;
      if (!layout.guess) {
        EXPECT_EQ(row(), laid);
      }
    }
    Reload();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("key layouts: %zu layouts, %d recoveries, %.1f s\n", KeyLayouts().size(), runs, seconds);
}

// A late copy of a record of the block controller's table, delivered just
// ahead of the reply to the next request, is never stored: the table is
// read again until it reads the same, and the recovery asks nothing and
// leaves the plant as it was.
TEST_F(EditedPlant, ALateCopyOfARecordOfTheTableIsNeverStored) {
  Download();
  const std::map<std::string, std::string> held = HeldRows(Held);
  const std::map<std::string, std::string> places = Places();
  // Each record the controller sends (its code first, after the update's
  // three header bytes), by its place in the recovery's replies.
  constexpr std::size_t kHeader = 3;
  auto record = [this](char command, const sim::Bytes& data, const sim::SimulatedDevice& source) {
    return &source == &garvo && command == 'u' && data.size() > kHeader + 4 &&
           data[kHeader] == static_cast<std::uint8_t>(garvo.ZqRecordCode);
  };
  std::vector<std::string> records;  // the census: each record's identifier, in order
  adapter.OnDeviceReply = [&](char command, sim::Bytes& data, const sim::SimulatedDevice& source) {
    if (record(command, data, source))
      records.push_back(sim::ToHex(sim::Bytes(data.begin() + kHeader + 1, data.begin() + kHeader + 5)));
    return sim::SimulatedAdapter::ReplyFate{};
  };
  ASSERT_EQ(RecoverAnswered(mrNo).closing, " Done ");
  adapter.OnDeviceReply = nullptr;
  Reload();
  ASSERT_GT(records.size(), 20u);
  int runs = 0, questions = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t k = 0; k < records.size(); ++k) {
    // The sample: every record of the key list, the first and the last.
    if (!FullSweep() && k != 0 && k + 1 != records.size() && records[k] != kKemra) continue;
    SCOPED_TRACE("a late copy of record " + std::to_string(k + 1) + " (" + records[k] + ")");
    std::size_t seen = 0;
    struct Late {
      bool held = false;
      char command = 0;
      sim::Bytes data;
    } late;
    adapter.OnDeviceReply = [&](char command, sim::Bytes& data, const sim::SimulatedDevice& source) {
      if (late.held) {
        late.held = false;
        adapter.SendReply(late.command, late.data);
      }
      if (record(command, data, source) && seen++ == k) late = {true, command, data};
      return sim::SimulatedAdapter::ReplyFate{};
    };
    {
      TTransaction run(*database);
      const Run yes = RecoverAnswered(mrYes);
      ++runs;
      adapter.OnDeviceReply = nullptr;
      EXPECT_TRUE(yes.recovered) << yes.closing;
      questions += yes.question.empty() ? 0 : 1;
      EXPECT_EQ(yes.question, "");
      EXPECT_EQ(yes.closing, " Done ");
      EXPECT_EQ(HeldRows(Held), held);
      EXPECT_EQ(Places(), places);
    }
    Reload();
    if (HasFailure() && !FullSweep()) break;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("late copies: %zu records, %d runs, %d questions, %.1f s\n", records.size(), runs, questions,
              seconds);
}

}  // namespace
