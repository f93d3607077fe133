// The message-box seam: the prompter in force, the scripted prompter of the
// tests and the standard-error prompter of runs without windows.
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pointer form of dynamic_cast gives null for another type instead of throwing. A
// StderrPrompter made by a test passes this check as well as the built-in one, so where the two
// must be told apart the tests compare addresses.
bool IsFallback(MessagePrompter& prompter) { return dynamic_cast<StderrPrompter*>(&prompter) != nullptr; }

TEST(MessageBox, ScriptedPrompterIsInForceWhileItLives) {
  // Needs a run in which no earlier test left a prompter of its own installed.
  ASSERT_TRUE(IsFallback(Prompter()));
  {
    ScriptedPrompter outer;
    EXPECT_EQ(&Prompter(), &outer);
    {
      ScriptedPrompter inner;
      EXPECT_EQ(&Prompter(), &inner);
    }
    EXPECT_EQ(&Prompter(), &outer);
  }
  EXPECT_TRUE(IsFallback(Prompter()));

  // One installed by hand in the meantime stays in force.
  StderrPrompter other;
  {
    ScriptedPrompter scripted;
    // SetPrompter returns the prompter it displaces. From here on `scripted` is no longer in
    // force, so its destructor must not put back the one it found when it was made.
    EXPECT_EQ(SetPrompter(&other), &scripted);
  }
  EXPECT_EQ(&Prompter(), &other);
  // Null brings the built-in prompter back. This has to happen before `other` goes out of scope,
  // or the seam would keep a pointer to a dead object.
  EXPECT_EQ(SetPrompter(nullptr), &other);
  EXPECT_TRUE(IsFallback(Prompter()));
}

TEST(MessageBox, ScriptedPrompterRecordsBoxesAndAnswersInOrder) {
  ScriptedPrompter prompter;
  prompter.QueueAnswer(mrNo);
  prompter.QueueAnswer(mrCancel);
  prompter.SetDefaultAnswer(mrYes);
  EXPECT_EQ(prompter.PendingAnswers(), 2u);

  // The two queued answers go to the first two boxes in the order they were queued; the third and
  // fourth boxes find the queue empty and get the default mrYes.
  EXPECT_EQ(ShowMessage("Delete the plant?", "Plants", MsgIcon::Question, MsgButtons::YesNo), mrNo);
  EXPECT_EQ(ShowMessage("Save changes?", "Editor", MsgIcon::Warning, MsgButtons::YesNoCancel), mrCancel);
  EXPECT_EQ(ShowMessage(" Done "), mrYes);
  EXPECT_EQ(ShowMessage(" Done "), mrYes);
  EXPECT_EQ(prompter.PendingAnswers(), 0u);

  ASSERT_EQ(prompter.Boxes().size(), 4u);
  // A reference into the record, so it must not be used after ClearRecord below.
  const ScriptedPrompter::Box& first = prompter.Boxes()[0];
  EXPECT_EQ(first.text, "Delete the plant?");
  EXPECT_EQ(first.caption, "Plants");
  EXPECT_EQ(first.icon, MsgIcon::Question);
  EXPECT_EQ(first.buttons, MsgButtons::YesNo);
  EXPECT_EQ(prompter.Boxes()[1].icon, MsgIcon::Warning);
  EXPECT_EQ(prompter.LastBox().caption, "");
  EXPECT_EQ(prompter.LastBox().icon, MsgIcon::None);
  EXPECT_EQ(prompter.LastBox().buttons, MsgButtons::Ok);

  prompter.ClearRecord();
  EXPECT_TRUE(prompter.Boxes().empty());
  EXPECT_EQ(ShowMessage("again"), mrYes);  // the default outlives the record
}

