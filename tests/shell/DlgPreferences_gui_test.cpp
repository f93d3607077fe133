// The preferences dialog under a display: what an empty settings file shows,
// typing into a masked time edit, saving, and a setting that cannot be read.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/init.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "corvida/shell/DlgPreferences.h"
#include "corvida/shell/MaskedTimeEdit.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/wx/WxText.h"
#include "tests/support/WxTestApp.h"

namespace {

// Shows TDlgPersonalizzazioni modally on a settings file that SetUp has removed, edits it from a
// function posted into its event loop, and compares the file afterwards. A save is checked key by
// key, a refused time must keep the dialog open, and an unreadable number must keep it from
// opening. The requests to restart the automatic save are caught by a callback and collected in
// restarts_, so their order and values can be compared too.
class DlgPreferencesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgPreferences_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    std::filesystem::remove(GetIniFileName());
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
    SetAutoSaveRestart([this](const std::string& value) { restarts_.push_back(value); });
  }
  // The callback holds the address of this fixture, which is destroyed after the test, so it must
  // be replaced before then.
  void TearDown() override { SetAutoSaveRestart({}); }

  static void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }

  ScriptedPrompter prompter_;
  std::vector<std::string> restarts_;
  static bool started_;
};

bool DlgPreferencesTest::started_ = false;

