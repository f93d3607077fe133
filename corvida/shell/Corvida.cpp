// The program's entry point: the wxWidgets application that runs start-up,
// the message loop and the orderly end.
#include <wx/app.h>

#include <memory>

#include "corvida/bus/SessionTrace.h"
#include "corvida/bus/ui/DlgSerialSetup.h"
#include "corvida/bus/ui/DlgTapiDialog.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/StartUp.h"
#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "platform/wx/WxGuiThread.h"
#include "platform/wx/WxMessageBox.h"

class TCorvidaApp : public wxApp {
 public:
  bool OnInit() override {
    SetCommandLine(argc, argv_);
    InstallSessionTrace();
    gui_ = std::make_unique<WxGuiThread>();
    SetGuiThreadServices(gui_.get());
    SetPrompter(&prompter_);
    InstallSerialSetupDialog();
    InstallTapiDialogs();
    program_ = std::make_unique<TProgram>(ProgramStartUpHooks());
    if (!program_->Start()) return false;
    // Starting the loop shows the main window; its first showing finishes
    // the opening (or closes it when the login was refused).
    program_->MainWindow()->Show();
    return true;
  }

  int OnExit() override {
    if (program_) program_->Finish();
    program_.reset();
    SetPrompter(nullptr);
    SetGuiThreadServices(nullptr);
    gui_.reset();
    return wxApp::OnExit();
  }

  // The arguments as the command-line readers take them.
  char** argv_ = nullptr;

 private:
  std::unique_ptr<WxGuiThread> gui_;
  std::unique_ptr<TProgram> program_;
  WxPrompter prompter_;
};

wxIMPLEMENT_APP_NO_MAIN(TCorvidaApp);

int main(int argc, char** argv) {
  wxApp::SetInstance(new TCorvidaApp);
  static_cast<TCorvidaApp*>(wxApp::GetInstance())->argv_ = argv;
  wxEntryStart(argc, argv);
  if (wxTheApp->CallOnInit()) wxTheApp->OnRun();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