TEST(MessageBox, ScriptedPrompterAnswersPrompts) {
  ScriptedPrompter prompter;
  prompter.QueueText("1234");
  // Texts and cancels share one queue, so the first prompt gets "1234" and the second is
  // cancelled.
  prompter.QueueCancel();
  std::string value = "old";
  EXPECT_TRUE(PromptText("Password", "Enter the password", value));
  EXPECT_EQ(value, "1234");
  EXPECT_FALSE(PromptText("Password", "Enter it again", value));
  EXPECT_EQ(value, "1234");  // a cancel leaves the value alone

  prompter.SetDefaultText("typed");
  EXPECT_TRUE(PromptText("Name", "Plant name", value));
  EXPECT_EQ(value, "typed");
  // With no default text an unqueued prompt counts as cancelled, not as unanswered: no handler is
  // set here, and an unanswered prompt would abort the test.
  prompter.SetDefaultText(std::nullopt);
  EXPECT_FALSE(PromptText("Name", "Plant name", value));

  ASSERT_EQ(prompter.Prompts().size(), 4u);
  EXPECT_EQ(prompter.Prompts()[0].caption, "Password");
  EXPECT_EQ(prompter.Prompts()[0].prompt, "Enter the password");
  // The record holds what the value was when the prompt opened: "old" first, then the "1234" that
  // the first answer had written into it.
  EXPECT_EQ(prompter.Prompts()[0].initialValue, "old");
  EXPECT_EQ(prompter.Prompts()[1].initialValue, "1234");
  EXPECT_TRUE(prompter.Boxes().empty());
}

TEST(MessageBox, UnansweredBoxIsAFaultOfTheTest) {
  ScriptedPrompter prompter;
  std::vector<std::string> faults;
  // Takes the place of the abort. Because this handler returns, the calls below go on and give
  // mrNone and false.
  prompter.SetUnansweredHandler([&](const std::string& what) { faults.push_back(what); });
  std::string value = "kept";
  EXPECT_EQ(ShowMessage("Programming failed", "Error", MsgIcon::Error, MsgButtons::Ok), mrNone);
  EXPECT_FALSE(PromptText("Caption", "Prompt", value));
  EXPECT_EQ(value, "kept");
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("Programming failed"), std::string::npos);
  EXPECT_NE(faults[0].find("Error"), std::string::npos);
  EXPECT_NE(faults[1].find("Prompt"), std::string::npos);
  // The unanswered box is still recorded, while the prompt does not count as a box.
  EXPECT_EQ(prompter.Boxes().size(), 1u);
}

TEST(MessageBoxDeathTest, UnansweredBoxAbortsByDefault) {
  // The statement runs in a child process, so the prompter is made inside it and the abort leaves
  // this process running. The pattern is matched against the child's standard error.
  EXPECT_DEATH(
      {
        ScriptedPrompter prompter;
        ShowMessage("Nobody answers", "Caption", MsgIcon::Warning, MsgButtons::YesNo);
      },
      "no answer queued for box .*Warning, YesNo.*Nobody answers");
  EXPECT_DEATH(
      {
        ScriptedPrompter prompter;
        std::string value;
        PromptText("Caption", "Nobody types", value);
      },
      "no answer queued for prompt .*Nobody types");
}

TEST(MessageBox, WithoutWindowsBoxesGoToStandardError) {
  struct Case {
    MsgButtons buttons;
    int result;
  };
  const Case cases[] = {
      {MsgButtons::Ok, mrOk},
      {MsgButtons::OkCancel, mrOk},
      {MsgButtons::YesNo, mrYes},
      {MsgButtons::YesNoCancel, mrYes},
      {MsgButtons::RetryCancel, mrCancel},
      {MsgButtons::AbortRetryIgnore, mrAbort},
  };
  ASSERT_TRUE(IsFallback(Prompter()));
  for (const Case& c : cases) {
    // The result is the one a box gives with nobody there to press a button. Both sets with a
    // Retry button answer Cancel or Abort, so a caller that loops on Retry comes to an end.
    EXPECT_EQ(DefaultButtonResult(c.buttons), c.result) << MsgButtonsName(c.buttons);
    // One capture can be open at a time, so it must be closed by GetCapturedStderr before the next
    // round starts another.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessage("Text of the box", "Caption", MsgIcon::Information, c.buttons), c.result);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Caption: Text of the box"), std::string::npos) << written;
    EXPECT_NE(written.find(MsgResultName(c.result)), std::string::npos) << written;
  }
  std::string value = "kept";
  testing::internal::CaptureStderr();
  // A prompt without windows behaves like a cancelled one: it is written out, gives false and
  // leaves the value alone.
  EXPECT_FALSE(PromptText("Caption", "Prompt", value));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Prompt"), std::string::npos);
  EXPECT_EQ(value, "kept");
}

}  // namespace
