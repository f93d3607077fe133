// The host test harness: a temporary plant database from ZeroDB.tar with the
// real registry and host over it.
#include "tests/support/host/HostHarness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "corvida/plant/DatabaseFolder.h"
#include "platform/ProgramPaths.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"

namespace fs = std::filesystem;

// Builds a temporary plant database, registers the device types under test in it and loads the
// registry over it, so that a test can drive plug-ins through the host. Build works in a fixed
// order: folder and archive, data module, the test's SQL, type rows, plant row, icons, shell
// state, host, and last the registry. The queries made here find the database through
// kPlantDatabaseName, so they need the data module open first. Drop then plays an insertion into
// the shell's tree, and the destructor takes everything down.
const char* const kTestDeviceTableSql =
    "CREATE TABLE TestDevice (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgSubnet INTEGER, CfgNode INTEGER, "
    "CfgAddr INTEGER, CfgValue TEXT(20), CfgName TEXT(20), CfgSoftware TEXT(20));"
    "CREATE INDEX TestDevice_Device ON TestDevice (ImpCodice, DspNeuronId);";

THarnessDeviceType TestDeviceType() {
  THarnessDeviceType type;
  type.ProgramId = "TestDev";
  type.Description = "Test device";
  type.DataTable = "TestDevice.db";
  type.RecomputeOrder = 10;
  type.LoadOrder = 1100;
  type.Object = "libDllTestDevice.so";
  type.Icon = "TestDev.svg";
  return type;
}

// The recompute and load orders stay at the struct's defaults, 100 and 1000, so types made here
// tie on both; a test that depends on either order sets it on the result.
THarnessDeviceType PluginType(const std::string& classId, const std::string& object,
                              const std::string& table) {
  THarnessDeviceType type;
  type.ProgramId = classId;
  type.Description = classId;
  type.DataTable = table;
  type.Object = object;
  type.Icon = classId + ".svg";
  return type;
}

