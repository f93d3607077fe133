// The runner of commands; see CommandRunner.h.
#include "corvida/plant/CommandRunner.h"

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/ShellState.h"
#include "platform/MessageBox.h"
#include "platform/Translation.h"
#include "platform/data/Database.h"

TCommandRunner& CommandRunner() {
  static TCommandRunner runner;
  return runner;
}

std::string CommandRefusedText() {
  return Translate("Another operation is running: wait until it ends, or abort it.");
}

std::string SendingRefusalText() {
  const TDatabase* database = Session().FindDatabase(kPlantDatabaseName);
  if (database == nullptr || !database->Connected() || !database->ReadOnly()) return {};
  return Translate("Nothing is sent to the devices or the gateways: what they took could not be stored.") +
         "\n" + ReadOnlyDatabaseText(*database);
}

bool ExchangePermitted() { return CommandRunner().Running() && SendingRefusalText().empty(); }

bool RefuseWhileCommandRuns() {
  if (!CommandRunner().Running()) return false;
  ShowMessage(CommandRefusedText(), {}, MsgIcon::Warning);
  return true;
}

TCommandRun::TCommandRun(TShellState* shell, TCommandKind kind) {
  TCommandRunner& runner = CommandRunner();
  if (runner.Running()) {
    if (shell) shell->SetStatusText(CommandRefusedText());
    return;
  }
  if (kind == TCommandKind::Sends) {
    if (const std::string refusal = SendingRefusalText(); !refusal.empty()) {
      if (shell) shell->SetStatusText(refusal.substr(0, refusal.find('\n')));
      ShowMessage(refusal, {}, MsgIcon::Warning);
      return;
    }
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
