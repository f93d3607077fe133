// Saves a plant tree of 5,000 nodes into Dispositivi, reloads it and computes
// its call addresses, through the real host (TMainInterfaceImpl on a database
// made from ZeroDB.tar beside the program) with one plug-in made in code for
// every device type. Prints the time of each step (best of 3) and the peak
// memory. Target: each step under one second.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvida/plant/AddressAllocation.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/plant/TreePersistence.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/TextFunctions.h"
#include "platform/data/DataSet.h"
#include "plugin-interface/DeviceInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

using Clock = std::chrono::steady_clock;

// The counts add up to the target: each block is 1 Garvo, 100 users, 10 panels and 2 relays, 113
// nodes; 44 blocks make 4,972, and the root, the MAIN node and its 26 panels bring that to 5,000.
constexpr int kPlantCode = 1;
constexpr int kBlocks = 44;
constexpr int kUsersPerBlock = 100;
constexpr int kPanelsPerBlock = 10;
constexpr int kRelaysPerBlock = 2;
constexpr int kLoosePanels = 26;  // under a MAIN node after the blocks: 5,000 nodes in all

// Every type's plug-in: the devices' call addresses by physical identifier,
// moved when the host renumbers them.
class TBenchDevices : public TDeviceInterface {
 public:
  struct TDevice {
    int Required = 0;
    int First = 0;
  };
  // Keyed by identifier and not by node pointer, so the entries outlive the nodes that are freed
  // and read back between the save and the address computation.
  std::map<std::string, TDevice> Devices;
  // Counts the renumbering events received, whether or not the address differs; RunOnce compares
  // it between two passes.
  int Renumbered = 0;

  // A null node or one without a record gives a shared empty string; otherwise the reference
  // points into the node's record and holds only as long as that record does.
  static const std::string& IdOf(TTreeNode* node) {
    static const std::string none;
    auto* record = node ? static_cast<TTreeNodeDeviceData*>(node->Data()) : nullptr;
    return record ? record->PhysicalId : none;
  }
  int HandleEvent(TTreeNode* node, TTreeNode* source, std::uint8_t code, void* record) override {
    if (code != evRenumberingSetNewAddressVyr || !node) return 0;
    Devices[IdOf(node)].First = static_cast<TRenumberingSetNewAddressRecord*>(record)->NewFirstAddress;
    ++Renumbered;
    return 0;
  }
  // An unknown identifier or name answers empty, and so do the own addresses of a device that
  // requires none. One with First 5 and Required 2 answers the pair (5, 2).
  std::string GetData(TTreeNode* node, const std::string& name) override {
    auto found = Devices.find(IdOf(node));
    if (found == Devices.end()) return {};
    if (name == kMetaRequiredAddresses) return std::to_string(found->second.Required);
    if (name == kMetaOwnAddresses)
      return found->second.Required > 0 ? MakePair(found->second.First, found->second.Required) : "";
    return {};
  }
  bool SetData(TTreeNode* node, const std::string& name, const std::string& value) override { return false; }
};

// Members are destroyed in reverse order, so the host goes first, before the registry, the shell
// and the database module it was built on.
struct TBenchPlant {
  ScriptedPrompter prompter;
  std::filesystem::path folder;
  std::unique_ptr<TDatMdlMain> module;
  TPlainShellState shell;
  TBenchDevices devices;  // outlives the registry, which clears its Main when it unloads
  TDeviceRegistry registry;
  std::unique_ptr<TMainInterfaceImpl> host;
  int sequence = 0;

  // The device types must be registered before the first call, because the image index comes from
  // the registry. A null parent makes the root.
  TTreeNode* Add(TTreeNode* parent, const std::string& programId, int required) {
    TTreeNode* node = host->AddNode(parent);
    // The sequence is raised only further down, hence the + 1: the first node reads "PLANT 1" and
    // gets its identifier from the same 1.
    node->SetText(programId + " " + std::to_string(sequence + 1));
    auto* record = new TTreeNodeDeviceData;
    record->ProgramId = programId;
    record->PhysicalId = FormatVirtualId(kPlantCode, ++sequence);
    record->State = "V";
    node->SetData(record);
    node->SetImageIndex(registry.IndexOf(programId) + 1);
    // First starts at 0 and changes only when the host sends a new address.
    devices.Devices[record->PhysicalId] = {required, 0};
    return node;
  }
};

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The order matters: the archive is unpacked before the database opens on its folder, and the
// types are registered before nodes are added.
bool MakePlant(TBenchPlant& plant, const std::filesystem::path& folder) {
  plant.prompter.SetDefaultAnswer(mrOk);
  plant.folder = folder;
  std::string error;
  if (!ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", (folder / "Data").string(), &error)) {
    std::fprintf(stderr, "cannot make the database: %s\n", error.c_str());
    return false;
  }
  plant.module = std::make_unique<TDatMdlMain>();
  plant.module->DB.SetFolder((folder / "Data").string());
  plant.module->DB.Open();
  const std::pair<const char*, int> types[] = {{"PLANT", 100}, {"MAIN", 100},  {"Garvo", 100},
                                               {"USER", 90},   {"Velmar", 10}, {"Farsel", 50}};
  for (const auto& [programId, order] : types) {
    TDeviceInfo info;
    info.Description = programId;
    info.RecomputeOrder = order;
    info.Interface = &plant.devices;
    plant.registry.AddDeviceType(programId, info);
  }
  plant.shell.Code = kPlantCode;
  plant.shell.Name = "Bench";
  plant.host = std::make_unique<TMainInterfaceImpl>(plant.shell, plant.registry, plant.module->DB);

  TTreeNode* root = plant.Add(nullptr, "PLANT", 0);
  for (int b = 0; b < kBlocks; ++b) {
    TTreeNode* block = plant.Add(root, "Garvo", 0);
    // The comparison adds 1 for every fourth user, so 25 of the 100 require two addresses and 75
    // one: 125 a block, next to 20 for its panels.
    for (int i = 0; i < kUsersPerBlock; ++i) plant.Add(block, "USER", 1 + (i % 4 == 0));
    for (int i = 0; i < kPanelsPerBlock; ++i) plant.Add(block, "Velmar", 2);
    // The relays hang from the root, not from the block, so they stand between one block and the
    // next among its children.
    for (int i = 0; i < kRelaysPerBlock; ++i) plant.Add(root, "Farsel", 1);
  }
  TTreeNode* loose = plant.Add(root, "MAIN", 0);
  for (int i = 0; i < kLoosePanels; ++i) plant.Add(loose, "Velmar", 1);
  return true;
}

