// The device-type registry on a database made from ZeroDB.tar: it loads the
// plug-ins that TipiDispositivo names from the plug-in folder with dlopen,
// refuses names with a path, reports each missing file or export with its
// message and keeps every type at its place, so that image index = registry
// index + 1.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/DeviceRegistry.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DeviceInterface.h"

namespace fs = std::filesystem;

namespace {

// One row of TipiDispositivo as a test states it. SetTypes derives the other columns from id:
// "TestDev" gives "TestDev device", "TestDev.db" and "TestDev.svg".
struct TypeRow {
  std::string id;
  std::string object;
  // With false the row still names its icon, but SetTypes does not write the file; this is how
  // Iconless gets its message.
  bool icon = true;
};

// Records what the start dialog would show.
class RecordingProgress : public TRegistryProgress {
 public:
  void SetMaximum(int maximum) override { Maximum = maximum; }
  void SetStatusText(const std::string& text) override { Texts.push_back(text); }
  void Step() override { ++Steps; }
  // Starts at -1 so that a SetMaximum call that never came differs from a maximum of 0.
  int Maximum = -1;
  int Steps = 0;
  std::vector<std::string> Texts;
};

// Gives each test a folder of its own with Data, plugins and icons, and options that point there.
// A test changes the rows, files or options first and then calls Load.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counts the tests of this process, so that they get registry-1, registry-2 and so on;
    // remove_all below clears what an earlier run left under the same number.
    static int counter = 0;
    const char* root = std::getenv("CORVIDA_CONFIG_DIR");
    folder =
        fs::path(root ? root : fs::temp_directory_path().c_str()) / ("registry-" + std::to_string(++counter));
    fs::remove_all(folder);
    fs::create_directories(folder / "plugins" / "sub");
    fs::create_directories(folder / "icons");
    std::string error;
    // A fatal failure here leaves module null; the test body is then skipped, but TearDown still
    // runs.
    ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", (folder / "Data").string(), &error))
        << error;
    module = std::make_unique<TDatMdlMain>();
    module->DB.SetFolder((folder / "Data").string());
    module->DB.Open();

    // The plug-in folder: the test libraries of the build, and a file that
    // is no library at all.
    for (const char* name : {"libDllTestDevice.so", "libDllNoExport.so"})
      fs::create_symlink(ProgramFolder() + "/" + name, folder / "plugins" / name);
    // A real library in a subfolder: when "sub/libDllTestDevice.so" is refused, the reason is the
    // path in the name and not an absent file.
    fs::create_symlink(ProgramFolder() + "/libDllTestDevice.so",
                       folder / "plugins" / "sub" / "libDllTestDevice.so");
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // Load reads it.
    std::ofstream(folder / "plugins" / "libDllBroken.so") << "not a library";

