// The plant list's commands without a window, on a plant database made from
// the delivered ZeroDB.tar: create, rename, copy, export, delete and import
// back, the modes and what each command reports when it fails.
#include "corvida/shell/PlantList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TarFixture.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/ProjectArchive.h"
#include "corvida/plant/ShellState.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"
#include "platform/Settings.h"

namespace fs = std::filesystem;

namespace {

struct Plant {
  long long code;
  std::string name;
  bool operator==(const Plant&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Plant& plant) {
  return out << plant.code << " '" << plant.name << "'";
}

class RecordingServices : public TPlantListServices {
 public:
  void EnableToolBar(bool enabled) override { toolBar = enabled; }
  void EditNotes() override { ++notesShown; }
  bool toolBar = true;
  int notesShown = 0;
};

class PlantListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    const char* root = std::getenv("CORVIDA_CONFIG_DIR");
    base_ =
        fs::path(root ? root : fs::temp_directory_path().c_str()) / ("plants-" + std::to_string(++counter));
    fs::remove_all(base_);
    folder_ = base_ / "db";
    std::string error;
    ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder_.string(), &error)) << error;
    ASSERT_TRUE(WriteIniString("DirectoryDB", folder_.string(), &error)) << error;
    main_ = std::make_unique<TDatMdlMain>();
    main_->DB.SetFolder(folder_.string());
    main_->DB.Open();
    prompter_.SetUnansweredHandler(
        [](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
    shell_.Kind = "Vyr";
    shell_.Login = 1;
    list_ = std::make_unique<TPlantList>(shell_, main_->DB, services_);
  }

  void TearDown() override {
    list_.reset();
    main_.reset();
    fs::remove_all(base_);
  }

  // The plants of Impianti, in code order.
  std::vector<Plant> Plants() {
    std::vector<Plant> plants;
    TQuery query("SELECT ImpCodice, ImpDescrizione FROM Impianti ORDER BY ImpCodice", kPlantDatabaseName);
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
      plants.push_back({query.Fields(0).AsLargeInt(), query.Fields(1).AsString()});
    return plants;
  }

  // The descriptions of plant `code`'s rows in Dispositivi, by DspCodice.
  std::vector<std::string> Devices(int code) {
    std::vector<std::string> names;
    TQuery query("SELECT DspDescrizione FROM Dispositivi WHERE ImpCodice = :code ORDER BY DspCodice",
                 kPlantDatabaseName);
    query.ParamByName("code").SetAsInteger(code);
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) names.push_back(query.Fields(0).AsString());
    return names;
  }

  void AddDevice(int code, int number, const std::string& name) {
    TQuery insert(
        "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspDescrizione, DspProgramId, DspNeuronId, DspStato) "
        "VALUES (:code, :number, :name, 'MAIN', :id, 'V')",
        kPlantDatabaseName);
    insert.ParamByName("code").SetAsInteger(code);
    insert.ParamByName("number").SetAsInteger(number);
    insert.ParamByName("name").SetAsString(name);
    insert.ParamByName("id").SetAsString("000000$" + std::to_string(number));
    insert.ExecSQL();
  }

  // Creates a plant named `name` through "&New project" and "&Ok".
  int CreatePlant(const std::string& name) {
    list_->NewPlant();
    EXPECT_TRUE(list_->Controls().Editing);
    list_->Rows().FieldByName("ImpDescrizione").SetAsString(name);
    list_->Post();
    EXPECT_FALSE(list_->Controls().Editing);
    return shell_.Code;
  }

  void Select(int code) { ASSERT_TRUE(list_->Rows().Locate("ImpCodice", {TValue(code)})); }

  std::string LastBoxText() { return prompter_.Boxes().empty() ? "" : prompter_.LastBox().text; }

  fs::path base_, folder_;
  ScriptedPrompter prompter_;
  TPlainShellState shell_;
  RecordingServices services_;
  std::unique_ptr<TDatMdlMain> main_;
  std::unique_ptr<TPlantList> list_;
};

