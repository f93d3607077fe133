// The wx back end of the message-box seam: how boxes map onto message
// dialogs and back, which window a box is owned by and how wide it is, and a
// text prompt answered through a real dialog.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/CodePages.h"
#include "platform/wx/WxMessageBox.h"
#include "tests/support/WxTestApp.h"

namespace {

struct ButtonCase {
  MsgButtons buttons;
  long style;  // button bits of the dialog style
  // The result of wxID_OK, wxID_YES, wxID_NO, wxID_CANCEL.
  int ok, yes, no, cancel;
};

const ButtonCase kButtonCases[] = {
    {MsgButtons::Ok, wxOK, mrOk, mrNone, mrNone, mrOk},
    {MsgButtons::OkCancel, wxOK | wxCANCEL, mrOk, mrNone, mrNone, mrCancel},
    {MsgButtons::RetryCancel, wxOK | wxCANCEL, mrRetry, mrNone, mrNone, mrCancel},
    {MsgButtons::YesNo, wxYES_NO, mrNone, mrYes, mrNo, mrNone},
    {MsgButtons::YesNoCancel, wxYES_NO | wxCANCEL, mrNone, mrYes, mrNo, mrCancel},
    {MsgButtons::AbortRetryIgnore, wxYES_NO | wxCANCEL, mrNone, mrAbort, mrRetry, mrIgnore},
};

TEST(WxMessageBox, ButtonsAndResultsMapBothWays) {
  constexpr long kButtonBits = wxOK | wxYES_NO | wxCANCEL;
  for (const ButtonCase& c : kButtonCases) {
    const char* name = MsgButtonsName(c.buttons);
    EXPECT_EQ(WxMessageStyle(MsgIcon::None, c.buttons) & kButtonBits, c.style) << name;
    EXPECT_EQ(MsgResultFromWx(wxID_OK, c.buttons), c.ok) << name;
    EXPECT_EQ(MsgResultFromWx(wxID_YES, c.buttons), c.yes) << name;
    EXPECT_EQ(MsgResultFromWx(wxID_NO, c.buttons), c.no) << name;
    EXPECT_EQ(MsgResultFromWx(wxID_CANCEL, c.buttons), c.cancel) << name;
  }
}

TEST(WxMessageBox, IconsMapOntoDialogIcons) {
  constexpr long kIconBits =
      wxICON_NONE | wxICON_INFORMATION | wxICON_WARNING | wxICON_ERROR | wxICON_QUESTION;
  const std::pair<MsgIcon, long> cases[] = {{MsgIcon::None, 0},
                                            {MsgIcon::Information, wxICON_INFORMATION},
                                            {MsgIcon::Warning, wxICON_WARNING},
                                            {MsgIcon::Error, wxICON_ERROR},
                                            {MsgIcon::Question, wxICON_QUESTION}};
  for (const auto& [icon, bits] : cases)
    EXPECT_EQ(WxMessageStyle(icon, MsgButtons::Ok) & kIconBits, bits) << MsgIconName(icon);
}

// Runs a wx application object for the prompt tests; skipped without a display.
class WxPrompterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("WxMessageBox_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override { WX_TEST_NEED_DISPLAY(started_); }

  // Once the next modal dialog runs, finds the text-entry dialog and passes
  // its initial value to `answer`, which returns the end code after setting
  // the dialog's value.
  static void AnswerNextPrompt(std::function<int(wxTextEntryDialog&)> answer) {
    wxTheApp->CallAfter([answer] {
      for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<wxTextEntryDialog*>(window); dialog && dialog->IsModal()) {
          dialog->EndModal(answer(*dialog));
          return;
        }
      }
      ADD_FAILURE() << "no prompt open";
    });
  }

  static bool started_;
};

bool WxPrompterTest::started_ = false;

TEST_F(WxPrompterTest, PromptTextConvertsAtTheWindowBoundary) {
  SetWindowCodePage(kCodePageWestern);
  WxPrompter prompter;
  wxString shown, caption, message;
  AnswerNextPrompt([&](wxTextEntryDialog& dialog) {
    shown = dialog.GetValue();
    caption = dialog.GetTitle();
    dialog.SetValue(wxString::FromUTF8("Espa\xC3\xB1ol"));
    return wxID_OK;
  });
  std::string value = "Fran\347ais";
  EXPECT_TRUE(prompter.PromptText("Language", "Name of the language", value));
  EXPECT_EQ(shown, wxString::FromUTF8("Fran\xC3\xA7"
                                      "ais"));
  EXPECT_EQ(caption, "Language");
  EXPECT_EQ(value, "Espa\361ol");

  AnswerNextPrompt([](wxTextEntryDialog& dialog) {
    dialog.SetValue("typed, then cancelled");
    return wxID_CANCEL;
  });
  EXPECT_FALSE(prompter.PromptText("Language", "Name of the language", value));
  EXPECT_EQ(value, "Espa\361ol");
}

