// A small plant-like database made in code in a fresh folder for each test:
// tables shaped like the program's (Impianti, Dispositivi, Monitor), a
// database named "TestDb" in the default session, and helpers to read files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

// Builds the database the dataset tests run on. Each test's SetUp makes an empty folder, creates
// the database file there, points "TestDb" at it and only then opens it and runs the schema.
// Tables and queries find the database by that name, so AddDevice and Count reach the same store
// as the test's own datasets, though through objects of their own.
inline std::filesystem::path FreshFolder(const std::string& name) {
  static int counter = 0;
  const char* root = std::getenv("CORVIDA_CONFIG_DIR");
  std::filesystem::path base = root ? root : std::filesystem::temp_directory_path();
  std::filesystem::path folder = base / ("data-" + name + "-" + std::to_string(++counter));
  // The counter starts again in each process, so an earlier run can have left a folder of the same
  // name with its database in it.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  // Binary mode keeps line ends as they are. A file that can't be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline const char* kTestSchema = R"(
CREATE TABLE Impianti (
  ImpCodice INTEGER NOT NULL,
  ImpDescrizione TEXT(50),
  ImpMonitorFlag BOOLEAN NOT NULL DEFAULT 1,
  ImpNode INTEGER NOT NULL DEFAULT 127,
  ImpPassword TEXT(8) DEFAULT '98076',
  ImpStato TEXT(1),
  ImpDiscover BOOLEAN
);
CREATE TABLE Dispositivi (
  ImpCodice INTEGER NOT NULL,
  DspCodice INTEGER,
  DspDescrizione TEXT(16),
  DspProgramId TEXT(8),
  DspNeuronId TEXT(12),
  DspStato TEXT(1) NOT NULL,
  DspCdcFiglio INTEGER,
  DspCdcFratello INTEGER
);
CREATE INDEX Dispositivi_Device ON Dispositivi (ImpCodice, DspNeuronId);
CREATE TABLE Monitor (
  MntNumber REAL,
  MntTimestamp TIMESTAMP,
  MntMessage TEXT(255),
  MntPicture BLOB,
  MntNotes TEXT
);
)";

class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = FreshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    TDatabase::CreateDatabaseFile(folder.string());
    db.SetFolder(folder.string());
    db.Open();
    db.ExecuteDirect(kTestSchema);
  }

  // Appends a device row through the layer.
  void AddDevice(int plant, int number, const std::string& neuronId, const std::string& state,
                 const std::string& programId = "Velmar") {
    TTable table("Dispositivi", "TestDb");
    table.Open();
    table.Append();
    table.FieldByName("ImpCodice").SetAsInteger(plant);
    table.FieldByName("DspCodice").SetAsInteger(number);
    // Empty text is stored as null, which is how tests make a row without an identifier.
    table.FieldByName("DspNeuronId").SetAsString(neuronId);
    table.FieldByName("DspStato").SetAsString(state);
    table.FieldByName("DspProgramId").SetAsString(programId);
    table.Post();
  }

  // Runs a query of one integer result.
  int Count(const std::string& sql) {
    // Reads the first column of the first row; a null there comes back as 0.
    TQuery query(sql, "TestDb");
    query.Open();
    return query.Fields(0).AsInteger();
  }

  std::filesystem::path folder;
  TDatabase db{"TestDb"};
};