TEST_F(PlantListTest, WholeRoundCreateRenameCopyExportDeleteImport) {
  list_->Show();
  EXPECT_EQ(shell_.Code, 0);
  EXPECT_FALSE(list_->Controls().CopyPlant);
  EXPECT_FALSE(list_->Controls().ProjectInformation);

  // Create and name a plant; its tree root follows a rename.
  const int first = CreatePlant("Via Roma");
  EXPECT_EQ(shell_.Name, "Via Roma");
  AddDevice(first, 1, "Via Roma");
  AddDevice(first, 2, "Door");
  list_->StartEditing();
  EXPECT_FALSE(services_.toolBar);
  EXPECT_FALSE(list_->Controls().ExportPlant);
  list_->Rows().FieldByName("ImpDescrizione").SetAsString("Via Po");
  list_->Post();
  EXPECT_TRUE(services_.toolBar);
  EXPECT_EQ((Plant{shell_.Code, shell_.Name}), (Plant{first, "Via Po"}));
  EXPECT_EQ(Devices(first), (std::vector<std::string>{"Via Po", "Door"}));

  // A name longer than a device description: the root keeps its first 16
  // characters, and the installer is told so.
  list_->StartEditing();
  list_->Rows()
      .FieldByName("ImpDescrizione")
      .SetAsString(
          "Residenza Entr\xE9"
          "e Nord");
  prompter_.QueueAnswer(mrOk);
  list_->Post();
  EXPECT_EQ(shell_.Name,
            "Residenza Entr\xE9"
            "e Nord");
  EXPECT_EQ(Devices(first), (std::vector<std::string>{"Residenza Entr\xE9"
                                                      "e",
                                                      "Door"}));
  EXPECT_EQ(LastBoxText(),
            "The plant tree's first device keeps the first 16 characters of the plant's name:\n\"Residenza "
            "Entr\xE9"
            "e\"");
  list_->StartEditing();
  list_->Rows().FieldByName("ImpDescrizione").SetAsString("Via Po");
  list_->Post();

  // Copy it under a typed name.
  prompter_.QueueText("Via Po bis");
  list_->CopyPlant();
  const int copy = shell_.Code;
  EXPECT_NE(copy, first);
  EXPECT_EQ(shell_.Name, "Via Po bis");
  EXPECT_EQ(Devices(copy), Devices(first));

  // Export the first plant with its notes (the row under the cursor becomes
  // current).
  std::ofstream(PlantNotesFileName(folder_.string(), first)) << "gate code on the left\n";
  Select(first);
  const std::string archive = (base_ / "via-po.tar").string();
  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrOk);
  list_->ExportPlant();
  EXPECT_EQ(shell_.Code, first);
  ASSERT_EQ(LastBoxText(), " Done ");
  EXPECT_EQ(GetArchiveProjectName(archive), "Via Po");

  // Delete it, with its notes.
  prompter_.QueueAnswer(mrYes);
  list_->DeletePlant();
  EXPECT_EQ(LastBoxText(), "Delete current project ?\n\nVia Po (Number " + std::to_string(first) + ")");
  EXPECT_FALSE(fs::exists(PlantNotesFileName(folder_.string(), first)));
  EXPECT_TRUE(Devices(first).empty());
  EXPECT_EQ(shell_.Code, copy);

  // Import it back: a new code, the same rows.
  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrOk);
  list_->ImportPlant();
  ASSERT_EQ(LastBoxText(), " Done ");
  const int imported = shell_.Code;
  EXPECT_EQ(shell_.Name, "Via Po");
  EXPECT_EQ(Devices(imported), (std::vector<std::string>{"Via Po", "Door"}));
  EXPECT_EQ(fs::exists(PlantNotesFileName(folder_.string(), imported)), true);

  std::vector<Plant> expected{{copy, "Via Po bis"}, {imported, "Via Po"}};
  std::vector<Plant> plants = Plants();
  std::erase_if(plants, [](const Plant& p) { return p.code == 0; });
  EXPECT_EQ(plants, expected);
  EXPECT_EQ(prompter_.PendingAnswers(), 0u);
}

