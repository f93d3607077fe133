// A plant database made in code in a fresh folder for each test, with the
// main data module (database "Ostrel") bound to it, and a prompter that
// records every message box.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "corvida/plant/DataModules.h"
#include "platform/MessageBox.h"

inline const char* kPlantTestSchema = R"(
CREATE TABLE Impianti (
  ImpCodice INTEGER NOT NULL, ImpDescrizione TEXT(50), ImpMonitorFlag BOOLEAN NOT NULL DEFAULT 1,
  ImpSubnet INTEGER NOT NULL DEFAULT 1, ImpNode INTEGER NOT NULL DEFAULT 127,
  ImpDomainLen INTEGER NOT NULL DEFAULT 1, ImpTelefono TEXT(23), ImpPassword TEXT(8),
  ImpStato TEXT(1) NOT NULL, ImpProgramId TEXT(8), ImpDomain TEXT(12) NOT NULL DEFAULT '17',
  ImpGroup INTEGER, ImpDiscover BOOLEAN);
CREATE TABLE Dispositivi (
  ImpCodice INTEGER NOT NULL, DspCodice INTEGER, DspDescrizione TEXT(16), DspProgramId TEXT(8),
  DspNeuronId TEXT(12), DspStato TEXT(1) NOT NULL, DspCdcFiglio INTEGER, DspCdcFratello INTEGER);
CREATE TABLE TipiDispositivo (
  DspProgramId TEXT(8), TipDspDescrizione TEXT(50), TipDspDataTable TEXT(40));
INSERT INTO TipiDispositivo VALUES ('Velmar', 'Door panel', 'Velmar.db'), ('MAIN', 'Main', NULL);
CREATE TABLE Velmar (
  ImpCodice INTEGER, DspNeuronId TEXT(12), CfgAddr INTEGER, CfgSubnet INTEGER, CfgDescrizione TEXT(16));
)";

class PlantDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    const char* root = std::getenv("CORVIDA_CONFIG_DIR");
    folder = std::filesystem::path(root ? root : std::filesystem::temp_directory_path().c_str()) /
             ("plant-" + std::to_string(++counter));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TDatabase::CreateDatabaseFile(folder.string());
    module = std::make_unique<TDatMdlMain>();
    module->DB.SetFolder(folder.string());
    module->DB.Open();
    module->DB.ExecuteDirect(kPlantTestSchema);
    prompter.SetDefaultAnswer(mrOk);
  }

  void TearDown() override { module.reset(); }

  // Runs SQL of the test's own and gives the first column of the first row.
  std::string Scalar(const std::string& sql) {
    TQuery query(sql, kPlantDatabaseName);
    query.Open();
    return query.Fields(0).AsString();
  }

  std::filesystem::path folder;
  std::unique_ptr<TDatMdlMain> module;
  ScriptedPrompter prompter;
};
