// The plant notes file and the listing of the sample archives: reading and
// writing notes whole, line ends, missing and unwritable files, and the
// sample folder's archives with their project names.
#include "corvida/shell/PlantNotes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TarFixture.h"
#include "corvida/shell/DlgSamplePlant.h"
#include "platform/MessageBox.h"

namespace fs = std::filesystem;

namespace {

// Runs the notes functions against real files and compares the bytes on disk with the text handed
// back. The fixture gives every test an empty folder of its own, so a test can place notes,
// directories, links or archives there and then count or list what it finds. The exit question
// needs no folder, so it is a plain test that answers through a scripted prompter. Loading, saving
// and listing are called directly, without a window.
class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static because gtest builds a new fixture object for each test; a member would restart at
    // zero and every test would get "notes-1".
    static int counter = 0;
    const char* root = std::getenv("CORVIDA_CONFIG_DIR");
    // The temporary path lives until the end of this full expression, so its c_str() is still
    // valid while fs::path copies it.
    folder_ =
        fs::path(root ? root : fs::temp_directory_path().c_str()) / ("notes-" + std::to_string(++counter));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Binary mode keeps "\r\n" visible to the comparisons. A file that cannot be opened gives "",
  // the same as an empty one.
  std::string Raw(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path folder_;
};

TEST_F(NotesTest, RoundTripWritesCrLfAndReadsBothLineEnds) {
  const std::string path = (folder_ / "PlantNotes5.txt").string();
  // Text starts as "stale" to prove that loading a missing file succeeds and also empties the
  // output.
  std::string text = "stale", error;
  EXPECT_TRUE(LoadPlantNotes(path, text, error));
  EXPECT_EQ(text, "");

  ASSERT_TRUE(SavePlantNotes(path, "key under the mat\nbell 3", error)) << error;
  // Saving ends the last line as well, and loading drops that final line end again, so the text
  // comes back without an extra "\n".
  EXPECT_EQ(Raw(path), "key under the mat\r\nbell 3\r\n");
  ASSERT_TRUE(LoadPlantNotes(path, text, error));
  EXPECT_EQ(text, "key under the mat\nbell 3");

  // Mixed line ends and no final one: both kinds become "\n" and nothing is added after "three".
  std::ofstream(path, std::ios::binary) << "one\ntwo\r\nthree";
  ASSERT_TRUE(LoadPlantNotes(path, text, error));
  EXPECT_EQ(text, "one\ntwo\nthree");

  // Saving empty notes still makes the file.
  const std::string empty = (folder_ / "PlantNotes6.txt").string();
  ASSERT_TRUE(SavePlantNotes(empty, "", error));
  EXPECT_TRUE(fs::exists(empty));
  ASSERT_TRUE(LoadPlantNotes(empty, text, error));
  EXPECT_EQ(text, "");
}

TEST_F(NotesTest, FailuresNameTheFileAndKeepTheOldNotes) {
  std::string text, error;
  const std::string missingFolder = (folder_ / "nowhere" / "PlantNotes1.txt").string();
  EXPECT_FALSE(SavePlantNotes(missingFolder, "x", error));
  EXPECT_NE(error.find("PlantNotes1.txt"), std::string::npos);

  const fs::path directory = folder_ / "PlantNotes2.txt";
  // A directory under the notes' name makes reading and writing fail whatever the user's rights,
  // which permission bits would not do for root.
  fs::create_directories(directory);
  error.clear();
  EXPECT_FALSE(LoadPlantNotes(directory.string(), text, error));
  EXPECT_NE(error.find("PlantNotes2.txt"), std::string::npos);
  EXPECT_FALSE(SavePlantNotes(directory.string(), "x", error));
  EXPECT_TRUE(fs::is_directory(directory));
}

// Saving writes only a file of its own: a user's file and a link planted
// under the name beside the notes stay as they were, and the notes are saved.
TEST_F(NotesTest, SavingTouchesNothingItDidNotMake) {
  const fs::path notes = folder_ / "PlantNotes7.txt";
  const fs::path outside = folder_ / "outside.txt";
  std::ofstream(outside, std::ios::binary) << "not the notes";
  // Opening this name for writing would follow the link and overwrite outside.txt, which the raw
  // comparison below would show.
  fs::create_symlink(outside, notes.string() + ".partial");
  std::string error;
  ASSERT_TRUE(SavePlantNotes(notes.string(), "bell 3", error)) << error;
  EXPECT_EQ(Raw(notes), "bell 3\r\n");
  EXPECT_EQ(Raw(outside), "not the notes");
  EXPECT_TRUE(fs::is_symlink(notes.string() + ".partial"));

  // A link in the notes' own place is refused, not followed.
  const fs::path linked = folder_ / "PlantNotes8.txt";
  fs::create_symlink(outside, linked);
  EXPECT_FALSE(SavePlantNotes(linked.string(), "bell 4", error));
  EXPECT_NE(error.find("PlantNotes8.txt"), std::string::npos);
  EXPECT_EQ(Raw(outside), "not the notes");
  // The four entries are PlantNotes7.txt, its ".partial" link, outside.txt and the PlantNotes8.txt
  // link. A fifth would be a working file left behind by the successful or the refused save.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 4);
}

TEST(NotesExit, ChangedNotesAskWhetherToSave) {
  ScriptedPrompter prompter;
  prompter.SetUnansweredHandler([](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
  // Equal texts must return Close without a box; with no answer queued, any box would reach the
  // handler and fail the test.
  EXPECT_EQ(NotesExitChoice("bell 3", "bell 3"), TNotesExit::Close);
  EXPECT_TRUE(prompter.Boxes().empty());
  const std::pair<int, TNotesExit> answers[] = {
      {mrYes, TNotesExit::Save}, {mrNo, TNotesExit::Close}, {mrCancel, TNotesExit::Stay}};
  for (const auto& [answer, choice] : answers) {
    prompter.QueueAnswer(answer);
    EXPECT_EQ(NotesExitChoice("", "key under the mat"), choice) << answer;
    EXPECT_EQ(prompter.LastBox().text, "Save the changes to the notes?");
    EXPECT_EQ(prompter.LastBox().buttons, MsgButtons::YesNoCancel);
  }
}

TEST_F(NotesTest, SamplesAreListedWithTheirProjectNames) {
  EXPECT_TRUE(ListSampleArchives((folder_ / "absent").string()).empty());

  auto archive = [&](const std::string& file, const std::string& project) {
    WriteTar(folder_ / file, {{"ProjectInfo.txt",
                               "# Ostrel Corvida exported project archive\r\nVersion=4\r\nCreator=Corvida\r\n"
                               "Project=" +
                                   project + "\r\n"},
                              {"ProjectData.sql", ""}});
  };
  // Created out of order, and with one extension in capitals, to check sorting and matching. Villa
  // from a.TAR comes before Hotel from b.tar, so the order follows file names, not project names.
  archive("b.tar", "Hotel");
  archive("a.TAR", "Villa");
  std::ofstream(folder_ / "broken.tar") << "not an archive";
  std::ofstream(folder_ / "readme.txt") << "ignored";

  const auto samples = ListSampleArchives(folder_.string());
  ASSERT_EQ(samples.size(), 3u);
  EXPECT_EQ(samples[0].Name, "Villa");
  EXPECT_EQ(samples[1].Name, "Hotel");
  // An unreadable archive stays in the list with an empty name, so only its path identifies it;
  // readme.txt is left out by its extension.
  EXPECT_EQ(samples[2].Name, "");
  EXPECT_EQ(samples[2].Path, (folder_ / "broken.tar").string());
}

}  // namespace