    // The no-icon picture and the seven state icons must all exist, because Load throws when one
    // of them is absent.
    WriteIcon(kNoIconFileName);
    for (const char* state : {"StateCreated", "StateVirtual", "StateIdentified", "StateModified",
                              "StateInStep", "StateCancelled", "StateOutOfTree"})
      WriteIcon(std::string(state) + ".svg");
    prompter.SetDefaultAnswer(mrOk);
    options.PluginFolder = (folder / "plugins").string();
    options.IconFolder = (folder / "icons").string();
    // Under this kind the Norvik type is skipped; the gateway test sets other kinds.
    options.PlantKind = "Vyr";
  }

  // The registry lets go of its plug-ins first, while the database module and the plug-in folder
  // still exist.
  void TearDown() override {
    registry.Unload();
    module.reset();
    // Taking the error code keeps remove_all from throwing out of TearDown when a file cannot be
    // deleted.
    std::error_code error;
    fs::remove_all(folder, error);
  }

  void WriteIcon(const std::string& name) { std::ofstream(folder / "icons" / name) << "<svg/>"; }

  // TipiDispositivo becomes exactly these rows, in order.
  void SetTypes(const std::vector<TypeRow>& rows) {
    // Removes the rows of the archive and those of an earlier round, since some tests call
    // SetTypes in a loop.
    module->DB.ExecuteDirect("DELETE FROM TipiDispositivo");
    // Rising load orders make the registry follow the order of the vector: the first row gets
    // 1001, the second 1002.
    int order = 1000;
    for (const TypeRow& row : rows) {
      // The query reaches its database by name, so module->DB must already be open.
      TQuery insert(
          "INSERT INTO TipiDispositivo (DspProgramId, TipDspDescrizione, TipDspDataTable, "
          "TipDspRecomputeOrder, "
          "TipDspLoadOrder, TipDspIcona, TipDspObject) VALUES (:id, :description, :table, 10, :order, :icon, "
          ":object)",
          kPlantDatabaseName);
      insert.ParamByName("id").SetAsString(row.id);
      insert.ParamByName("description").SetAsString(row.id + " device");
      insert.ParamByName("table").SetAsString(row.id + ".db");
      insert.ParamByName("order").SetAsInteger(++order);
      insert.ParamByName("icon").SetAsString(row.id + ".svg");
      insert.ParamByName("object").SetAsString(row.object);
      insert.ExecSQL();
      if (row.icon) WriteIcon(row.id + ".svg");
    }
  }

  std::string Icon(const std::string& name) const { return (folder / "icons" / name).string(); }

  fs::path folder;
  std::unique_ptr<TDatMdlMain> module;
  // Members are destroyed in reverse order, so the registry goes before the prompter and the
  // module.
  ScriptedPrompter prompter;
  TDeviceRegistry registry;
  TRegistryLoadOptions options;
};

// Stands in for the host's service object: an address that is written into
// each plug-in and compared, never called.
TMainInterface* const kHost = reinterpret_cast<TMainInterface*>(0x1000);

TEST_F(RegistryTest, LoadsTheTestPluginNamedInTheTable) {
  SetTypes({{"TestDev", "libDllTestDevice.so"}});
  options.Main = kHost;
  ASSERT_TRUE(registry.Load(module->DB, options));
  EXPECT_TRUE(prompter.Boxes().empty());
  ASSERT_EQ(registry.Count(), 1);
  // Ids are found without regard to case.
  EXPECT_EQ(registry.IndexOf("testdev"), 0);
  EXPECT_EQ(registry.IndexOf("Other"), -1);
  TDeviceInfo* info = registry.Find("TestDev");
  ASSERT_EQ(info, registry.Item(0));
  EXPECT_EQ(info->Description, "TestDev device");
  EXPECT_EQ(info->DataTable, "TestDev.db");
  EXPECT_EQ(info->RecomputeOrder, 10);
  EXPECT_EQ(info->LoadOrder, 1001);
  EXPECT_NE(info->Module, nullptr);
  ASSERT_NE(info->Interface, nullptr);
  EXPECT_EQ(info->Interface->Main, kHost);
  // Index 0 gives image 1, because image 0 is the no-icon picture.
  EXPECT_EQ(registry.GetImageIndex("TestDev"), 1);
  EXPECT_EQ(registry.DeviceImages().FileName(0), Icon(kNoIconFileName));
  EXPECT_EQ(registry.DeviceImages().FileName(1), Icon("TestDev.svg"));
}

