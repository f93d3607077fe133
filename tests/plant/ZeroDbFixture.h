// A plant database made from the delivered ZeroDB.tar beside the test
// program, in a fresh folder for each test, with the main data module open on
// it. Fixtures derive from ZeroDbTest and call its SetUp and TearDown from
// their own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "PlantTestFolders.h"
#include "corvida/plant/DatabaseFolder.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPaths.h"

class ZeroDbTest : public ::testing::Test {
 protected:
  // `prefix` names the test folders: "<prefix>-<n>" below TestRoot().
  explicit ZeroDbTest(std::string prefix) : prefix_(std::move(prefix)) {}

  // Extracts ZeroDB.tar into a new folder and opens the main data module on
  // it; a fatal failure when the archive cannot be extracted.
  void SetUp() override {
    folder_ = NewTestFolder(prefix_);
    std::string error;
    ASSERT_TRUE(ExtractDatabaseArchive(ProgramFolder() + "/ZeroDB.tar", folder_.string(), &error)) << error;
    module_ = OpenMainModule(folder_);
  }

  // Closes the module and removes the folder.
  void TearDown() override {
    module_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  std::unique_ptr<TDatMdlMain> module_;

 private:
  std::string prefix_;
};

// Makes every message box that no answer was scripted for a test failure.
inline void FailOnUnansweredBoxes(ScriptedPrompter& prompter) {
  prompter.SetUnansweredHandler([](const std::string& box) { ADD_FAILURE() << "unexpected box: " << box; });
}