TEST_F(PlantListTest, APlantWithoutANameIsRefusedAndNothingIsStored) {
  list_->Show();
  list_->NewPlant();
  const int code = shell_.Code;
  list_->Rows().FieldByName("ImpDescrizione").SetAsString("  ");
  prompter_.QueueAnswer(mrOk);
  list_->Post();
  EXPECT_EQ(LastBoxText(), "The project description cannot be empty");
  EXPECT_TRUE(list_->Controls().Editing);
  // Any command that stores the row first is refused the same way.
  prompter_.QueueAnswer(mrOk);
  list_->EditNotes();
  EXPECT_EQ(services_.notesShown, 0);
  EXPECT_EQ(prompter_.Boxes().size(), 2u);

  list_->Rows().FieldByName("ImpDescrizione").SetAsString("Via Roma");
  list_->Post();
  EXPECT_FALSE(list_->Controls().Editing);
  EXPECT_EQ((Plant{shell_.Code, shell_.Name}), (Plant{code, "Via Roma"}));

  // A new plant cancelled before it got its name goes again.
  list_->NewPlant();
  EXPECT_NE(shell_.Code, code);
  list_->Cancel();
  EXPECT_EQ((Plant{shell_.Code, shell_.Name}), (Plant{code, "Via Roma"}));

  // A copy needs a name too.
  prompter_.QueueText(" ");
  prompter_.QueueAnswer(mrOk);
  list_->CopyPlant();
  EXPECT_EQ(LastBoxText(), "The project description cannot be empty");
  std::vector<Plant> plants = Plants();
  std::erase_if(plants, [](const Plant& p) { return p.code == 0; });
  EXPECT_EQ(plants, (std::vector<Plant>{{code, "Via Roma"}}));
  EXPECT_EQ(prompter_.PendingAnswers(), 0u);
}

TEST_F(PlantListTest, ModesFollowLoginModeAndConnection) {
  shell_.Login = 2;
  shell_.Connected = true;
  list_->Show();
  EXPECT_FALSE(list_->Controls().NewPlant);
  EXPECT_FALSE(list_->Controls().DeletePlant);
  EXPECT_TRUE(list_->Controls().ChangePassword);
  const std::size_t before = Plants().size();
  list_->NewPlant();  // refused while disabled
  EXPECT_EQ(Plants().size(), before);
  EXPECT_FALSE(list_->Controls().Editing);
}

TEST_F(PlantListTest, AnsweringNoChangesNothing) {
  list_->Show();
  const int code = CreatePlant("Keep");
  AddDevice(code, 1, "Keep");
  const std::string archive = (base_ / "keep.tar").string();
  std::ofstream(archive) << "precious";

  prompter_.QueueAnswer(mrNo);
  list_->DeletePlant();
  EXPECT_EQ(Devices(code), std::vector<std::string>{"Keep"});

  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrNo);
  list_->ExportPlant();
  std::ifstream in(archive);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "precious");
  EXPECT_NE(LastBoxText().find("already exists"), std::string::npos);
}

TEST_F(PlantListTest, ImportOfAnExistingNameReplacesOrAdds) {
  list_->Show();
  const int code = CreatePlant("Twin");
  AddDevice(code, 1, "Twin");
  const std::string archive = (base_ / "twin.tar").string();
  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrOk);
  list_->ExportPlant();
  ASSERT_EQ(LastBoxText(), " Done ");
  AddDevice(code, 2, "Added later");

  // Yes: the archive replaces the plant under its code.
  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrYes);
  prompter_.QueueAnswer(mrOk);
  list_->ImportPlant();
  ASSERT_EQ(LastBoxText(), " Done ");
  EXPECT_EQ(shell_.Code, code);
  EXPECT_EQ(Devices(code), std::vector<std::string>{"Twin"});

  // No: a second plant of that name.
  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrNo);
  prompter_.QueueAnswer(mrOk);
  list_->ImportPlant();
  ASSERT_EQ(LastBoxText(), " Done ");
  EXPECT_NE(shell_.Code, code);
  EXPECT_EQ(Devices(shell_.Code), std::vector<std::string>{"Twin"});
  int twins = 0;
  for (const Plant& p : Plants()) twins += p.name == "Twin";
  EXPECT_EQ(twins, 2);
}

