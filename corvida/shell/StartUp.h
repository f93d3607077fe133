// The program's life from start-up to shut-down: translation set-up, the
// start and login dialogs, opening the plant database (offering an empty
// database from "ZeroDB.tar" on a fresh machine), the long-lived objects and
// the device registry, and the orderly end. Dialogs are reached through
// TStartUpHooks so that tests answer them without windows. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/Translation.h"

class TDatMdlMain;
class TDeviceRegistry;
class TFrmMain;
class TMainInterfaceImpl;
class TMainState;
class TRegistryProgress;

// The classes and class properties that translation leaves alone.
std::span<const TranslationExclusion> StartUpExclusions();

// The dialogs start-up and the database opening call. An empty function
// stands for a dialog that is not there: it is skipped as stated per member.
struct TStartUpHooks {
  // Fixes the plant kind (start dialog). Empty: the kind comes from the
  // command-line option "plant" (LoginMode.h), and "Vyr" when it asks.
  std::function<void(TMainState& state)> ChoosePlantKind;
  // The login-mode dialog: true when it closed with OK. Empty: accepted in
  // the login mode already set.
  std::function<bool()> SelectLoginMode;
  // The database folder chooser, modal, in create mode or select mode:
  // true with the chosen folder in `folder` when it closed with OK. Empty:
  // the user gave no folder.
  std::function<bool(TMainState& state, std::string& folder, bool create)> ChooseDatabaseFolder;
  // The communication-parameters dialog, modal. Empty: nothing is shown.
  std::function<void()> CommunicationParameters;
  // Shows the start dialog's load panel and its status text; may be empty.
  std::function<void(const std::string& text)> ShowLoadStatus;
  // Where the device registry shows its loading (the start dialog's gauge
  // and status text); may be empty or answer null.
  std::function<TRegistryProgress*()> LoadProgress;
  // Releases the start dialog at the end of start-up; may be empty.
  std::function<void()> EndStartUp;
};

// The hooks of the real program: the dialogs of this folder that exist.
TStartUpHooks ProgramStartUpHooks();

// The archive of an empty database beside the program.
std::string ZeroDatabaseArchive();

// When the setting "DirectoryDB" is empty and `folder` holds no database
// file, offers (Yes/No box) to create an empty database there from
// ZeroDatabaseArchive(); on Yes extracts it and writes "DirectoryDB" =
// `folder`. True when a database was created; a failed extraction is shown
// in a box and gives false.
bool OfferEmptyDatabase(const std::string& folder);

// Appends the plant row of code 0, the physical plant, to Impianti (opened
// and closed again when it was closed).
void InsertPhysicalPlant(TDatMdlMain& data);

// Opens the plant database for the main window: finds the folder (setting
// "DirectoryDB", the chooser when it is not a complete database), checks the
// communication settings, reads the device-order settings into `state`,
// connects `data` to the folder and makes the physical plant (added when
// missing) the current plant. True when the database is open and a current
// plant is set; false when the user gave no folder (after the messages).
bool OpenPlantDatabase(TDatMdlMain& data, TMainState& state, const TStartUpHooks& hooks);

// The running program: the objects that live from start-up to the end.
class TProgram {
 public:
  explicit TProgram(TStartUpHooks hooks);
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // Start-up up to the message loop, with wxWidgets running: translation,
  // the main window (hidden), plant kind, data module, login, database
  // opening, packing and the device registry. False when a step failed with
  // an exception (shown in a box); nothing after that step ran.
  bool Start();
  // The end after the message loop: frees the registry when it was loaded
  // and writes the profiler's report.
  void Finish();

  TFrmMain* MainWindow() const { return main_; }
  TDatMdlMain* DataModule() const { return data_.get(); }
  TMainState& State() const { return *state_; }
  bool LoginAccepted() const { return loginAccepted_; }
  bool PluginsLoaded() const { return pluginsLoaded_; }

 private:
  TStartUpHooks hooks_;
  std::unique_ptr<TMainState> state_;
  std::unique_ptr<TDatMdlMain> data_;
  std::unique_ptr<TDeviceRegistry> registry_;
  std::unique_ptr<TMainInterfaceImpl> service_;
  TFrmMain* main_ = nullptr;  // owned by wxWidgets
  bool loginAccepted_ = false;
  bool pluginsLoaded_ = false;
};