// A type with a fault still takes its place in the list. If it were dropped, each later type would
// move down by one and its image index with it.
TEST_F(RegistryTest, FaultyTypesGiveTheirMessageAndKeepTheirPlace) {
  // The path leads to a loadable library, so only the rule on names can refuse it.
  const std::string absolute = ProgramFolder() + "/libDllTestDevice.so";
  SetTypes({
      {"TestDev", "libDllTestDevice.so"},
      {"Missing", "libDllMissing.so"},
      {"NoExport", "libDllNoExport.so"},
      {"Broken", "libDllBroken.so"},
      {"Parent", "../plugins/libDllTestDevice.so"},
      {"Sub", "sub/libDllTestDevice.so"},
      {"Absolute", absolute},
      {"BackSl", "sub\\libDllTestDevice.so"},
      {"Iconless", "libDllTestDevice.so", false},
      {"Last", "libDllTestDevice.so"},
  });
  // Faults of single types do not make Load fail; they show up as message boxes.
  ASSERT_TRUE(registry.Load(module->DB, options));

  // One box for each fault, in row order, naming the type id and not the library. TestDev and Last
  // have none, which leaves 8 boxes for 10 rows.
  const std::vector<std::string> expectedBoxes = {
      "Missing file Missing",        "Error in loading DLL NoExport", "Error in loading DLL Broken",
      "Error in loading DLL Parent", "Error in loading DLL Sub",      "Error in loading DLL Absolute",
      "Error in loading DLL BackSl", "Missing file Iconless",
  };
  ASSERT_EQ(prompter.Boxes().size(), expectedBoxes.size());
  for (size_t i = 0; i < expectedBoxes.size(); ++i) {
    EXPECT_EQ(prompter.Boxes()[i].text, expectedBoxes[i]);
    EXPECT_EQ(prompter.Boxes()[i].icon, MsgIcon::Error);
    EXPECT_EQ(prompter.Boxes()[i].buttons, MsgButtons::Ok);
  }

  // Iconless belongs here: an absent icon costs the type its picture, not its plug-in.
  const std::vector<std::string> withPlugin = {"TestDev", "Iconless", "Last"};
  ASSERT_EQ(registry.Count(), 10);
  for (int index = 0; index < registry.Count(); ++index) {
    const std::string id = registry.ProgramId(index);
    const bool loaded = std::find(withPlugin.begin(), withPlugin.end(), id) != withPlugin.end();
    EXPECT_EQ(registry.GetImageIndex(id), index + 1) << id;
    EXPECT_EQ(registry.Item(index)->Interface != nullptr, loaded) << id;
    EXPECT_EQ(registry.Item(index)->Module != nullptr, loaded) << id;
  }
  // Iconless has index 8, so image 9 exists and holds the no-icon picture; Last keeps image 10.
  EXPECT_EQ(registry.DeviceImages().FileName(registry.GetImageIndex("Iconless")), Icon(kNoIconFileName));
  EXPECT_EQ(registry.DeviceImages().FileName(registry.GetImageIndex("Last")), Icon("Last.svg"));

  TTreeNodes tree;
  TTreeNode* last = tree.Add(nullptr, "last");
  // A node carries its type only as an image index: 10 - 1 gives registry index 9, which is Last.
  last->SetImageIndex(10);
  EXPECT_EQ(registry.TypeOf(last), registry.Find("Last"));
  EXPECT_NE(registry.InterfaceOf(last), nullptr);
  TTreeNode* missing = tree.Add(nullptr, "missing");
  // Image 2 is index 1, the type Missing. It is registered but has no plug-in, so the interface is
  // null.
  missing->SetImageIndex(2);
  EXPECT_EQ(registry.InterfaceOf(missing), nullptr);
  TTreeNode* untyped = tree.Add(nullptr, "untyped");
  // None of these is a type: 0 is the no-icon picture, -1 is no image, and 11 is the first state
  // icon behind the ten types.
  for (int image : {0, -1, 11}) {
    untyped->SetImageIndex(image);
    EXPECT_EQ(registry.TypeOf(untyped), nullptr) << image;
  }
}