TEST_F(PlantListTest, FailuresAreReportedAndLeaveNoTrace) {
  list_->Show();
  const int code = CreatePlant("Solid");
  const std::vector<Plant> before = Plants();

  // Not an archive.
  const std::string junk = (base_ / "junk.tar").string();
  std::ofstream(junk) << "not a tar file";
  prompter_.QueueText(junk);
  prompter_.QueueAnswer(mrOk);
  list_->ImportPlant();
  EXPECT_EQ(LastBoxText().rfind(" FAIL! ", 0), 0u) << LastBoxText();
  EXPECT_EQ(Plants(), before);

  // A refused archive of the same name, replacing: the old plant stays.
  AddDevice(code, 1, "Solid");
  const fs::path bad = base_ / "bad.tar";
  WriteTar(
      bad,
      {{"ProjectInfo.txt",
        "# Ostrel Corvida exported project archive\r\nVersion=4\r\nCreator=Corvida\r\nProject=Solid\r\n"},
       {"ProjectData.sql", "DROP TABLE Impianti\r\n---End-Of-SQL-Statement---\r\n"}});
  prompter_.QueueText(bad.string());
  prompter_.QueueAnswer(mrYes);
  prompter_.QueueAnswer(mrOk);
  list_->ImportPlant();
  EXPECT_EQ(LastBoxText().rfind(" FAIL! ", 0), 0u) << LastBoxText();
  EXPECT_EQ(Plants(), before);
  EXPECT_EQ(Devices(code), std::vector<std::string>{"Solid"});

  // Export into a folder that does not exist.
  prompter_.QueueText((base_ / "missing" / "x.tar").string());
  prompter_.QueueAnswer(mrOk);
  list_->ExportPlant();
  EXPECT_EQ(LastBoxText().rfind(" FAIL! ", 0), 0u) << LastBoxText();

  // Cancel drops a pending rename.
  list_->StartEditing();
  list_->Rows().FieldByName("ImpDescrizione").SetAsString("Solid 2");
  list_->Cancel();
  EXPECT_FALSE(list_->Controls().Editing);
  EXPECT_EQ(Plants(), before);
  EXPECT_EQ(shell_.Code, code);
}

// A plant code beyond 32 bits is never cut to another plant's code: that
// plant is refused by name, and the other plant is neither made current nor
// deleted. The box that deletes names the plant it deletes.
TEST_F(PlantListTest, APlantCodeBeyondThirtyTwoBitsIsRefusedByNameAndTheDeleteBoxNamesThePlant) {
  list_->Show();
  const int near = CreatePlant("Near");
  ASSERT_EQ(near, 1);
  AddDevice(near, 1, "Near root");
  TQuery far(
      "INSERT INTO Impianti (ImpCodice, ImpDescrizione, ImpProgramId, ImpStato) VALUES "
      "(4294967297, 'Far', 'Vyr', 'I')",
      kPlantDatabaseName);
  far.ExecSQL();
  list_->Rows().Refresh();
  const std::vector<Plant> before = Plants();
  ASSERT_TRUE(list_->Rows().Locate("ImpCodice", {TValue(4294967297LL)}));

  // Yes to whatever is asked: the refusal's box takes the first.
  prompter_.QueueAnswer(mrYes);
  prompter_.QueueAnswer(mrYes);
  list_->DeletePlant();
  EXPECT_EQ(prompter_.PendingAnswers(), 1u);
  EXPECT_NE(LastBoxText().find("\"Far\""), std::string::npos) << LastBoxText();
  EXPECT_NE(LastBoxText().find("4294967297"), std::string::npos) << LastBoxText();
  EXPECT_EQ(Devices(near), std::vector<std::string>{"Near root"});
  EXPECT_EQ(Plants(), before);

  Select(near);
  list_->DeletePlant();  // takes the queued Yes
  EXPECT_EQ(LastBoxText(), "Delete current project ?\n\nNear (Number 1)");
  EXPECT_TRUE(Devices(near).empty());
}

