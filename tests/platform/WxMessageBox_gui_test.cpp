// The wx back end of the message-box seam: how boxes map onto wxMessageDialog
// and back, and a text prompt answered through a real dialog.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <string>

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
  const std::pair<MsgIcon, long> cases[] = {{MsgIcon::None, wxICON_NONE},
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
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
  }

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

}  // namespace
