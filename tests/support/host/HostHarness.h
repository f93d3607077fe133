// The host test harness: runs the real plant host on a temporary plant
// database, so that a plug-in library is tested exactly as the program loads
// it. The harness makes a database folder from the delivered ZeroDB.tar,
// puts the device types under test into TipiDispositivo (with their data
// tables, and, for a type the delivered table holds, its identifier rule:
// model and identifier kind, so that "A" types take 8-character identifiers
// and "P" types 12 in every test), writes an icon folder, opens the main data module on it, and
// loads the real device registry (dlopen of each library from the program's
// folder) with the real TMainInterface as every plug-in's Main. Message boxes
// go to a ScriptedPrompter that answers Ok unless a test queues otherwise.
//
// One harness at a time per process (the main data module's database name is
// process-wide). Everything is released, the libraries unloaded and the
// folder removed, when the harness is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "platform/MessageBox.h"
#include "plugin-interface/MainInterface.h"

class TTreeNode;

// One TipiDispositivo row to register.
struct THarnessDeviceType {
  std::string ProgramId;
  std::string Description;
  std::string DataTable;  // "" for a type without data table
  int RecomputeOrder = 100;
  int LoadOrder = 1000;
  // The plug-in's plain file name in the plug-in folder ("lib<Library>.so").
  std::string Object;
  // The icon's file name; the harness writes the file unless `WriteIcon` is false.
  std::string Icon;
  bool WriteIcon = true;
};

// The test plug-in's type: "TestDev" in libDllTestDevice.so, data table TestDevice.
THarnessDeviceType TestDeviceType();
// The type `classId` served by the plug-in file `object`, described by its
// class identifier, with the icon "<classId>.svg" and the data table `table`.
THarnessDeviceType PluginType(const std::string& classId, const std::string& object,
                              const std::string& table = "");
// The data table of the test plug-in, as SQL for the harness's `Sql`.
extern const char* const kTestDeviceTableSql;

struct THostHarnessOptions {
  // The types, in registry order.
  std::vector<THarnessDeviceType> Types = {TestDeviceType()};
  // True: the delivered TipiDispositivo rows stay before `Types` (their
  // plug-ins are mostly absent, each giving its "Missing file" box).
  bool KeepDeliveredTypes = false;
  // SQL of the test run on the new database before the registry loads
  // (the data tables of the libraries under test).
  std::vector<std::string> Sql = {kTestDeviceTableSql};
  // The folder of the libraries; the program's folder (the build's bin) when empty.
  std::string PluginFolder;
  std::string PlantKind = "Vyr";
  int PlantCode = 1;
  std::string PlantName = "Test plant";
  std::uint8_t LoginMode = lmDesign;
};

class THostHarness {
 public:
  // Builds everything; a failure to make the database folder or to load the
  // registry fails the calling test (ADD_FAILURE) and leaves Ready() false.
  explicit THostHarness(THostHarnessOptions options = {});
  ~THostHarness();
  THostHarness(const THostHarness&) = delete;
  THostHarness& operator=(const THostHarness&) = delete;

  bool Ready() const { return ready_; }

  // The real host object, also reachable as TMainInterface (what plug-ins see).
  TMainInterfaceImpl& Host() { return *host_; }
  TMainInterface& Main() { return *host_; }
  TDeviceRegistry& Registry() { return registry_; }
  // The shell's state in memory: current plant, login mode, the plant tree.
  TPlainShellState& Shell() { return shell_; }
  TTreeNodes& Tree() { return shell_.Tree; }
  TDatMdlMain& DataModule() { return *module_; }
  TDatabase& Database() { return module_->DB; }
  ScriptedPrompter& Prompter() { return prompter_; }
  // The temporary folder, and the database and icon folders inside it.
  const std::string& Folder() const { return folder_; }
  std::string DataFolder() const { return folder_ + "/Data"; }
  std::string IconFolder() const { return folder_ + "/icons"; }

  // Inserts a device of `programId` under `parent` (top level when null) as
  // the plant editor does: asks the type's plug-in evAcceptDrop, and when it
  // accepts sends evDragDrop with the description and the physical
  // identifier (null: a virtual one). Returns the node the plug-in added
  // through AddNode; null when the type is unknown, has no plug-in, refuses
  // the drop or added no node.
  TTreeNode* Drop(const std::string& programId, TTreeNode* parent, const std::string& description,
                  const std::string* physicalId = nullptr);

  // The first column of the first row of a query of the test's own (values
  // bound from `params`, ":name" placeholders in order); "" when no row.
  std::string Scalar(const std::string& sql, const std::vector<std::string>& params = {});
  // Runs a statement of the test's own that returns no rows, values bound
  // the same way.
  void Execute(const std::string& sql, const std::vector<std::string>& params = {});

 private:
  bool Build(const THostHarnessOptions& options);
  void WriteIcons(const THostHarnessOptions& options);
  void RegisterTypes(const THostHarnessOptions& options);

  ScriptedPrompter prompter_;
  std::string folder_;
  std::unique_ptr<TDatMdlMain> module_;
  TPlainShellState shell_;
  TDeviceRegistry registry_;
  std::unique_ptr<TMainInterfaceImpl> host_;
  TMainInterfaceImpl* previousHost_ = nullptr;
  bool ready_ = false;
};