// Answers every modal dialog without showing it, noting the window that owns it.
class OwnerRecorder : public wxModalDialogHook {
 public:
  OwnerRecorder() { Register(); }
  ~OwnerRecorder() override { Unregister(); }
  std::vector<wxWindow*> Owners;
  // Shown for real and measured once laid out, instead of answered at once.
  bool Measure = false;
  std::vector<int> Widths;
  std::vector<wxString> Titles;
  // Called as each box opens, before it is answered.
  std::function<void(wxDialog*)> OnEnter;

 protected:
  int Enter(wxDialog* dialog) override {
    // A generic message box's showing passes through the hook twice.
    if (!open_.insert(dialog).second) return wxID_NONE;
    Owners.push_back(dialog->GetParent());
    if (OnEnter) OnEnter(dialog);
    if (!Measure) {
      open_.erase(dialog);  // answered here: Exit is not called
      return wxID_OK;
    }
    dialog->CallAfter([this, dialog] {
      Widths.push_back(dialog->GetSize().GetWidth());
      Titles.push_back(dialog->GetTitle());
      dialog->EndModal(wxID_OK);
    });
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override { open_.erase(dialog); }

 private:
  std::set<wxDialog*> open_;
};

// A box is owned by the window in front: the main window, or the newest
// shown window it opened (a modeless wait window), or a modal dialog opened
// over that one; hidden windows and windows on their way out do not count.
TEST_F(WxPrompterTest, ABoxIsOwnedByTheNewestShownWindowInFront) {
  auto* main = new wxFrame(nullptr, wxID_ANY, "Main");
  wxTheApp->SetTopWindow(main);
  main->Show();
  auto* hidden = new wxDialog(main, wxID_ANY, "Monitor");  // made at start-up, never shown
  // A scan window, kept on top, made before the wait window of its run.
  auto* scan = new wxDialog(main, wxID_ANY, "Scan", wxDefaultPosition, wxDefaultSize,
                            wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP);
  auto* wait = new wxDialog(main, wxID_ANY, "Wait", wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE);
  auto* over = new wxDialog(wait, wxID_ANY, "Over the wait");
  auto* start = new wxFrame(nullptr, wxID_ANY, "Start");  // made before the main window, hidden

  WxPrompter prompter;
  OwnerRecorder boxes;
  struct Case {
    const char* state;
    std::function<void()> arrange;
    wxWindow* owner;
  } const cases[] = {
      {"main window alone", [] {}, main},
      {"wait window up", [&] { wait->Show(); }, wait},
      {"a dialog over the wait window", [&] { over->Show(); }, over},
      {"that dialog gone", [&] { over->Hide(); }, wait},
      {"wait window closed", [&] { wait->Hide(); }, main},
      // A window kept on top hides every other one where they meet.
      {"a scan window on top and a newer wait window",
       [&] {
         scan->Show();
         wait->Show();
       },
       scan},
      {"both closed",
       [&] {
         wait->Hide();
         scan->Hide();
       },
       main},
      // At start-up the start screen is still the application's top window
      // when it hides and the main window shows.
      {"the hidden start screen still the top window", [&] { wxTheApp->SetTopWindow(start); }, main},
  };
  for (const Case& c : cases) {
    c.arrange();
    boxes.Owners.clear();
    EXPECT_EQ(FrontWindow(), c.owner) << c.state;
    EXPECT_EQ(prompter.ShowMessage("Some devices couldn't be programmed", {}, MsgIcon::Error, MsgButtons::Ok),
              mrOk)
        << c.state;
    ASSERT_EQ(boxes.Owners.size(), 1u) << c.state;
    EXPECT_EQ(boxes.Owners[0], c.owner) << c.state;
  }
  EXPECT_FALSE(hidden->IsShown());
  for (wxWindow* window :
       {static_cast<wxWindow*>(over), static_cast<wxWindow*>(wait), static_cast<wxWindow*>(scan),
        static_cast<wxWindow*>(hidden), static_cast<wxWindow*>(start), static_cast<wxWindow*>(main)})
    window->Destroy();
  wxTheApp->SetTopWindow(nullptr);
  wxTheApp->ProcessPendingEvents();
}

// A box opens only once the window it speaks over is on the screen: a
// window manager maps a freshly shown wait window some time after Show, and
// a box that came first would end under it, centred on nothing. Both the
// toolkit's own view and a manager that maps the window late are tried.
TEST_F(WxPrompterTest, ABoxWaitsForTheWindowItSpeaksOverToReachTheScreen) {
  auto* main = new wxFrame(nullptr, wxID_ANY, "Main");
  wxTheApp->SetTopWindow(main);
  main->Show();
  WxPrompter prompter;
  struct Case {
    const char* manager;
    int roundsBeforeMapped;  // -1: the toolkit's own view
  } const cases[] = {{"the toolkit's own view", -1}, {"a manager mapping the window late", 3}};
  for (const Case& c : cases) {
    auto* wait = new wxDialog(main, wxID_ANY, "Wait", wxDefaultPosition, wxSize(460, 90), wxBORDER_SIMPLE);
    int rounds = 0;
    auto mapped = [&](wxWindow* window) {
      if (c.roundsBeforeMapped < 0 || window != wait) return ShownOnScreen(window);
      return ++rounds > c.roundsBeforeMapped;
    };
    const TShownOnScreenCheck before =
        SetShownOnScreenCheck(c.roundsBeforeMapped < 0 ? TShownOnScreenCheck() : TShownOnScreenCheck(mapped));
    OwnerRecorder boxes;
    bool onScreenAtOpen = false;
    boxes.OnEnter = [&](wxDialog* box) { onScreenAtOpen = mapped(box->GetParent()); };
    wait->Show();
    EXPECT_EQ(prompter.ShowMessage("Cannot connect remote plant.", {}, MsgIcon::Error, MsgButtons::Ok), mrOk)
        << c.manager;
    ASSERT_EQ(boxes.Owners.size(), 1u) << c.manager;
    EXPECT_EQ(boxes.Owners[0], wait) << c.manager;
    EXPECT_TRUE(onScreenAtOpen) << c.manager;
    SetShownOnScreenCheck(before);
    wait->Destroy();
    wxTheApp->ProcessPendingEvents();
  }
  main->Destroy();
  wxTheApp->SetTopWindow(nullptr);
  wxTheApp->ProcessPendingEvents();
}

// A box with a short text is still wide enough to show its whole title
// beside the window manager's buttons.
TEST_F(WxPrompterTest, AShortBoxIsAsWideAsItsTitleNeeds) {
  auto* main = new wxFrame(nullptr, wxID_ANY, "Main");
  wxTheApp->SetTopWindow(main);
  main->Show();
  WxPrompter prompter;
  OwnerRecorder boxes;
  boxes.Measure = true;
  for (const char* text : {" Done ", "Delete ?"}) {
    EXPECT_EQ(prompter.ShowMessage(text, "Ostrel - Corvida/IP", MsgIcon::Information, MsgButtons::Ok), mrOk);
    ASSERT_FALSE(boxes.Widths.empty());
    wxClientDC dc(main);
    wxFont bold = main->GetFont();
    bold.MakeBold();
    dc.SetFont(bold);
    EXPECT_EQ(boxes.Titles.back(), "Ostrel - Corvida/IP") << text;
    EXPECT_GE(boxes.Widths.back(), dc.GetTextExtent(boxes.Titles.back()).GetWidth() + 100) << text;
  }
  main->Destroy();
  wxTheApp->SetTopWindow(nullptr);
  wxTheApp->ProcessPendingEvents();
}

// Every kind of box is shown for real without the toolkit finding fault
// with its style.
TEST_F(WxPrompterTest, EveryIconShowsWithoutAnAssertion) {
  auto* main = new wxFrame(nullptr, wxID_ANY, "Main");
  wxTheApp->SetTopWindow(main);
  main->Show();
  static std::vector<std::string> assertions;
  assertions.clear();
  const wxAssertHandler_t previous = wxSetAssertHandler(
      [](const wxString&, int, const wxString&, const wxString& condition, const wxString& message) {
        assertions.push_back((condition + ": " + message).ToStdString());
      });
  WxPrompter prompter;
  OwnerRecorder boxes;
  boxes.Measure = true;
  for (MsgIcon icon :
       {MsgIcon::None, MsgIcon::Information, MsgIcon::Warning, MsgIcon::Error, MsgIcon::Question})
    EXPECT_EQ(prompter.ShowMessage("Entr\xE9\x65", "Corvida", icon, MsgButtons::Ok), mrOk)
        << MsgIconName(icon);
  wxSetAssertHandler(previous);
  EXPECT_EQ(assertions, std::vector<std::string>{});
  EXPECT_EQ(boxes.Widths.size(), 5u);
  main->Destroy();
  wxTheApp->SetTopWindow(nullptr);
  wxTheApp->ProcessPendingEvents();
}

}  // namespace
