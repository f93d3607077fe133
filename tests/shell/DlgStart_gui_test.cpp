// The start dialog under a display: the kind buttons when the option "plant"
// asks, no dialog when it chooses, and the load panel.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "corvida/shell/DlgStart.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/wx/WxText.h"
#include "tests/support/WxTestApp.h"

namespace {

// Covers the two ways in which TDlgStart settles the kind of plant: from the command line option
// or from a button in a modal showing. ChoosePlantKind blocks while it asks, so a button press is
// posted beforehand with CallAfter. The chosen kind arrives through the callback given to the
// constructor, and the tests collect it in a vector, which also shows that it was called exactly
// once. The command line is shared by the whole process, so it is set before each dialog is made
// and cleared in TearDown.
class DlgStartTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgStart_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override { WX_TEST_NEED_DISPLAY(started_); }
  void TearDown() override { SetCommandLine(std::vector<std::string>{}); }

  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }

  static bool started_;
};

bool DlgStartTest::started_ = false;

TEST_F(DlgStartTest, EmptyOptionAsksAndTheButtonChoosesTheKind) {
  // The option is present but has no value, which means that the user is to be asked.
  SetCommandLine(std::vector<std::string>{"--plant="});
  std::vector<std::string> kinds;
  auto* dialog = new TDlgStart(nullptr, [&](const std::string& kind) { kinds.push_back(kind); });
  EXPECT_EQ(FromWx(dialog->GetTitle()), "Corvida  5.5.7 ");
  EXPECT_EQ(dialog->GetClientSize(), wxSize(377, 262));
  // Set only from inside the modal loop; if it were still false at the end, the dialog was never
  // shown.
  bool shownModal = false;
  dialog->CallAfter([&] {
    shownModal = dialog->IsModal();
    EXPECT_TRUE(dialog->ButtonPanel->IsShown());
    EXPECT_FALSE(dialog->LoadPanel->IsShown());
    EXPECT_EQ(FromWx(dialog->Button1->GetLabel()), "Vyr");
    EXPECT_EQ(FromWx(dialog->plantVusk->GetLabel()), "Vyr + Norvik");
    Click(dialog->plantVusk);
  });
  dialog->ChoosePlantKind();
  EXPECT_TRUE(shownModal);
  // The kind passed on is "Vusk", which differs from the button's label "Vyr + Norvik".
  EXPECT_EQ(kinds, (std::vector<std::string>{"Vusk"}));
  EXPECT_EQ(dialog->GetReturnCode(), wxID_OK);
  dialog->Destroy();
}

// An unknown kind is refused with a box and the user chooses.
TEST_F(DlgStartTest, AnUnknownOptionIsRefusedAndTheUserChooses) {
  SetCommandLine(std::vector<std::string>{"--plant=Other"});
  ScriptedPrompter prompter;
  // Answers whatever boxes come up; the count below then makes sure that there was just one.
  prompter.SetDefaultAnswer(mrOk);
  std::vector<std::string> kinds;
  auto* dialog = new TDlgStart(nullptr, [&](const std::string& kind) { kinds.push_back(kind); });
  bool shownModal = false;
  dialog->CallAfter([&] {
    shownModal = dialog->IsModal();
    Click(dialog->Button1);
  });
  dialog->ChoosePlantKind();
  EXPECT_TRUE(shownModal);
  EXPECT_EQ(kinds, (std::vector<std::string>{"Vyr"}));
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  // The refusal quotes the rejected value, so the user can see what was wrong in the option.
  EXPECT_NE(prompter.LastBox().text.find("\"Other\""), std::string::npos);
  dialog->Destroy();
}

TEST_F(DlgStartTest, OptionChoosesWithoutShowingAndTheLoadPanelFollows) {
  // The option's value is not always the kind handed on: "Norvik" is turned into "Vusk", the same
  // kind that the second button gives.
  const std::pair<const char*, std::vector<std::string>> cases[] = {{"--plant=Vyr", {"Vyr"}},
                                                                    {"--plant=Norvik", {"Vusk"}}};
  for (const auto& [option, expected] : cases) {
    SetCommandLine(std::vector<std::string>{option});
    std::vector<std::string> kinds;
    auto* dialog = new TDlgStart(nullptr, [&](const std::string& kind) { kinds.push_back(kind); });
    dialog->ChoosePlantKind();  // would block here if it showed the dialog
    EXPECT_EQ(kinds, expected) << option;
    EXPECT_FALSE(dialog->IsShown());

    // The same dialog object is used again as a progress window. It is shown without a modal loop,
    // so the caller goes on loading while it is visible.
    dialog->ShowLoadPanel();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsModal());
    EXPECT_FALSE(dialog->ButtonPanel->IsShown());
    EXPECT_TRUE(dialog->LoadPanel->IsShown());
    EXPECT_EQ(dialog->Gauge->GetValue(), 0);
    EXPECT_EQ(FromWx(dialog->Status->GetLabel()), "Loading ...");
    dialog->SetStatusText("Loading icons ...");
    EXPECT_EQ(FromWx(dialog->Status->GetLabel()), "Loading icons ...");
    dialog->Destroy();
  }
}

}  // namespace
