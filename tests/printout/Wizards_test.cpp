// The building wizards without windows: the real host and registry load
// DllBranchTestDevice, and a scripted dialog answers the wizard's numbers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "corvida/editor/wizards/BuildingWizards.h"
#include "corvida/plant/DeviceRegistry.h"
#include "platform/DebugOutput.h"
#include "platform/Settings.h"
#include "platform/StringList.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DragAndDropState.h"
#include "tests/printout/BranchFixture.h"

namespace {

// Answers the value-and-device dialog as a user would, and records what the
// dialog was shown.
class ScriptedDialog : public TWizardDialog {
 public:
  explicit ScriptedDialog(THostHarness& harness) : harness_(harness) {}

  // False plays the user's cancel: both dialog methods then return false before writing an answer,
  // though what was shown has already been recorded.
  bool Ok = true;
  int Copies = 1;
  // ExecuteZq alone passes this on; ExecuteGarvo has no entries parameter and drops the value.
  int Entries = 1;  // -1: unticked
  int Calls = 1;    // -1: unticked
  // True answers with the first accepted device type, false with -1 for an unticked box.
  bool Derived = true;
  std::string CallCode;
  std::string CallDescription;
  std::string BlockDescription;

  std::string CopiesPrompt;
  std::string DerivedPrompt;
  std::vector<std::string> DerivedTypes;
  std::string TreeWhileShown;

  bool ExecuteGarvo(const std::string& copiesPrompt, int& copies, int& derived, TTreeNode* templateNode,
                    const std::string& derivedPrompt, std::string& callDescription, std::string& callCode,
                    int& calls, const std::string&, std::string& blockDescription) override {
    Show(copiesPrompt, templateNode, derivedPrompt);
    if (!Ok) return false;
    // Throwaway target, so that both dialogs can share Answer.
    int entries = 0;
    Answer(copies, derived, entries, calls);
    callDescription = CallDescription;
    callCode = CallCode;
    blockDescription = BlockDescription;
    return true;
  }

  bool ExecuteZq(const std::string& copiesPrompt, int& copies, int& derived, TTreeNode* templateNode,
                 const std::string& derivedPrompt, int& entries, const std::string&, int& calls,
                 const std::string&) override {
    Show(copiesPrompt, templateNode, derivedPrompt);
    if (!Ok) return false;
    Answer(copies, derived, entries, calls);
    return true;
  }

 private:
  // Has to run before Answer, which reads the types_ list fetched here. The tree is outlined at
  // this moment because the wizard changes it again once the dialog returns.
  void Show(const std::string& copiesPrompt, TTreeNode* templateNode, const std::string& derivedPrompt) {
    CopiesPrompt = copiesPrompt;
    DerivedPrompt = derivedPrompt;
    // Starts at the tree's first node, so this outline includes the site line that the fixture's
    // Tree() leaves out.
    TreeWhileShown = Outline(harness_, harness_.Tree().GetFirstNode(), true);
    types_ = harness_.Main().GetAcceptedDeviceTypes(templateNode);
    DerivedTypes.clear();
    for (int i = 0; i < types_->Count(); ++i) DerivedTypes.push_back(types_->Strings(i));
  }

  void Answer(int& copies, int& derived, int& entries, int& calls) {
    copies = Copies;
    entries = Entries;
    calls = Calls;
    if (!Derived) {
      derived = -1;
    } else if (types_->Count() == 0) {
      // Stands for pressing OK with the derived box ticked and nothing to choose. The exception
      // passes out through the Execute method into the wizard, which has to turn it into its
      // failure message.
      throw std::runtime_error("no derived type");
    } else {
      // The list's object slot holds an integer stored as a pointer, so it is converted back
      // through intptr_t and then narrowed to the int the wizard expects.
      derived = static_cast<int>(reinterpret_cast<std::intptr_t>(types_->Objects(0)));
    }
  }

  THostHarness& harness_;
  TStringList* types_ = nullptr;
};

class BuildingWizardsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness_.Ready());
    site_ = harness_.Drop("SITE", nullptr, "Site");
    ASSERT_NE(site_, nullptr);
  }

  // Drops `programId` at the top level through wizard `name`; returns Play's result.
  int Drop(const std::string& programId, const std::string& name) {
    // This is the shell's own state, not a copy. Play is expected to use it up, which is why Kind
    // is checked afterwards, and the next Drop has to fill in every field again.
    TDragAndDropState& state = harness_.Shell().DragAndDrop;
    state.Kind = ddkInsert;
    state.Target = site_;
    state.ProgramId = programId;
    state.Description = programId == "GARVO" ? "Garvo block" : "Zq block";
    // The program id must be registered, because the result of Find is used directly.
    state.Interface = harness_.Registry().Find(programId)->Interface;
    TWizard wizard(harness_.Host(), dialog_);
    const int result = wizard.Play(name, &state);
    // These two checks run for every drop, so cancelled, refused and failed drops must also end
    // the drag and switch the hourglass off.
    EXPECT_EQ(state.Kind, ddkNone);
    EXPECT_FALSE(harness_.Shell().Hourglass);
    return result;
  }

  // The blocks under the site and their subtrees.
  std::string Tree() { return Outline(harness_, site_->GetFirstChild(), true); }

  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& box : harness_.Prompter().Boxes()) texts.push_back(box.caption + "|" + box.text);
    return texts;
  }

  // The leading bar is the separator Messages() puts after the caption, so this box has an empty
  // caption.
  static constexpr char kFailure[] = "|Insert operation failed. Check and repeat.";

  // Declaration order matters: dialog_ is built with a reference to harness_, so harness_ must be
  // constructed before it and destroyed after it.
  THostHarness harness_{BranchHarnessOptions()};
  ScriptedDialog dialog_{harness_};
  TTreeNode* site_ = nullptr;
};

