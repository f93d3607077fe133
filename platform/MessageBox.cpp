// The prompter in force, and the prompters that need no window.
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Routes each box and prompt to one shared, process-wide pointer, read afresh on every call, so a
// swap takes effect from the next call on. A null pointer means a built-in prompter that answers
// at once and writes to standard error. A scripted prompter swaps itself in when constructed and
// puts the earlier pointer back when destroyed. In between it records each request first, then
// looks for an answer in its queue, then in its default, and last calls the unanswered handler.
std::atomic<MessagePrompter*> gPrompter{nullptr};

// Built on first use, so a box shown while other globals are still being constructed finds a
// working prompter.
MessagePrompter& FallbackPrompter() {
  static StderrPrompter prompter;
  return prompter;
}

std::string DescribeBox(const std::string& text, const std::string& caption, MsgIcon icon,
                        MsgButtons buttons) {
  return std::string("[") + MsgIconName(icon) + ", " + MsgButtonsName(buttons) + "] " + caption + ": " + text;
}

}  // namespace

MessagePrompter& Prompter() {
  // Loaded once into a local, so the null test and the dereference see the same pointer even if
  // another thread swaps it in between.
  MessagePrompter* prompter = gPrompter.load();
  return prompter ? *prompter : FallbackPrompter();
}

// The exchange is one atomic step, so the pointer returned is exactly the one replaced.
MessagePrompter* SetPrompter(MessagePrompter* prompter) { return gPrompter.exchange(prompter); }

int ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon, MsgButtons buttons) {
  return Prompter().ShowMessage(text, caption, icon, buttons);
}

bool PromptText(const std::string& caption, const std::string& prompt, std::string& value) {
  return Prompter().PromptText(caption, prompt, value);
}

int DefaultButtonResult(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
      return mrOk;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return mrYes;
    case MsgButtons::RetryCancel:
      return mrCancel;
    case MsgButtons::AbortRetryIgnore:
      return mrAbort;
  }
  // Reached only by a value outside the enumerators.
  return mrNone;
}

// ---- StderrPrompter -------------------------------------------------------

int StderrPrompter::ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                                MsgButtons buttons) {
  const int result = DefaultButtonResult(buttons);
  std::fprintf(stderr, "%s -> %s\n", DescribeBox(text, caption, icon, buttons).c_str(),
               MsgResultName(result));
  return result;
}

bool StderrPrompter::PromptText(const std::string& caption, const std::string& prompt, std::string& value) {
  std::fprintf(stderr, "[prompt] %s: %s -> cancelled\n", caption.c_str(), prompt.c_str());
  return false;
}

// ---- ScriptedPrompter -----------------------------------------------------

ScriptedPrompter::ScriptedPrompter() : previous_(SetPrompter(this)) {
  unanswered_ = [](const std::string& what) {
    std::fprintf(stderr, "ScriptedPrompter: no answer queued for %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
  };
}

ScriptedPrompter::~ScriptedPrompter() {
  // Restore the previous prompter only when this one is still in force.
  MessagePrompter* expected = this;
  // When the pointer holds another prompter the exchange fails and leaves that one installed. A
  // null previous_ brings back the standard-error prompter.
  gPrompter.compare_exchange_strong(expected, previous_);
}

int ScriptedPrompter::ShowMessage(const std::string& text, const std::string& caption, MsgIcon icon,
                                  MsgButtons buttons) {
  // Recorded before an answer is sought, so a box that ends up unanswered is still in Boxes().
  boxes_.push_back({text, caption, icon, buttons});
  if (!answers_.empty()) {
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  if (defaultAnswer_) return *defaultAnswer_;
  // A handler that returns lets the call go on to mrNone.
  if (unanswered_) unanswered_("box " + DescribeBox(text, caption, icon, buttons));
  return mrNone;
}

bool ScriptedPrompter::PromptText(const std::string& caption, const std::string& prompt, std::string& value) {
  // Copies value before it can be overwritten below, which keeps the initial text in the record.
  prompts_.push_back({caption, prompt, value});
  std::optional<std::string> answer;
  if (!texts_.empty()) {
    // The queued item may itself be empty, meaning cancel. After QueueText("a") and QueueCancel(),
    // the first prompt sets value to "a" and returns true; the second returns false and leaves
    // value alone.
    answer = texts_.front();
    texts_.pop_front();
  } else if (hasDefaultText_) {
    answer = defaultText_;
  } else {
    if (unanswered_) unanswered_("prompt " + caption + ": " + prompt);
    return false;
  }
  if (!answer) return false;
  value = *answer;
  return true;
}

void ScriptedPrompter::QueueAnswer(int result) { answers_.push_back(result); }

void ScriptedPrompter::SetDefaultAnswer(int result) { defaultAnswer_ = result; }

void ScriptedPrompter::QueueText(const std::string& value) { texts_.emplace_back(value); }

void ScriptedPrompter::QueueCancel() { texts_.emplace_back(std::nullopt); }

void ScriptedPrompter::SetDefaultText(std::optional<std::string> value) {
  // The flag tells a default of "cancel" (nullopt) from no default at all, which would call the
  // unanswered handler.
  hasDefaultText_ = true;
  defaultText_ = std::move(value);
}

void ScriptedPrompter::SetUnansweredHandler(std::function<void(const std::string&)> handler) {
  unanswered_ = std::move(handler);
}

void ScriptedPrompter::ClearRecord() {
  boxes_.clear();
  prompts_.clear();
}

// ---- Names ----------------------------------------------------------------

const char* MsgIconName(MsgIcon icon) {
  static const char* const names[] = {"None", "Information", "Warning", "Error", "Question"};
  // The names must stay in enumerator order. A negative value becomes a huge index here, so the
  // single upper check catches it too.
  const auto index = static_cast<std::size_t>(icon);
  return index < std::size(names) ? names[index] : "?";
}

const char* MsgButtonsName(MsgButtons buttons) {
  static const char* const names[] = {"Ok",          "OkCancel",    "YesNo",
                                      "YesNoCancel", "RetryCancel", "AbortRetryIgnore"};
  const auto index = static_cast<std::size_t>(buttons);
  return index < std::size(names) ? names[index] : "?";
}

const char* MsgResultName(int result) {
  static const char* const names[] = {"mrNone",  "mrOk",     "mrCancel", "mrAbort",
                                      "mrRetry", "mrIgnore", "mrYes",    "mrNo"};
  // The index is a signed int, so both ends are checked: 6 gives "mrYes", while -1 and 8 give "?".
  return result >= 0 && result < static_cast<int>(std::size(names)) ? names[result] : "?";
}