namespace {

constexpr char kIconText[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\"><rect width=\"32\" "
    "height=\"32\"/></svg>\n";

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

// The process id and a counter make the name: in process 4711 the first harness gets host-4711-1
// and the next host-4711-2. Process ids come round again, so a folder left under the same name is
// removed first. An empty CORVIDA_CONFIG_DIR counts as unset.
std::string NewFolder() {
  static std::atomic<int> counter{0};
  const char* root = std::getenv("CORVIDA_CONFIG_DIR");
  fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path();
  fs::path folder = base / ("host-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

// Binds by position, not by name, and every value as text. The loop ends at the shorter of the two
// lists: surplus values are ignored, and placeholders beyond the last value are left unset.
void BindInOrder(TQuery& query, const std::vector<std::string>& params) {
  for (int index = 0; index < query.Params().Count() && index < static_cast<int>(params.size()); ++index)
    query.Params()[index].SetAsString(params[static_cast<size_t>(index)]);
}

}  // namespace

// The default answer is set before Build because loading the registry can already raise message
// boxes. An exception becomes a test failure instead of leaving the constructor, so the object
// exists with Ready() false and its destructor still clears away whatever part was built.
THostHarness::THostHarness(THostHarnessOptions options) {
  prompter_.SetDefaultAnswer(mrOk);
  try {
    ready_ = Build(options);
  } catch (const std::exception& error) {
    ADD_FAILURE() << "host harness: " << error.what();
  }
}

THostHarness::~THostHarness() {
  registry_.Unload();
  // The node data is freed here by the harness, and each pointer is set to null so that no node
  // holds a dangling one when the tree is cleared.
  for (TTreeNode* node : shell_.Tree) {
    delete static_cast<TTreeNodeDeviceData*>(node->Data());
    node->SetData(nullptr);
  }
  shell_.Tree.Clear();
  // The global is put back only while it still points to this host; Build may have stopped before
  // setting it, or something else may have replaced it since.
  if (host_ && HostInterface == host_.get()) HostInterface = previousHost_;
  // The host was built over the module's database, so it has to go before the module.
  host_.reset();
  module_.reset();
  // With an error code, a folder that cannot be removed does not raise a filesystem exception out
  // of the destructor.
  std::error_code error;
  if (!folder_.empty()) fs::remove_all(folder_, error);
}

bool THostHarness::Build(const THostHarnessOptions& options) {
  folder_ = NewFolder();
  const std::string archive = ProgramFolder() + "/ZeroDB.tar";
  std::string error;
  // Leaving here keeps module_ and host_ null, so a test must check Ready() before it calls an
  // accessor that dereferences them.
  if (!ExtractDatabaseArchive(archive, DataFolder(), &error)) {
    ADD_FAILURE() << "host harness: cannot make the database from " << archive << ": " << error;
    return false;
  }

  module_ = std::make_unique<TDatMdlMain>();
  module_->DB.SetFolder(DataFolder());
  module_->DB.Open();
  // Runs before RegisterTypes, so rows that this SQL adds to TipiDispositivo are deleted again
  // unless KeepDeliveredTypes is set.
  for (const std::string& sql : options.Sql) module_->DB.ExecuteDirect(sql);
  RegisterTypes(options);
  {
    TQuery plant("INSERT INTO Impianti (ImpCodice, ImpDescrizione, ImpStato) VALUES (:code, :name, 'I')",
                 kPlantDatabaseName);
    plant.ParamByName("code").SetAsInteger(options.PlantCode);
    plant.ParamByName("name").SetAsString(options.PlantName);
    plant.ExecSQL();
  }
  WriteIcons(options);

  shell_.Code = options.PlantCode;
  shell_.Name = options.PlantName;
  shell_.Kind = options.PlantKind;
  shell_.Folder = DataFolder();
  shell_.Login = options.LoginMode;

  host_ = std::make_unique<TMainInterfaceImpl>(shell_, registry_, module_->DB);
  // The former global is kept for the destructor, and the new one is in place before the registry
  // loads the plug-ins.
  previousHost_ = HostInterface;
  HostInterface = host_.get();

  TRegistryLoadOptions load;
  load.PluginFolder = options.PluginFolder.empty() ? ProgramFolder() : options.PluginFolder;
  load.IconFolder = IconFolder();
  load.PlantKind = options.PlantKind;
  load.Main = host_.get();
  return registry_.Load(module_->DB, load);
}

void THostHarness::RegisterTypes(const THostHarnessOptions& options) {
  // The identifier rule of every delivered type (its model and identifier
  // kind) goes with the type a test registers under the same name.
  struct TIdentifierRule {
    std::string Model, Kind, Family;
  };
  std::map<std::string, TIdentifierRule> delivered;
  {
    TQuery rules("SELECT DspProgramId, TipDspModello, TipDspTipoId, TipDspFamiglia FROM TipiDispositivo",
                 kPlantDatabaseName);
    rules.Open();
    for (rules.First(); !rules.Eof(); rules.Next())
      delivered[rules.Fields(0).AsString()] = {rules.Fields(1).AsString(), rules.Fields(2).AsString(),
                                               rules.Fields(3).AsString()};
  }
  // The rules had to be read into memory first, since this statement deletes the rows that hold
  // them.
  if (!options.KeepDeliveredTypes) module_->DB.ExecuteDirect("DELETE FROM TipiDispositivo");
  for (const THarnessDeviceType& type : options.Types) {
    TQuery insert(
        "INSERT INTO TipiDispositivo (DspProgramId, TipDspDescrizione, TipDspDataTable, "
        "TipDspRecomputeOrder, TipDspLoadOrder, TipDspIcona, TipDspObject, TipDspModello, TipDspTipoId, "
        "TipDspFamiglia) VALUES (:id, :description, :table, :recompute, :load, :icon, :object, :model, "
        ":kind, "
        ":family)",
        kPlantDatabaseName);
    // A type name that the delivered table does not hold gets an empty model, kind and family.
    const TIdentifierRule rule =
        delivered.count(type.ProgramId) ? delivered[type.ProgramId] : TIdentifierRule{};
    insert.ParamByName("model").SetAsString(rule.Model);
    insert.ParamByName("kind").SetAsString(rule.Kind);
    insert.ParamByName("family").SetAsString(rule.Family);
    insert.ParamByName("id").SetAsString(type.ProgramId);
    insert.ParamByName("description").SetAsString(type.Description);
    insert.ParamByName("table").SetAsString(type.DataTable);
    insert.ParamByName("recompute").SetAsInteger(type.RecomputeOrder);
    insert.ParamByName("load").SetAsInteger(type.LoadOrder);
    insert.ParamByName("icon").SetAsString(type.Icon);
    insert.ParamByName("object").SetAsString(type.Object);
    insert.ExecSQL();
  }
}

// Needs the rows written by RegisterTypes, because the icon names are read back from the database.
void THostHarness::WriteIcons(const THostHarnessOptions& options) {
  fs::create_directories(IconFolder());
  WriteFile(IconFolder() + "/" + kNoIconFileName, kIconText);
  // Skipping goes by icon name, not by type: when two types share an icon and one has WriteIcon
  // false, the file is written for neither.
  std::set<std::string> skipped;
  for (const THarnessDeviceType& type : options.Types) {
    if (!type.WriteIcon) skipped.insert(type.Icon);
  }
  // Every icon that TipiDispositivo and Stati name, except those a test left out.
  TQuery icons("SELECT TipDspIcona FROM TipiDispositivo UNION SELECT StsIcona FROM Stati",
               kPlantDatabaseName);
  icons.Open();
  for (icons.First(); !icons.Eof(); icons.Next()) {
    const std::string name = icons.Fields(0).AsString();
    // The names come from table rows and become part of a path, so only those that pass as plain
    // file names are joined to the icon folder.
    if (name.empty() || skipped.count(name) || !IsPlainFileName(name)) continue;
    WriteFile(IconFolder() + "/" + name, kIconText);
  }
}

// Fills the shell's drag state, offers the drop to the plug-in, and sends the drop itself only
// when the first event answers non-zero. The drag state is reset on the way out, so a later drop
// does not start from this one's data.
TTreeNode* THostHarness::Drop(const std::string& programId, TTreeNode* parent, const std::string& description,
                              const std::string* physicalId) {
  TDeviceInfo* info = registry_.Find(programId);
  if (!info || !info->Interface) return nullptr;
  // Takes the identifier from the registry's own entry, not from the caller's argument.
  const std::string classId = registry_.ProgramId(registry_.IndexOf(programId));
  TDragAndDropState& drag = shell_.DragAndDrop;
  drag = TDragAndDropState{};
  drag.Kind = ddkInsert;
  drag.Target = parent;
  drag.ProgramId = classId;
  drag.Description = description;
  drag.PhysicalId = physicalId ? *physicalId : std::string();
  drag.Interface = info->Interface;

  TAcceptDropRecord accept{&classId, parent};
  TTreeNode* added = nullptr;
  if (info->Interface->HandleEvent(nullptr, nullptr, evAcceptDrop, &accept) != 0) {
    // Without this, a plug-in that accepts the drop but adds nothing would make Drop return the
    // node of an earlier insertion.
    host_->Queries().ClearLastAddedNode();
    // A local copy, so that a plug-in writing through the record's pointer cannot change the
    // caller's string. The record carries null for a virtual device, while the drag state carries
    // an empty string.
    std::string id = physicalId ? *physicalId : std::string();
    TDragDropRecord drop{&classId, &description, physicalId ? &id : nullptr, parent};
    info->Interface->HandleEvent(nullptr, nullptr, evDragDrop, &drop);
    added = host_->Queries().LastAddedNode();
  }
  drag = TDragAndDropState{};
  return added;
}

// An empty result can mean no row or an empty value; a test that must tell them apart can select
// COUNT(*) instead.
std::string THostHarness::Scalar(const std::string& sql, const std::vector<std::string>& params) {
  TQuery query(sql, kPlantDatabaseName);
  BindInOrder(query, params);
  query.Open();
  return query.Eof() ? std::string() : query.Fields(0).AsString();
}

void THostHarness::Execute(const std::string& sql, const std::vector<std::string>& params) {
  TQuery query(sql, kPlantDatabaseName);
  BindInOrder(query, params);
  query.ExecSQL();
}
