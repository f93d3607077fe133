// Start-up and shut-down of the program, and the database opening.
#include "corvida/shell/StartUp.h"

#include <wx/app.h>

#include <exception>
#include <filesystem>
#include <memory>

#include "corvida/bus/ui/DlgImpostaINI.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/shell/DatabaseFolderChooser.h"
#include "corvida/shell/DlgDatabaseFolder.h"
#include "corvida/shell/DlgPasswordIngresso.h"
#include "corvida/shell/DlgStart.h"
#include "corvida/shell/FrmMain.h"
#include "corvida/shell/LoginMode.h"
#include "corvida/shell/MainWindowLogic.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/ui/ConnectionCommands.h"
#include "corvida/sync/ui/DlgDisplayNodeInfo.h"
#include "corvida/sync/ui/DlgMonitor.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Profiler.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"
#include "platform/Translation.h"
#include "platform/data/FolderLock.h"
#include "platform/wx/WxMessageBox.h"

namespace {

// Carries the program from translation set-up to a loaded device registry and takes it down again.
// TProgram::Start builds the state, the data module and the main window, then asks for the plant
// kind and the login through the hooks, and goes on to the database, the host service, the
// connection form and the plug-ins only when the login and the opening succeed. OpenPlantDatabase
// settles on a folder, connects the data module to it and makes plant 0 current. Finish and the
// destructor undo the work with the windows first and the plug-ins after them.
const TranslationExclusion kExclusions[] = {
    {"TQuickRep", ""},      {"TFont", ""},           {"TTable", ""},           {"TQuery", ""},
    {"TSession", ""},       {"TDatabase", ""},       {"TAction", "Category"},  {"TControl", "HelpKeyword"},
    {"TNotebook", "Pages"}, {"TControl", "ImeName"}, {"TDBLookupControl", ""}, {"TDBComboBox", ""},
    {"TDBCheckBox", ""},    {"TDBCtrlGrid", ""},     {"TDBEdit", ""},          {"TDBGrid", ""},
    {"TDBMemo", ""},        {"TDBText", ""},         {"TDataModule", ""},
};

// `text` (a translated format with one "%s") with `value` put in.
std::string FillIn(std::string text, const std::string& value) {
  // Only the first "%s" is replaced, and the inserted value is not scanned again, so a folder name
  // containing a percent sign stays as it is. A text without the marker comes back unchanged.
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

std::span<const TranslationExclusion> StartUpExclusions() { return kExclusions; }

TStartUpHooks ProgramStartUpHooks() {
  // The start dialog lives from the plant-kind choice to the end of start-up.
  auto start = std::make_shared<TDlgStart*>(nullptr);
  // The hooks capture copies of the shared pointer, so they all see one cell: ChoosePlantKind
  // fills it, the load hooks read it and EndStartUp empties it. It also keeps the cell alive after
  // this function returns.
  TStartUpHooks hooks;
  hooks.ChoosePlantKind = [start](TMainState& state) {
    *start = new TDlgStart(nullptr, [&state](const std::string& kind) {
      // The kind goes both into the state object and to the free SetPlantKind function. The
      // callback holds `state` by reference, so the state must outlive the start dialog.
      state.SetPlantKind(kind);
      SetPlantKind(kind);
    });
    (*start)->ChoosePlantKind();
  };
  hooks.SelectLoginMode = [] {
    TDlgPasswordIngresso login(nullptr);
    return login.SelectLoginMode();
  };
  hooks.ShowLoadStatus = [start](const std::string& text) {
    // Without a start dialog there is nowhere to show the text, so the call does nothing.
    if (*start == nullptr) return;
    (*start)->ShowLoadPanel();
    (*start)->SetStatusText(text);
  };
  hooks.LoadProgress = [start]() -> TRegistryProgress* { return *start; };
  hooks.EndStartUp = [start] {
    // Destroy leaves the deletion to wxWidgets, which a top-level window needs because events may
    // still be pending for it. Clearing the cell makes a second call harmless; Start can call this
    // hook again from its exception handler.
    if (*start != nullptr) (*start)->Destroy();
    *start = nullptr;
  };
  hooks.CommunicationParameters = [] {
    // Over the window in front once that window is on the screen, as a box
    // is, so that it stays above it. Saving ends the plant connection first
    // (and with it a modem call).
    wxWindow* front = FrontWindow();
    WaitUntilShownOnScreen(front, WxPrompter::kOwnerOnScreenLimit);
    RunCommunicationSettingsDialog(front, [] {
      if (FrmSincronizzazione != nullptr) FrmSincronizzazione->Disconnect();
    });
  };
  hooks.ChooseDatabaseFolder = [](TMainState& state, std::string& folder, bool create) {
    // The cast gives null when the top window is another class; the chooser then has no parent and
    // both actions below do nothing.
    auto* main = dynamic_cast<TFrmMain*>(wxTheApp->GetTopWindow());
    TDatabaseFolderActions actions = PlantDatabaseActions(
        state,
        [main] {
          if (main != nullptr) main->CloseChild();
        },
        [main] {
          if (main != nullptr) main->SpdBtnSettingClick();
        });
    TDlgScegliDB chooser(main, std::move(actions));
    // Create answers a message-box style result (mrOk), select the dialog's.
    const bool chosen = create ? chooser.CreateDatabase() == mrOk : chooser.ShowModal() == wxID_OK;
    // `folder` is written only after the chooser was accepted, so cancelling leaves the caller's
    // value alone.
    if (!chosen) return false;
    folder = chooser.ChosenFolder();
    return true;
  };
  return hooks;
}

std::string ZeroDatabaseArchive() { return ProgramFolder() + "/ZeroDB.tar"; }

bool OfferEmptyDatabase(const std::string& folder) {
  // Any configured folder ends the offer here, even one whose database is missing; that case is
  // left to the path check in OpenPlantDatabase.
  if (!ReadIniString("DirectoryDB").empty()) return false;
  // With an error code, exists reports a failed lookup as false instead of throwing.
  std::error_code ec;
  if (std::filesystem::exists(DatabaseFilePath(folder), ec)) return false;
  const std::string question =
      FillIn(TranslateFormat("There is no database in %s.\nCreate an empty database there?"), folder);
  if (ShowMessage(question, {}, MsgIcon::Question, MsgButtons::YesNo) != mrYes) return false;
  std::string error, leftToDo;
  if (!ExtractDatabaseArchive(ZeroDatabaseArchive(), folder, &error, nullptr, &leftToDo)) {
    ShowMessage(FillIn(TranslateFormat("The database could not be created: %s"), error), {}, MsgIcon::Error);
    return false;
  }
  if (!leftToDo.empty()) ShowMessage(DoneButText(leftToDo), {}, MsgIcon::Warning);
  // Written only after a successful extraction, so a refused or failed creation leaves the setting
  // empty and the offer can come again. Work left over in `leftToDo` brings a warning but still
  // counts as created.
  WriteIniString("DirectoryDB", folder);
  return true;
}

void InsertPhysicalPlant(TDatMdlMain& data) {
  TTable& plants = data.TblImpianti;
  // Remembers whether the caller had the table open, so that it is closed at the end only if it
  // was opened here.
  const bool wasOpen = plants.Active();
  if (!wasOpen) plants.Open();
  plants.Append();
  // Code 0 is the key OpenPlantDatabase searches for; another value would make it add a new row at
  // each opening.
  plants.FieldByName("ImpCodice").SetAsInteger(0);
  plants.FieldByName("ImpDescrizione").SetAsString(Translate("Physical plant"));
  plants.FieldByName("ImpMonitorFlag").SetAsBoolean(true);
  plants.FieldByName("ImpSubnet").SetAsInteger(254);
  plants.FieldByName("ImpNode").SetAsInteger(127);
  plants.FieldByName("ImpDomain").SetAsString("11");
  plants.FieldByName("ImpDomainLen").SetAsInteger(1);
  plants.FieldByName("ImpGroup").SetAsInteger(1);
  plants.FieldByName("ImpStato").SetAsString(std::string(1, data.DeterminaStatoArchivio("Impianti", 'I')));
  plants.Post();
  if (!wasOpen) plants.Close();
}

bool OpenPlantDatabase(TDatMdlMain& data, TMainState& state, const TStartUpHooks& hooks) {
  std::string folder = ConfiguredDatabaseFolder();
  // The answer is not needed: whether a database was created, already there or refused, CheckPath
  // judges the folder next.
  OfferEmptyDatabase(folder);
  std::string unsettled;
  if (!CheckPath(folder, nullptr, &unsettled)) {
    if (!unsettled.empty()) {
      // A change a stopped program left there that cannot be settled now:
      // the folder is not offered for anything else, but the installer may
      // go on with another database (the chooser refuses this one while it
      // stays unsettled).
      const std::string question = unsettled + "\n" + Translate("Choose another database folder?");
      // Without a chooser there is nothing to offer, so the question is skipped and the bare error
      // is shown. With one, a Yes falls through to the chooser call below, and anything else ends
      // the opening.
      if (!hooks.ChooseDatabaseFolder ||
          ShowMessage(question, {}, MsgIcon::Error, MsgButtons::YesNo) != mrYes) {
        if (!hooks.ChooseDatabaseFolder) ShowMessage(unsettled, {}, MsgIcon::Error);
        return false;
      }
    } else if (const TFolderLock holder(folder, false); holder.HeldByAnother()) {
      // A database another program is changing or packing is in use, not
      // missing or damaged: this program does not go near it.
      ShowMessage(DatabaseInUseText(folder, holder.HolderProcess(), holder.HolderHost()), {}, MsgIcon::Error);
      return false;
    } else {
      ShowMessage(Translate("The database path's must be initialized"));
    }
    // The chooser works on a copy that starts at the present folder, so `folder` changes only
    // after acceptance.
    std::string chosen = folder;
    if (!hooks.ChooseDatabaseFolder || !hooks.ChooseDatabaseFolder(state, chosen, false)) {
      ShowMessage(Translate("The program couldn't run without the database path."), {}, MsgIcon::Error);
      return false;
    }
    folder = chosen;
    // Saved before the connection is tried, so the choice is kept even when opening the database
    // then fails.
    WriteIniString("DirectoryDB", folder);
  }
  state.Folder = folder;

  const std::string interfaceKind = ReadIniString("Interface");
  const std::string channel = ReadIniString("DataChannelConfiguration");
  // One missing setting is enough to ask, but only once per state object: the flag is set before
  // the dialog, so leaving it with the settings still empty does not bring it back at the next
  // opening. With both empty the dialog comes without a message; with just one empty the message
  // comes first.
  if ((interfaceKind.empty() || channel.empty()) && !state.LineSettingsAsked) {
    state.LineSettingsAsked = true;
    // A fresh installation has set nothing yet: nothing is incorrect, the
    // communication settings simply come first.
    if (!interfaceKind.empty() || !channel.empty())
      ShowMessage(Translate("Some ini file parameters are incorrect"));
    if (hooks.CommunicationParameters) hooks.CommunicationParameters();
  }

  state.ReadDeviceOrderSettings();

  // Closing first lets this function also switch an already open connection to another folder.
  data.DB.Close();
  data.DB.SetFolder(folder);
  try {
    data.DB.Open();
    TellReadOnlyDatabase(data.DB);
  } catch (const EDatabaseError& error) {
    DebugOutput((std::string("Database connection: ") + error.what()).c_str());
    ShowMessage(Translate("The connection to database is impossible, check the database's path") + "\n" +
                    error.what(),
                {}, MsgIcon::Error);
    return false;
  }

  TTable& plants = data.TblImpianti;
  plants.Open();
  plants.First();
  // When plant 0 is missing it is inserted, and the table is closed and reopened before the second
  // search, which puts the cursor on the new row. The fields read below depend on that position.
  if (!plants.Locate("ImpCodice", {TValue(0LL)})) {
    InsertPhysicalPlant(data);
    plants.Close();
    plants.Open();
    plants.Locate("ImpCodice", {TValue(0LL)});
  }
  state.SetCurrentPlant(plants.FieldByName("ImpCodice").AsInteger(),
                        plants.FieldByName("ImpDescrizione").AsString());
  plants.Close();
  return true;
}

TProgram::TProgram(TStartUpHooks hooks) : hooks_(std::move(hooks)) {}

// Also covers a program that ends without Finish; after Finish the cleared flag prevents a second
// unload. The plug-ins are unloaded here in the body, while the service they were given still
// exists. The members then go in reverse order of declaration, so the service goes before the
// registry, data module and state it was built on.
TProgram::~TProgram() {
  DestroyMonitorWindow();
  StopConnectionForm();
  if (HostInterface == service_.get()) HostInterface = nullptr;
  if (registry_ && pluginsLoaded_) registry_->Unload();
}

// True means only that no exception occurred: a refused login or an unopened database also gives
// true, with no service and no plug-ins. Callers tell these cases apart through LoginAccepted and
// PluginsLoaded.
bool TProgram::Start() {
  try {
    // Translation comes first because the windows and messages made below need the chosen
    // language.
    InitTranslation(ReadIniString("Language"), StartUpExclusions());
    SetHelpFile({});
    ProfileObject().Reset();
    if (wxTheApp != nullptr) wxTheApp->SetAppDisplayName("Corvida/IP");

    state_ = std::make_unique<TMainState>();
    data_ = std::make_unique<TDatMdlMain>();
    main_ = new TFrmMain(*state_, *data_, hooks_);
    if (wxTheApp != nullptr) wxTheApp->SetTopWindow(main_);

    if (hooks_.ChoosePlantKind) {
      hooks_.ChoosePlantKind(*state_);
    } else {
      const TPlantKindChoice choice = PlantKindFromCommandLine();
      // With no dialog to ask, an undecided command line falls back to "Vyr".
      state_->SetPlantKind(choice == TPlantKindChoice::Ask ? std::string("Vyr") : PlantKindText(choice));
    }
    Gui().ProcessMessages();

    loginAccepted_ = hooks_.SelectLoginMode ? hooks_.SelectLoginMode() : true;
    main_->SetLoginAccepted(loginAccepted_);

    registry_ = std::make_unique<TDeviceRegistry>();
    // The order of the test matters: a refused login skips OpenDatabase altogether.
    if (loginAccepted_ && main_->OpenDatabase()) {
      if (hooks_.ShowLoadStatus) hooks_.ShowLoadStatus(Translate("Loading network interface ..."));
      Gui().ProcessMessages();
      // Packing comes before the service and the registry are given the database.
      PackDatabase(state_->Folder);
      service_ = std::make_unique<TMainInterfaceImpl>(*state_, *registry_, data_->DB);
      // Published before the plug-ins load, so that code reaching the host through this global
      // finds it from then on.
      HostInterface = service_.get();
      // The connection form lives between the host and the window; it gives
      // the host's bus engine back before the host goes.
      StartConnectionForm(*state_, *service_);
      if (FrmSincronizzazione) FrmSincronizzazione->SetWindow(main_);
      // The bus monitor, hidden until the main window's "&Diagnostic".
      CreateMonitorWindow(main_);
      // Both pointers are tested at each call, because the connection form can be stopped while
      // this function is still registered.
      SetNodeInformationDialog([this](wxWindow* parent) {
        if (service_ && FrmSincronizzazione) ShowNodeInformation(parent, *service_, *FrmSincronizzazione);
      });
      TRegistryLoadOptions options;
      options.PluginFolder = ProgramFolder();
      options.IconFolder = ProgramFolder() + "/icons";
      options.PlantKind = state_->PlantKind();
      options.Main = service_.get();
      options.Progress = hooks_.LoadProgress ? hooks_.LoadProgress() : nullptr;
      registry_->Load(data_->DB, options);
      // Set only after Load has returned, so an exception from it leaves the flag false and
      // neither Finish nor the destructor unloads.
      pluginsLoaded_ = true;
    }
    if (hooks_.EndStartUp) hooks_.EndStartUp();
    return true;
  } catch (const std::exception& error) {
    // The start dialog is released before the error box appears.
    if (hooks_.EndStartUp) hooks_.EndStartUp();
    ShowMessage(error.what(), {}, MsgIcon::Error);
    return false;
  }
}

void TProgram::Finish() {
  // The monitor and the connection form go before the plug-ins. The service itself stays until the
  // destructor, so it is still there during the unload.
  DestroyMonitorWindow();
  StopConnectionForm();
  if (pluginsLoaded_) {
    registry_->Unload();
    pluginsLoaded_ = false;
  }
  // The profile is a developer's report (it names the program's source
  // files): written only in a run with the switch "debug".
  if (DebugSwitchOn()) ProfileObject().Dump(ProfileReportPath().c_str(), 0);
}