// The calls take the call description as typed (without the blanks around
// it), a name in the installer's code page included.
TEST_F(BuildingWizardsTest, GarvoBuildsEveryCopyWithNumberedCallCodes) {
  dialog_.Copies = 2;
  dialog_.Calls = 3;
  dialog_.CallCode = "7";
  // The letter after \xFC is written as \x64 because a plain "d" is a hex digit and would be taken
  // into the escape before it.
  dialog_.CallDescription = "  Wohnung S\xFC\x64 ";
  dialog_.BlockDescription = "B";
  EXPECT_EQ(Drop("GARVO", kWizardGarvo), 1);

  EXPECT_EQ(dialog_.CopiesPrompt, "How many blocks ?");
  EXPECT_EQ(dialog_.DerivedPrompt, "Add receiver");
  EXPECT_EQ(dialog_.TreeWhileShown,
            "Site [SITE]\n  Garvo block [GARVO]\n    USERS [USERS]\n      USER [USER]\n");
  EXPECT_EQ(dialog_.DerivedTypes, std::vector<std::string>{"Receiver"});

  // Two blocks, numbered B1 and B2 from the description "B", each with one Users node and three
  // calls, and one receiver under each call.
  std::string expected;
  for (const char* block : {"B1", "B2"}) {
    expected += std::string(block) + " [GARVO]\n  Users [USERS]\n";
    for (int m = 0; m < 3; ++m) expected += "    Wohnung S\xFC\x64 [USER]\n      Receiver [RECV]\n";
  }
  EXPECT_EQ(Tree(), expected);
  std::vector<std::string> codes;
  for (TTreeNode* node : harness_.Tree()) {
    if (harness_.Main().GetData(node, "$$ClassId") == "USER") {
      codes.push_back(harness_.Main().GetData(node, "Block user call code"));
    }
  }
  // Each code is the typed code, then the block number, then the call number: "7" with block 2 and
  // call 3 gives "723". The nodes are visited in tree order, so the order of the codes is checked
  // too.
  EXPECT_EQ(codes, (std::vector<std::string>{"711", "712", "713", "721", "722", "723"}));
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(harness_.Shell().Modified);
}

// With no call description typed (or only blanks) the calls are "Calls".
TEST_F(BuildingWizardsTest, GarvoNamesTheCallsCallsWithoutADescription) {
  dialog_.Calls = 2;
  dialog_.CallDescription = "   ";
  dialog_.BlockDescription = "B";
  EXPECT_EQ(Drop("GARVO", kWizardGarvo), 1);
  // Copies is still 1 here, and the single block is numbered all the same: "B" becomes "B1".
  EXPECT_EQ(Tree(),
            "B1 [GARVO]\n  Users [USERS]\n    Calls [USER]\n      Receiver [RECV]\n    Calls [USER]\n      "
            "Receiver "
            "[RECV]\n");
}

TEST_F(BuildingWizardsTest, CancelLeavesTheTreeAsBeforeTheDropWithoutAMessage) {
  for (const char* name : {kWizardGarvo, kWizardZq}) {
    SCOPED_TRACE(name);
    dialog_.Ok = false;
    Drop(std::string(name) == kWizardGarvo ? "GARVO" : "BLOCKZq", name);
    // The one remaining node is the site. The second wizard runs on the tree the first one left,
    // so a leftover from either would show up in the count.
    EXPECT_EQ(harness_.Tree().Count(), 1);
    EXPECT_TRUE(Messages().empty());
  }
}