struct TFigures {
  // The huge starting values let the first measured time win the std::min.
  double save = 1e9, resave = 1e9, load = 1e9, compute = 1e9, recompute = 1e9;
  int nodes = 0, renumbered = 0;
};

bool RunOnce(const std::filesystem::path& folder, TFigures& best) {
  TBenchPlant plant;
  if (!MakePlant(plant, folder)) return false;
  TTreeNodes& tree = plant.shell.Tree;
  TTable table("Dispositivi.DB", kPlantDatabaseName);

  Clock::time_point start = Clock::now();
  SavePlantTree(kPlantCode, table, tree);
  best.save = std::min(best.save, Milliseconds(start));
  start = Clock::now();
  SavePlantTree(kPlantCode, table, tree);  // replaces the rows just written
  best.resave = std::min(best.resave, Milliseconds(start));

  const int nodes = tree.Count();
  // Done before the clock starts, so freeing the old records isn't counted in the reload. One call
  // on the first node is enough here, as the plant has a single top-level node.
  FreeNodeData(tree.GetFirstNode());
  start = Clock::now();
  const bool whole = LoadTree(kPlantCode, table, tree);
  best.load = std::min(best.load, Milliseconds(start));
  if (!whole || tree.Count() != nodes) {
    std::fprintf(stderr, "the reloaded tree differs: %d nodes of %d\n", tree.Count(), nodes);
    return false;
  }
  // Sets the image indexes again by the same rule as Add, outside the timed steps; it relies on
  // every reloaded node carrying a record.
  for (TTreeNode* node : tree)
    node->SetImageIndex(plant.registry.IndexOf(static_cast<TTreeNodeDeviceData*>(node->Data())->ProgramId) +
                        1);

  start = Clock::now();
  const bool computed = plant.host->ComputeAddesses(true);
  best.compute = std::min(best.compute, Milliseconds(start));
  // Taken between the passes: the second must send no renumbering event, so the counter has to
  // stay at this value. A message box shown along the way also fails the round.
  const int renumbered = plant.devices.Renumbered;
  start = Clock::now();
  const bool recomputed = plant.host->ComputeAddesses(true);
  best.recompute = std::min(best.recompute, Milliseconds(start));
  if (!computed || !recomputed || plant.devices.Renumbered != renumbered || !plant.prompter.Boxes().empty()) {
    std::fprintf(stderr, "the address computation failed or was not stable\n");
    return false;
  }
  best.nodes = nodes;
  best.renumbered = renumbered;
  return true;
}

}  // namespace

int main() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     (std::string("corvida-bench-plant-") + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  setenv("CORVIDA_CONFIG_DIR", root.c_str(), 1);  // default settings, none of the user's
  TFigures best;
  bool ok = true;
  // Each round unpacks a database into its own subfolder, so its first save always meets an empty
  // plant; a failed round stops the loop.
  for (int round = 0; ok && round < 3; ++round) ok = RunOnce(root / ("round-" + std::to_string(round)), best);
  std::filesystem::remove_all(root);
  if (!ok) return 1;

  rusage usage{};
  // The peak covers the whole process, all three rounds included, not one plant.
  getrusage(RUSAGE_SELF, &usage);
  // The target is only printed: a slower step still exits with 0. Each time is the best on its
  // own, so the figures may come from different rounds.
  std::printf("plant tree of %d nodes through the host (best of 3; target: each under 1000 ms)\n",
              best.nodes);
  std::printf("save into an empty plant:        %8.1f ms\n", best.save);
  std::printf("save over the stored tree:       %8.1f ms\n", best.resave);
  std::printf("reload:                          %8.1f ms\n", best.load);
  std::printf("compute addresses (%4d moved):  %8.1f ms\n", best.renumbered, best.compute);
  std::printf("compute addresses (unchanged):   %8.1f ms\n", best.recompute);
  // Linux gives ru_maxrss in kilobytes, hence the division by 1024.
  std::printf("peak memory:                     %8.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
