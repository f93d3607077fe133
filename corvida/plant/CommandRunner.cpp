// The runner of commands; see CommandRunner.h.
#include "corvida/plant/CommandRunner.h"

#include "corvida/plant/ShellState.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"

TCommandRunner& CommandRunner() {
  static TCommandRunner runner;
  return runner;
}

std::string CommandRefusedText() {
  return Translate("Another operation is running: wait until it ends, or abort it.");
}

bool RefuseWhileCommandRuns() {
  if (!CommandRunner().Running()) return false;
  ShowMessage(CommandRefusedText(), {}, MsgIcon::Warning);
  return true;
}

TCommandRun::TCommandRun(TShellState* shell) {
  TCommandRunner& runner = CommandRunner();
  if (runner.Running()) {
    if (shell) shell->SetStatusText(CommandRefusedText());
    return;
  }
  started_ = true;
  runner.running_ = true;
  ++runner.number_;
  if (runner.Hold) runner.Hold(true);
}

TCommandRun::~TCommandRun() {
  if (!started_) return;
  TCommandRunner& runner = CommandRunner();
  runner.running_ = false;
  if (runner.Hold) runner.Hold(false);
}