TEST_F(BuildingWizardsTest, NoCopiesLeavesExactlyTheFirstDevice) {
  dialog_.Copies = 0;
  Drop("GARVO", kWizardGarvo);
  // The dropped block keeps its own description, without a number, and the USERS and USER nodes
  // that stood below it during the dialog are gone.
  EXPECT_EQ(Tree(), "Garvo block [GARVO]\n");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(BuildingWizardsTest, GarvoRefusesMoreCallsThanTheMaximum) {
  ASSERT_TRUE(WriteIniString("MaxCallsPerBlock", "5"));
  dialog_.Copies = 2;
  // Three calls alone would fit under the limit of 5. It is 2 copies x 3 calls = 6 that exceeds
  // it, so the limit is held against the calls of all copies together.
  dialog_.Calls = 3;
  Drop("GARVO", kWizardGarvo);
  EXPECT_EQ(harness_.Tree().Count(), 1);
  // Two boxes in this order: the specific reason first, then the general failure message.
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"Error|Number of calls bigger than its maximum (5)", kFailure}));
  // Unticked calls cannot exceed it.
  harness_.Prompter().ClearRecord();
  dialog_.Calls = -1;
  Drop("GARVO", kWizardGarvo);
  // BlockDescription is empty in this test, so only the numbers are left as the blocks' names.
  EXPECT_EQ(Tree(), "1 [GARVO]\n2 [GARVO]\n");
  EXPECT_TRUE(Messages().empty());
  ASSERT_TRUE(WriteIniString("MaxCallsPerBlock", ""));
}

TEST_F(BuildingWizardsTest, ADerivedDeviceThatCannotBeNamedFailsAndRemovesTheDrop) {
  // Without the receiver's plug-in no type is accepted under a call, and
  // "Add derivate" stays ticked: the dialog's OK is an error.
  TDeviceInfo* receiver = harness_.Registry().Find("RECV");
  TDeviceInterface* plugin = receiver->Interface;
  // The plug-in is taken away for this one drop and put back before the checks, so the registry is
  // whole again whatever they find.
  receiver->Interface = nullptr;
  Drop("GARVO", kWizardGarvo);
  receiver->Interface = plugin;
  EXPECT_TRUE(dialog_.DerivedTypes.empty());
  EXPECT_EQ(harness_.Tree().Count(), 1);
  EXPECT_EQ(Messages(), std::vector<std::string>{kFailure});
}

TEST_F(BuildingWizardsTest, ZqBuildsPlatesAndCallsAndSkipsOnlyWhatIsRefused) {
  struct Case {
    int Entries;
    int Calls;
    const char* Block;
    bool Failed;
  };
  // The plate's text for two panels; plate3 adds a third line, the most a plate accepts.
  const std::string plate2 = "  Entry plate [PLATEZq]\n    Simbra [Simbra]\n    Simbra [Simbra]\n";
  const std::string plate3 = plate2 + "    Simbra [Simbra]\n";
  const std::string calls1 = "  User group [USERS]\n    Call [USER]\n      Receiver [RECV]\n";
  const Case cases[] = {
      {2, -1, "", false},
      {2, 0, "", false},
      {5, 1, "", true},  // the plate takes three panels: refused, but the calls are still made
      {-1, 1, "", false},
  };
  // One site serves all the cases, so the blocks and recorded boxes of the previous case are
  // cleared first.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Entries) + " entries, " + std::to_string(c.Calls) + " calls");
    while (site_->GetFirstChild()) harness_.Main().DeleteNode(site_->GetFirstChild());
    harness_.Prompter().ClearRecord();
    dialog_.Copies = 2;
    dialog_.Entries = c.Entries;
    dialog_.Calls = c.Calls;
    Drop("BLOCKZq", kWizardZq);
    // Builds the expected text of one block. Five entries are cut to the three-panel plate; -1
    // gives no plate, and neither 0 nor -1 calls give a user group.
    std::string block = "Zq block [BLOCKZq]\n";
    if (c.Entries > 0) block += c.Entries > 3 ? plate3 : plate2;
    if (c.Calls > 0) block += calls1;
    // Unlike the other wizard, this one does not number its copies, so both blocks read the same.
    EXPECT_EQ(Tree(), block + block);
    // Both copies have panels refused in the failing case, yet the user sees a single failure box.
    EXPECT_EQ(Messages(), c.Failed ? std::vector<std::string>{kFailure} : std::vector<std::string>{});
  }
}

TEST_F(BuildingWizardsTest, UnknownAndEmptyWizardNames) {
  std::vector<std::string> trace;
  SetDebugOutputEnabled(true);
  // The sink captures the local trace by reference, so it must be taken out again before the test
  // returns.
  SetDebugOutputSink([&](const std::string& line) { trace.push_back(line); });
  TWizard wizard(harness_.Host(), dialog_);
  // An empty name counts as success with nothing to do, an unknown one returns 0 and writes a
  // debug line. The single traced line below shows that the empty name wrote none.
  EXPECT_EQ(wizard.Play("", &harness_.Shell().DragAndDrop), 1);
  EXPECT_EQ(wizard.Play("WizardNone", &harness_.Shell().DragAndDrop), 0);
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  EXPECT_EQ(trace, std::vector<std::string>{"Errore: TWizard::Play: wizard sconosciuto: WizardNone"});
  EXPECT_EQ(harness_.Tree().Count(), 1);
  // A known wizard without a drop state is a programming error and throws, instead of returning 0.
  EXPECT_THROW(wizard.Play(kWizardGarvo, nullptr), std::logic_error);
}

}  // namespace
