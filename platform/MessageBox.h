// The message-box seam: every message box and every one-line text prompt of
// the programs goes through the prompter installed here, so that tests can
// answer boxes and check their texts and icons. The programs install the wx
// prompter at start-up; with nothing installed, boxes go to standard error.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
// The button the user chose; mrNone when the box could not be shown.
enum MsgResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7
};

class MessagePrompter {
 public:
  virtual ~MessagePrompter() = default;
  // Shows `text` in a modal box titled `caption` (the application's title when
  // empty) with `icon` and `buttons`; returns the MsgResult of the button
  // chosen. Texts are in the window code page.
  virtual int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                          MsgButtons buttons) = 0;
  // Asks for one line of text: `value` holds the initial text and receives the
  // one accepted. Returns false, with `value` unchanged, when the user cancels.
  virtual bool PromptText(const std::string& caption, const std::string& prompt, std::string& value) = 0;
};

// The prompter in force: the one installed last, or the standard-error
// prompter when none is installed.
MessagePrompter& Prompter();
// Installs `prompter` (not owned; null restores the standard-error prompter)
// and returns the one installed before (null when none was).
MessagePrompter* SetPrompter(MessagePrompter* prompter);

// Shortcuts to Prompter().
int ShowMessage(const std::string& text, const std::string& caption = {}, MsgIcon icon = MsgIcon::None,
                MsgButtons buttons = MsgButtons::Ok);
bool PromptText(const std::string& caption, const std::string& prompt, std::string& value);

// The result of the button a box has focus on when it opens, which is what a
// box answered by nobody gives: Ok for Ok and OkCancel, Yes for YesNo and
// YesNoCancel, Abort for AbortRetryIgnore, and Cancel for RetryCancel (so that
// an unattended retry loop ends).
int DefaultButtonResult(MsgButtons buttons);

// For runs without windows: writes each box and prompt to standard error as
// one line, answers a box with DefaultButtonResult and cancels every prompt
// (nobody can type the text).
class StderrPrompter : public MessagePrompter {
 public:
  int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                  MsgButtons buttons) override;
  bool PromptText(const std::string& caption, const std::string& prompt, std::string& value) override;
};

// For tests: installs itself as the prompter while it lives (restoring the one
// before when destroyed), records every box and prompt, and answers them from
// queues. A box or prompt with no answer queued takes the default answer when
// one is set; with none, it is a fault of the test: the unanswered handler is
// called (by default it writes the box to standard error and aborts the test
// process), and the box answers mrNone (a prompt: cancelled).
class ScriptedPrompter : public MessagePrompter {
 public:
  struct Box {
    std::string text;
    std::string caption;
    MsgIcon icon;
    MsgButtons buttons;
  };
  struct Prompt {
    std::string caption;
    std::string prompt;
    std::string initialValue;
  };

  ScriptedPrompter();
  ~ScriptedPrompter() override;
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

  int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                  MsgButtons buttons) override;
  bool PromptText(const std::string& caption, const std::string& prompt, std::string& value) override;

  // Answers for the next boxes, in order.
  void QueueAnswer(int result);
  // The answer of a box when the queue is empty.
  void SetDefaultAnswer(int result);
  // Answers for the next prompts, in order: a text accepted, or a cancel.
  void QueueText(const std::string& value);
  void QueueCancel();
  // The answer of a prompt when its queue is empty (nullopt: cancel).
  void SetDefaultText(std::optional<std::string> value);

  // Called with a description of a box or prompt that had no answer. A test
  // may install its own (for example one that records a test failure).
  void SetUnansweredHandler(std::function<void(const std::string&)> handler);

  // Every box and prompt shown, in order.
  const std::vector<Box>& Boxes() const { return boxes_; }
  const std::vector<Prompt>& Prompts() const { return prompts_; }
  // The last box shown; the caller checks Boxes() is not empty.
  const Box& LastBox() const { return boxes_.back(); }
  // Queued answers not used yet.
  std::size_t PendingAnswers() const { return answers_.size() + texts_.size(); }
  // Forgets the boxes and prompts recorded so far (queues and defaults stay).
  void ClearRecord();

 private:
  std::vector<Box> boxes_;
  std::vector<Prompt> prompts_;
  std::deque<int> answers_;
  std::deque<std::optional<std::string>> texts_;
  std::optional<int> defaultAnswer_;
  bool hasDefaultText_ = false;
  std::optional<std::string> defaultText_;
  std::function<void(const std::string&)> unanswered_;
  MessagePrompter* previous_;
};

// Names for traces and test messages: "Warning", "YesNo", "mrYes"...
const char* MsgIconName(MsgIcon icon);
const char* MsgButtonsName(MsgButtons buttons);
const char* MsgResultName(int result);