TEST_F(RegistryTest, TheGatewayTypeIsRegisteredOnlyForItsPlantKind) {
  struct Case {
    const char* kind;
    int count;
    int indexOfB;
  };
  // Norvik stands between A and B, so B shows whether a skipped type leaves a gap. It does not: B
  // has index 1 without Norvik and 2 with it, unlike a faulty type, which keeps its place.
  for (const Case& c : {Case{"Vyr", 2, 1}, Case{"", 2, 1}, Case{"Vusk", 3, 2}}) {
    SetTypes({{"A", "libDllTestDevice.so"}, {"Norvik", "libDllTestDevice.so"}, {"B", "libDllTestDevice.so"}});
    options.PlantKind = c.kind;
    // Each round loads again without Unload, so Load has to replace the earlier list instead of
    // adding to it.
    ASSERT_TRUE(registry.Load(module->DB, options));
    EXPECT_EQ(registry.Count(), c.count) << c.kind;
    EXPECT_EQ(registry.IndexOf("Norvik") >= 0, c.count == 3) << c.kind;
    EXPECT_EQ(registry.IndexOf("B"), c.indexOfB) << c.kind;
    EXPECT_EQ(registry.GetImageIndex("B"), c.indexOfB + 1) << c.kind;
  }
  EXPECT_TRUE(prompter.Boxes().empty());
}

TEST_F(RegistryTest, StateIconsFollowTheTypes) {
  SetTypes({{"TestDev", "libDllTestDevice.so"}});
  ASSERT_TRUE(registry.Load(module->DB, options));
  // One character for each state, in image order; the loop derives both image numbers from the
  // position.
  const std::string states = "?VIMXC#";
  EXPECT_EQ(registry.StateImages().Count(), 8);
  EXPECT_EQ(registry.StateImages().FileName(0), Icon(kNoIconFileName));
  // The no-icon picture and TestDev take images 0 and 1, and the seven state icons follow.
  EXPECT_EQ(registry.DeviceImages().Count(), 2 + 7);
  for (size_t s = 0; s < states.size(); ++s) {
    const std::string state(1, states[s]);
    const int stateImage = static_cast<int>(s) + 1;
    // For 'M', s is 3: state image 4 and, behind the two device images, device image 5. The
    // overlay with the number of the state image must lead to that same device image.
    const int deviceImage = 2 + static_cast<int>(s);
    EXPECT_EQ(registry.GetStateImageIndex(state), stateImage) << state;
    EXPECT_EQ(registry.GetImageIndex(kStateImageKeyPrefix + state), deviceImage) << state;
    EXPECT_EQ(registry.DeviceImages().OverlayImage(stateImage), deviceImage) << state;
  }
  EXPECT_EQ(registry.StateImages().FileName(4), Icon("StateModified.svg"));
  EXPECT_EQ(registry.GetStateImageIndex("Z"), -1);
}

// Unlike an absent type icon, these files are required: Load throws and leaves no half-filled list
// behind.
TEST_F(RegistryTest, AMissingNoIconOrStateIconEmptiesTheRegistry) {
  for (const char* removed : {kNoIconFileName, "StateInStep.svg"}) {
    SetTypes({{"TestDev", "libDllTestDevice.so"}});
    fs::remove(folder / "icons" / removed);
    EXPECT_THROW(registry.Load(module->DB, options), EDeviceRegistryError) << removed;
    EXPECT_EQ(registry.Count(), 0) << removed;
    EXPECT_EQ(registry.DeviceImages().Count(), 0) << removed;
    EXPECT_EQ(registry.StateImages().Count(), 0) << removed;
    EXPECT_EQ(registry.GetImageIndex("TestDev"), -1) << removed;
    // Puts the file back, so that the next round fails only for its own file.
    WriteIcon(removed);
  }
}