TEST_F(DlgPreferencesTest, EmptySettingsShowDefaultsAndSaveWritesTheEdits) {
  auto* dialog = new TDlgPersonalizzazioni(nullptr);
  dialog->CallAfter([&] {
    // An empty setting is shown as midnight and not as an empty mask, and the untouched fields are
    // later saved as "0000".
    for (TMaskedTimeEdit* edit : dialog->TimeEdits) EXPECT_EQ(FromWx(edit->GetValue()), "00:00");
    EXPECT_EQ(dialog->EdtMaxUsrBlock->GetValue(), "1000");
    for (wxChoice* relay : {dialog->CmbBoxRelay1Time, dialog->CmbBoxRelay2Time, dialog->CmbBoxRelay3Time}) {
      EXPECT_EQ(relay->GetCount(), 16u);
      EXPECT_EQ(relay->GetStringSelection(), "1s");
    }
    EXPECT_EQ(dialog->EdtDoorOpenTime->GetValue(), "1");
    EXPECT_EQ(dialog->CmbBoxVelmarLanguage->GetStringSelection(), "All");
    EXPECT_FALSE(dialog->ChkBoxAutoCreateEntryPlateLine1->GetValue());
    EXPECT_EQ(dialog->CmbBoxUserNameFont->GetStringSelection(), "European");
    EXPECT_FALSE(dialog->ChkBoxAutoSave->GetValue());
    EXPECT_FALSE(dialog->EdtAutoSaveMinutes->IsEnabled());
    EXPECT_FALSE(dialog->LblAutoSaveMinutes->IsEnabled());
    EXPECT_EQ(dialog->EdtAutoSaveMinutes->GetValue(), "");

    // Typing into Tuesday's stop time: the letter is refused, the colon skipped.
    TMaskedTimeEdit* edit = dialog->EdtTueStop;
    edit->SetFocus();
    edit->SetInsertionPoint(0);
    // The keys go in one by one as if typed: 1 and 7 fill the hours, x leaves the cursor where it
    // is, and 4 and 5 land after the colon.
    for (int key : {'1', '7', 'x', '4', '5'}) edit->HandleKey(key);
    EXPECT_EQ(FromWx(edit->GetValue()), "17:45");
    // The value that is stored has no colon; only the displayed text has it.
    EXPECT_EQ(edit->ValueText(), "1745");

    // Item 0 is stored as "0", while the relay left at "1s" is stored as "1".
    dialog->CmbBoxRelay2Time->SetSelection(0);
    dialog->ChkBoxAutoSave->SetValue(true);
    // SetValue on a wxCheckBox sends no event, so the handler that enables the minutes is called
    // by hand.
    dialog->ChkBoxAutoSaveClick();
    EXPECT_TRUE(dialog->EdtAutoSaveMinutes->IsEnabled());
    dialog->EdtAutoSaveMinutes->ChangeValue("15");
    Click(dialog->BitBtnOk);
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_OK);
  EXPECT_EQ(ReadIniString("ServiceTueStop"), "1745");
  EXPECT_EQ(ReadIniString("ServiceMonStart"), "0000");
  EXPECT_EQ(ReadIniString("MaxCallsPerBlock"), "1000");
  EXPECT_EQ(ReadIniString("Relay1Time"), "1");
  EXPECT_EQ(ReadIniString("Relay2Time"), "0");
  EXPECT_EQ(ReadIniString("VelmarAutoLine1"), "F");
  EXPECT_EQ(ReadIniString("UserNameFont"), "2");
  EXPECT_EQ(ReadIniString("AutoSaveProject"), "15");
  EXPECT_EQ(restarts_, (std::vector<std::string>{"", "15"}));  // on showing, then after saving

  // "&Exit" writes nothing but restarts the automatic save from the stored value.
  dialog->CallAfter([&] {
    dialog->EdtTueStop->SetValueText("0900");
    Click(dialog->BitBtnAbort);
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
  EXPECT_EQ(ReadIniString("ServiceTueStop"), "1745");
  EXPECT_EQ(restarts_.back(), "15");
  dialog->Destroy();
}

TEST_F(DlgPreferencesTest, ABadTimeIsNamedAndNothingIsWritten) {
  auto* dialog = new TDlgPersonalizzazioni(nullptr);
  dialog->CallAfter([&] {
    TMaskedTimeEdit* edit = dialog->EdtMonStart;
    edit->SetInsertionPoint(0);
    // The mask checks only that each key is a digit, so 9, 0, 0, 0 gives "90:00". The range of the
    // time is checked on Ok.
    for (int key : {'9', '0', '0', '0'}) edit->HandleKey(key);
    EXPECT_EQ(FromWx(edit->GetValue()), "90:00");
    prompter_.QueueAnswer(mrOk);
    Click(dialog->BitBtnOk);
    // Refused: the dialog stays open to mend the time.
    EXPECT_TRUE(dialog->IsModal());
    ASSERT_EQ(prompter_.Boxes().size(), 1u);
    // The message gives the time as displayed together with the key it belongs to, so the user can
    // tell which of the many fields is meant.
    EXPECT_EQ(prompter_.LastBox().text, "Invalid time: '90:00' (ServiceMonStart)");
    EXPECT_EQ(prompter_.LastBox().icon, MsgIcon::Error);
    // The same showing goes on after the refusal: a corrected time and a second Ok must close it
    // and save.
    edit->SetValueText("0900");
    Click(dialog->BitBtnOk);
  });
  EXPECT_EQ(dialog->ShowModal(), wxID_OK);
  EXPECT_EQ(ReadIniString("ServiceMonStart"), "0900");
  dialog->Destroy();
}

TEST_F(DlgPreferencesTest, UnreadableNumberIsReportedAndTheDialogDoesNotOpen) {
  // This setting is read as a number, and "x" is not one.
  ASSERT_TRUE(WriteIniString("UserNameFont", "x"));
  auto* dialog = new TDlgPersonalizzazioni(nullptr);
  prompter_.QueueAnswer(mrOk);
  // Nothing is posted to close the dialog: ShowModal has to return by itself once the error box is
  // answered.
  EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
  ASSERT_EQ(prompter_.Boxes().size(), 1u);
  EXPECT_NE(prompter_.LastBox().text.find("UserNameFont"), std::string::npos);
  // A save would have written "0000" here, as the defaults do, so an empty value shows that none
  // took place.
  EXPECT_EQ(ReadIniString("ServiceMonStart"), "");  // nothing written
  dialog->Destroy();
}

}  // namespace
