// The program's host choice under a display: the dialog lists the cores by
// MAC text and answers the address of the one chosen. The dialog is captured
// as host-choice.png into the folder named by CORVIDA_SCREENSHOT_DIR (a
// scratch folder when none is named).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>

#include "corvida/sync/gateway/GatewayCores.h"
#include "corvida/sync/ui/ConnectionCommands.h"
#include "corvida/sync/ui/DlgSelezionaHost.h"
#include "platform/wx/WxText.h"
#include "tests/support/WxTestApp.h"

namespace {

// Drives the gateway host chooser through its real dialog and checks what ChooseGatewayHost
// returns. That call does not return until the dialog is answered, so each test first queues a
// callback with CallAfter; the callback runs while the dialog is open, finds it among the
// top-level windows, inspects it and clicks a button. The tests share one wx start and stop per
// suite, whose result is kept in started_.
class HostChoiceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("HostChoice_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override { WX_TEST_NEED_DISPLAY(started_); }
  static bool started_;
};

bool HostChoiceTest::started_ = false;

// Skips hidden dialogs, so one already answered but not yet deleted is not mistaken for the open
// one; null when none is shown.
TDlgSelezionaHost* OpenChooser() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* dialog = dynamic_cast<TDlgSelezionaHost*>(window); dialog && dialog->IsShown()) return dialog;
  }
  return nullptr;
}

// Each round sleeps 10 ms after handling events, so Pump(10) gives the window at least 100 ms to
// be drawn.
void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(10);
  }
}

// ProcessEvent runs the button's handler before returning, so no pointer position or focus is
// involved.
void Click(wxButton* button) {
  wxCommandEvent click(wxEVT_BUTTON, button->GetId());
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

TEST_F(HostChoiceTest, TheUserChoosesACoreByItsMacText) {
  // Given in descending MAC order, so the expected lines below also prove that the list is sorted.
  const TCoreList cores = {{"00:0c:29:aa:bb:02", "192.168.10.3"}, {"00:0c:29:aa:bb:01", "192.168.10.2"}};
  std::vector<std::string> lines;
  bool captured = false;
  wxTheApp->CallAfter([&] {
    TDlgSelezionaHost* dialog = OpenChooser();
    ASSERT_NE(dialog, nullptr);
    for (unsigned i = 0; i < dialog->ComboBox->GetCount(); ++i)
      lines.push_back(FromWx(dialog->ComboBox->GetString(i)));
    // Entry 0 is the MAC ending in 01, the second core above, hence the expected answer
    // 192.168.10.2.
    dialog->ComboBox->SetSelection(0);
    Pump(10);
    const std::string folder = wx_test::PictureFolder();
    const wxRect r = dialog->GetScreenRect();
    // The crop is cut from the whole screen, so the dialog must already be painted; a 300x200
    // dialog at 40,50 gives "300x200+40+50".
    const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                                std::to_string(r.y) + " +repage " + folder + "/host-choice.png";
    captured = std::system(command.c_str()) == 0;
    Click(dialog->BtnOk);
  });
  EXPECT_EQ(ChooseGatewayHost(HostListText(cores)), "192.168.10.2");
  EXPECT_EQ(lines, (std::vector<std::string>{"00:0c:29:aa:bb:01    IP:192.168.10.2",
                                             "00:0c:29:aa:bb:02    IP:192.168.10.3"}));
  EXPECT_TRUE(captured);

  wxTheApp->CallAfter([] {
    TDlgSelezionaHost* dialog = OpenChooser();
    ASSERT_NE(dialog, nullptr);
    Click(dialog->BtnCancel);
  });
  EXPECT_EQ(ChooseGatewayHost(HostListText(cores)), "");
}

// Asked while a connection waits, the choice opens over the wait window,
// never behind it over the main window.
TEST_F(HostChoiceTest, TheChoiceOpensOverTheWaitWindow) {
  auto* main = new wxFrame(nullptr, wxID_ANY, "Main");
  wxTheApp->SetTopWindow(main);
  main->Show();
  auto* wait =
      new wxDialog(main, wxID_ANY, "Connecting plant", wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE);
  wait->Show();
  Pump(5);
  const TCoreList cores = {{"00:0c:29:aa:bb:01", "192.168.10.2"}, {"00:0c:29:aa:bb:02", "192.168.10.3"}};
  wxWindow* owner = nullptr;
  wxTheApp->CallAfter([&] {
    TDlgSelezionaHost* dialog = OpenChooser();
    ASSERT_NE(dialog, nullptr);
    // Climbs from the dialog's parent to its enclosing top-level window, so a parent nested inside
    // the wait window would count too.
    owner = wxGetTopLevelParent(dialog->GetParent());
    Click(dialog->BtnCancel);
  });
  EXPECT_EQ(ChooseGatewayHost(HostListText(cores)), "");
  EXPECT_EQ(owner, wait);
  // Destroy may defer deletion of a top-level window to idle time, so the final Pump lets it
  // finish before the next test.
  wait->Destroy();
  main->Destroy();
  wxTheApp->SetTopWindow(nullptr);
  Pump(2);
}

}  // namespace