// A new plant, a copy and an imported plant under a new code never take over
// the notes a deleted plant of that code left.
TEST_F(PlantListTest, ANewPlantNeverInheritsNotesLeftUnderItsCode) {
  list_->Show();
  const int source = CreatePlant("Source");
  AddDevice(source, 1, "Source root");
  const std::string archive = (base_ / "source.tar").string();
  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrOk);
  list_->ExportPlant();
  ASSERT_EQ(LastBoxText(), " Done ");
  auto leftNotes = [&](int code) {
    const fs::path path = PlantNotesFileName(folder_.string(), code);
    std::ofstream(path) << "notes of a deleted plant " << code;
    return path;
  };

  fs::path stale = leftNotes(source + 1);
  const int created = CreatePlant("Created");
  ASSERT_EQ(created, source + 1);
  EXPECT_FALSE(fs::exists(stale));

  stale = leftNotes(created + 1);
  Select(source);
  prompter_.QueueText("Copied");
  list_->CopyPlant();
  ASSERT_EQ(shell_.Code, created + 1);
  EXPECT_EQ(Devices(shell_.Code), std::vector<std::string>{"Source root"});
  EXPECT_FALSE(fs::exists(stale));

  stale = leftNotes(created + 2);
  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrNo);  // a second plant of that name
  prompter_.QueueAnswer(mrOk);
  list_->ImportPlant();
  ASSERT_EQ(LastBoxText(), " Done ");
  ASSERT_EQ(shell_.Code, created + 2);
  EXPECT_FALSE(fs::exists(stale));
}

// A plant and its notes change in one step: when the notes cannot be put in
// place or taken away (here a folder stands where the notes file goes), the
// import or the deletion fails whole, naming the notes file, and the plant
// stays as it was.
TEST_F(PlantListTest, WhenItsNotesCannotChangeThePlantDoesNotChangeEither) {
  list_->Show();
  const int code = CreatePlant("Noted");
  AddDevice(code, 1, "Noted root");
  const fs::path notes = PlantNotesFileName(folder_.string(), code);
  std::ofstream(notes) << "the notes";
  const std::string archive = (base_ / "noted.tar").string();
  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrOk);
  list_->ExportPlant();
  ASSERT_EQ(LastBoxText(), " Done ");
  AddDevice(code, 2, "Added later");
  fs::remove(notes);
  fs::create_directory(notes);
  std::ofstream(notes / "inside") << "not notes";
  const std::vector<Plant> plants = Plants();
  const std::vector<std::string> devices = Devices(code);

  prompter_.QueueText(archive);
  prompter_.QueueAnswer(mrYes);  // replace the plant of that name
  prompter_.QueueAnswer(mrOk);
  list_->ImportPlant();
  EXPECT_EQ(LastBoxText().rfind(" FAIL! ", 0), 0u) << LastBoxText();
  EXPECT_NE(LastBoxText().find(notes.string()), std::string::npos) << LastBoxText();
  EXPECT_EQ(Devices(code), devices);
  EXPECT_EQ(Plants(), plants);

  Select(code);
  prompter_.QueueAnswer(mrYes);
  prompter_.QueueAnswer(mrOk);
  list_->DeletePlant();
  EXPECT_EQ(LastBoxText().rfind("Cannot delete the project", 0), 0u) << LastBoxText();
  EXPECT_NE(LastBoxText().find(notes.string()), std::string::npos) << LastBoxText();
  EXPECT_EQ(Devices(code), devices);
  EXPECT_EQ(Plants(), plants);
  EXPECT_TRUE(fs::exists(notes / "inside"));
}

TEST_F(PlantListTest, NotesAndSelectionMakeTheRowCurrent) {
  list_->Show();
  const int a = CreatePlant("A");
  const int b = CreatePlant("B");
  EXPECT_EQ(shell_.Code, b);
  Select(a);
  list_->EditNotes();
  EXPECT_EQ(services_.notesShown, 1);
  EXPECT_EQ((Plant{shell_.Code, shell_.Name}), (Plant{a, "A"}));
}

}  // namespace
