// What the connection form's tests share: a plant database made in code (the
// plant rows the form reads), the shell's state in memory, a main window
// that records its lamps, and the form over them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "corvida/plant/ShellState.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

namespace formtest {

inline const char* kPlantSchema = R"(
CREATE TABLE Impianti (
  ImpCodice INTEGER NOT NULL, ImpDescrizione TEXT(50), ImpProgramId TEXT(8), ImpMonitorFlag BOOLEAN,
  ImpSubnet INTEGER, ImpNode INTEGER, ImpDomainLen INTEGER, ImpDomain TEXT(12), ImpTelefono TEXT(23),
  ImpPassword TEXT(8), ImpStato TEXT(1), ImpGroup INTEGER
);
CREATE TABLE TabelleInDB (TblNome TEXT(40), TblDescrizione TEXT(80));
)";

inline constexpr int kPlantCode = 5;

// The main window's lamps and on-line display.
class RecordingWindow : public TConnectionWindow {
 public:
  void UpdateOnlineState() override { ++onlineUpdates; }
  void SetLamp(TLamp lamp, bool on) override { lamps[lamp] = on; }
  bool LampOn(TLamp lamp) const override { return lamps[lamp]; }

  std::array<bool, 3> lamps{};
  int onlineUpdates = 0;
};

// A fresh folder below the test's settings folder.
inline std::filesystem::path FreshFolder(const std::string& name) {
  static int counter = 0;
  const char* root = std::getenv("CORVIDA_CONFIG_DIR");
  std::filesystem::path folder =
      std::filesystem::path(root ? root : std::filesystem::temp_directory_path().c_str()) /
      ("form-" + name + "-" + std::to_string(++counter));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

class FormTest : public testing::Test {
 protected:
  void SetUp() override {
    engine::State() = engine::TEngineState();  // the engine's state is process-wide
    folder = FreshFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    TDatabase::CreateDatabaseFile(folder.string());
    db.SetFolder(folder.string());
    db.Open();
    db.ExecuteDirect(kPlantSchema);
    AddPlant(kPlantCode, "A/B:C", "23", 1);
    WriteIniString("Interface", "SERIAL");
    WriteIniString("AutoSaveProject", "");
    shell.Code = kPlantCode;
    shell.Name = "A/B:C";
    shell.Kind = "Vyr";
    shell.Folder = folder.string();
    form.SetWindow(&window);
    form.FormCreate();
  }

  // A plant row: subnet 1, node 126, group 7, monitor flag set.
  void AddPlant(int code, const std::string& name, const std::string& domain, int domainLength,
                const std::string& phone = "") {
    TQuery insert(
        "INSERT INTO Impianti (ImpCodice, ImpDescrizione, ImpProgramId, ImpMonitorFlag, ImpSubnet, ImpNode, "
        "ImpDomainLen, ImpDomain, ImpTelefono, ImpPassword, ImpStato, ImpGroup) VALUES (:code, :name, "
        "'VYR00001', 1, 1, 126, :len, :domain, :phone, '98076', 'I', 7)",
        "Ostrel");
    insert.ParamByName("code").SetAsInteger(code);
    insert.ParamByName("name").SetAsString(name);
    insert.ParamByName("len").SetAsInteger(domainLength);
    insert.ParamByName("domain").SetAsString(domain);
    insert.ParamByName("phone").SetAsString(phone);
    insert.ExecSQL();
  }

  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  ScriptedPrompter prompter;
  std::filesystem::path folder;
  TDatabase db{"Ostrel"};
  TPlainShellState shell;
  RecordingWindow window;
  TFrmSincronizzazione form{shell};
};

}  // namespace formtest