TEST_F(RegistryTest, UnloadClearsEachPluginsMainBeforeReleasingIt) {
  SetTypes({{"TestDev", "libDllTestDevice.so"}});
  options.Main = kHost;
  ASSERT_TRUE(registry.Load(module->DB, options));
  // Taken before Unload, because the registry has no item to ask afterwards.
  TDeviceInterface* plugin = registry.Item(0)->Interface;
  ASSERT_NE(plugin, nullptr);
  // A second reference keeps the library, and its object, in memory after
  // the registry has released it.
  void* keep = dlopen((ProgramFolder() + "/libDllTestDevice.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD gives a handle only if the library is already in memory, so this also shows that
  // the registry loaded it.
  ASSERT_NE(keep, nullptr);
  registry.Unload();
  // Reading the object is allowed only because keep still holds the library.
  EXPECT_EQ(plugin->Main, nullptr);
  EXPECT_EQ(registry.Count(), 0);
  dlclose(keep);
}

TEST_F(RegistryTest, ATableThatCannotBeOpenedContributesNothing) {
  SetTypes({{"TestDev", "libDllTestDevice.so"}});
  module->DB.ExecuteDirect("DROP TABLE TipiDispositivo");
  ASSERT_TRUE(registry.Load(module->DB, options));
  EXPECT_EQ(registry.Count(), 0);
  // The state icons come from the table Stati, so losing the types does not touch them.
  EXPECT_EQ(registry.StateImages().Count(), 8);
  ASSERT_EQ(prompter.Boxes().size(), 1u);
  EXPECT_EQ(prompter.Boxes()[0].text, "Cannot open the tableTipiDispositivo.db");

  // Both tables are gone now. The count starts again at zero, and the box for Stati comes second
  // because the types are read first.
  prompter.ClearRecord();
  module->DB.ExecuteDirect("DROP TABLE Stati");
  ASSERT_TRUE(registry.Load(module->DB, options));
  // Zero and not 1: without Stati not even the no-icon picture enters the list of state images.
  EXPECT_EQ(registry.StateImages().Count(), 0);
  ASSERT_EQ(prompter.Boxes().size(), 2u);
  EXPECT_EQ(prompter.Boxes()[1].text, "Cannot open the tableStati.db");
}

TEST_F(RegistryTest, LoadingShowsItsProgress) {
  SetTypes({{"A", "libDllTestDevice.so"}, {"Norvik", "libDllTestDevice.so"}, {"B", "libDllTestDevice.so"}});
  RecordingProgress progress;
  options.Progress = &progress;
  ASSERT_TRUE(registry.Load(module->DB, options));
  // The maximum counts the table rows. Norvik is skipped under "Vyr", so its text is shown but it
  // makes no step: 3 rows, 2 steps.
  EXPECT_EQ(progress.Maximum, 3);
  EXPECT_EQ(progress.Steps, 2);
  EXPECT_EQ(progress.Texts, (std::vector<std::string>{"Loading device 'A'", "Loading device 'Norvik'",
                                                      "Loading device 'B'", "Loading icons ..."}));
}

// Needs no database and no folder: types added by hand follow the same numbering, with image 0
// reserved before the first one.
TEST(Registry, TypesAddedInCodeKeepTheImageRule) {
  TDeviceRegistry registry;
  TDeviceInfo info;
  info.DataTable = "Fake.db";
  EXPECT_EQ(registry.AddDeviceType("First", info), 0);
  EXPECT_EQ(registry.AddDeviceType("Second", info), 1);
  EXPECT_EQ(registry.GetImageIndex("First"), 1);
  EXPECT_EQ(registry.GetImageIndex("Second"), 2);
  EXPECT_EQ(registry.DeviceImages().Count(), 3);
  EXPECT_EQ(registry.Find("second")->DataTable, "Fake.db");
}

TEST(Registry, OnlyPlainFileNamesNameAPlugin) {
  // Refused are the empty name, both kinds of slash, a lone dot and two dots in a row anywhere:
  // "lib.Dll.so" passes, "lib..so" does not.
  const std::pair<const char*, bool> cases[] = {
      {"libDllVelmar.so", true},
      {"lib.Dll.so", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b.so", false},
      {"a\\b.so", false},
      {"/lib.so", false},
      {"..lib.so", false},
      {"lib..so", false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(IsPlainFileName(name), plain) << name;
}

}  // namespace
