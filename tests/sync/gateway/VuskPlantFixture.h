// The Vusk plant the gateway tests share: built in the editor with the real
// plug-ins (a Norvik gateway per core, a plate with a door panel behind
// each), the program's connection form and gateway link over the two
// simulated cores of SimulatedCores.h, and the editor's device commands over
// the program's own connection link. Header only.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DoorPanelDevice.h"
#include "GatewaySimulator.h"
#include "SimulatedAdapter.h"
#include "corvida/editor/DeviceCommands.h"
#include "corvida/editor/PlantEditor.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/engine/EngineLink.h"
#include "corvida/sync/engine/EngineState.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/gateway/GatewayCores.h"
#include "corvida/sync/gateway/GatewayLink.h"
#include "platform/GuiThread.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/host/HostHarness.h"
#include "tests/sync/gateway/SimulatedCores.h"

namespace vusk_test {

using Millis = GuiThreadServices::Millis;

inline const char kCannotConnect[] =
    "\nCannot connect remote plant.\nCheck cables and communication parameters.";

// SetUp drops nodes by these type names, so a type missing here makes its drop fail. "MAIN" and
// "PLATEVyr" come from the same library, and only the types given a third argument bring a
// database.
inline THostHarnessOptions VuskOptions() {
  THostHarnessOptions options;
  options.Types = {PluginType("PLANT", "libDllPlosk.so", "Impianti.db"),
                   PluginType("MAIN", "libDllTrevna.so"), PluginType("PLATEVyr", "libDllTrevna.so"),
                   PluginType("Norvik", "libDllNorvik.so", "Norvik.db"),
                   PluginType("Velmar", "libDllVelmar.so", "Velmar.db")};
  // Clears whatever statements the default options carry, so that the plant comes only from the
  // nodes SetUp drops and the SQL it executes.
  options.Sql.clear();
  options.PlantKind = "Vusk";
  return options;
}

// The plant programming's dialogs: confirmed with no option ticked.
class ConfirmingUi : public TDeviceCommandsUi {
 public:
  // Overwrites what the caller passed in with default options, so nothing preset there survives
  // the dialog. Returning true lets the programming go on.
  bool ConfirmProgramming(TProgrammingOptions& options) override {
    options = TProgrammingOptions{};
    return true;
  }
};

// The program's connection link, with the form as the engine's link once
// connected.
class FormLink : public TDeviceCommandsLink {
 public:
  explicit FormLink(TFrmSincronizzazione& form) : form_(form) {}
  bool IsConnected() override { return real_.IsConnected(); }
  bool Connect(const std::string& host) override {
    const bool connected = real_.Connect(host);
    // Set after the real connection attempt and whatever its result, so the form is the engine's
    // link after a refused connection too. The real result is still what the caller gets.
    engine::SetEngineLink(&form_);
    return connected;
  }
  bool ConnectLocalLine() override {
    const bool connected = real_.ConnectLocalLine();
    engine::SetEngineLink(&form_);
    return connected;
  }
  bool ConnectChosenGateway() override {
    const bool connected = real_.ConnectChosenGateway();
    engine::SetEngineLink(&form_);
    return connected;
  }
  // Leaves the engine's link as the connect calls set it; only the connection itself is ended.
  bool Disconnect() override { return real_.Disconnect(); }
  bool KeepsConnection() override { return real_.KeepsConnection(); }
  std::string GetCoreMacAddress() override { return real_.GetCoreMacAddress(); }
  std::string GetCoreIpAddress() override { return real_.GetCoreIpAddress(); }
  std::string OtherCoreThan(TTreeNode* gateway) override { return real_.OtherCoreThan(gateway); }
  bool WriteCoreNetworkSetup(TTreeNode* node, const std::string& ip, const std::string& mac,
                             const std::string& user, const std::string& password) override {
    return real_.WriteCoreNetworkSetup(node, ip, mac, user, password);
  }
  bool ReadCoreNetworkSetup(TTreeNode* node, const std::string& ip, const std::string& mac,
                            const std::string& user, const std::string& password) override {
    return real_.ReadCoreNetworkSetup(node, ip, mac, user, password);
  }
  bool SendFileToCore(TTreeNode* node, const std::string& localFile, const std::string& remotePath) override {
    return real_.SendFileToCore(node, localFile, remotePath);
  }
  void StartTimeout(int milliseconds) override { real_.StartTimeout(milliseconds); }
  bool TimedOut() override { return real_.TimedOut(); }
  void ResetNode(const std::string& physicalId) override { real_.ResetNode(physicalId); }
  void ResetPlant() override { real_.ResetPlant(); }

 private:
  // Bound once, at construction, to the object ConnectionFormLink() returns. This class doesn't
  // own it or the form, so both must outlive it.
  TDeviceCommandsLink& real_ = ConnectionFormLink();
  TFrmSincronizzazione& form_;
};

using gateway_test::Core;

class VuskPlant : public testing::Test {
 protected:
  // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs, so
  // TearDown must cope with a plant that is only partly built.
  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    // The engine's state is shared by the whole process; a fresh one keeps an earlier test from
    // leaking into this one.
    engine::State() = engine::TEngineState();
    harness.Prompter().SetDefaultAnswer(mrYes);
    WriteIniString("AutoSaveProject", "");
    WriteIniString("PreProgramDelay", "0");
    // One index ties everything together: macs[i], panelIds[i], cores[i], gateways[i] and
    // panels[i] belong to the same branch. The simulated cores and the plant's nodes must get the
    // same values, or a node would not match its core.
    const std::array<std::string, 2> macs = {"00:0C:29:AA:BB:01", "00:0C:29:AA:BB:02"};
    const std::array<std::string, 2> panelIds = {"0A1B2C3D4E01", "0A1B2C3D4E02"};
    ASSERT_TRUE(gateway_test::StartCores(cores, macs, panelIds));

    form.FormCreate();
    form.InstallBusEngine(harness.Host());
    form.PlantEditorUpdateArrived = [this](const std::string& hex) { commands.OnUpdateArrived(hex); };
    link.Install(form);
    // Both globals point at members of this fixture, so TearDown has to clear them before the
    // members are destroyed.
    FrmSincronizzazione = &form;
    GatewayLink = &link;
    module.TblDispositivi.Open();

    TTreeNode* plant = harness.Drop("PLANT", nullptr, "Plant");
    ASSERT_NE(plant, nullptr);
    // There is no WHERE because the plant just dropped is the only one. The domain is hexadecimal
    // text of one byte: '17' reaches a panel as 0x17, which is 23 in decimal.
    harness.Execute("UPDATE Impianti SET ImpDomainLen = 1, ImpDomain = '17', ImpGroup = 3");
    TTreeNode* main = harness.Drop("MAIN", plant, "Main");
    ASSERT_NE(main, nullptr);
    for (int i = 0; i < 2; ++i) {
      gateways[i] = harness.Drop("Norvik", main, "");
      ASSERT_NE(gateways[i], nullptr);
      ASSERT_TRUE(harness.Main().SetData(gateways[i], "MAC Address", macs[i]));
      ASSERT_TRUE(harness.Main().SetData(gateways[i], "External IP", cores[i]->gateway.Ip()));
      TTreeNode* plate = harness.Drop("PLATEVyr", gateways[i], "Plate");
      ASSERT_NE(plate, nullptr);
      const std::string& id = panelIds[i];
      // The panel is dropped with the ID its simulated counterpart was started with, so that
      // programming addressed to this node finds a device behind core i.
      panels[i] = harness.Drop("Velmar", plate, "Velmar", &id);
      ASSERT_NE(panels[i], nullptr);
    }
    editor.SavePlant();
    // A removed device that only a committed programming deletes for good.
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspProgramId, DspNeuronId, DspStato, DspDescrizione)"
        " VALUES (1, 'Velmar', '000000000099', 'C', 'Gone')");
    // Forgets the boxes shown while building, so that a test's BoxTexts() holds only what its own
    // commands caused.
    harness.Prompter().ClearRecord();
    // The cores answer from threads of their own, and an adapter may be
    // reached the serial way too: virtual time moves on only when all of
    // them are quiet.
    gui.SetQuietCheck([this] {
      return gateway_test::CoresQuiet(cores) &&
             sim::FormLinesQuiet(form, {&cores[0]->adapter, &cores[1]->adapter});
    });
  }
  // The connection is closed first, while the quiet check, the engine and the globals it may rely
  // on are still in place.
  void TearDown() override {
    if (form.PlantConnected()) form.Disconnect();
    // The check captures this fixture and reads its cores and form, so it must go before they do.
    gui.SetQuietCheck(nullptr);
    form.RemoveBusEngine();
    engine::SetEngineLink(&form);
    FrmSincronizzazione = nullptr;
    GatewayLink = nullptr;
    DeviceCommandState() = TDeviceCommandState{};
    // Puts the ports back to their defaults, so that a port changed for one test does not reach
    // the next.
    GatewayPorts() = TGatewayPorts();
  }

  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : harness.Prompter().Boxes()) texts.push_back(box.text);
    return texts;
  }
  // SetUp leaves one row in state 'C', so the count is "1" and this is false until a committed
  // programming deletes that row.
  bool Committed() { return harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspStato = 'C'") == "0"; }
  // Reads the state held in memory by the tree node, which can differ from the database's until it
  // is saved; StoredState reads the saved one. The cast is unchecked, so the node must be a
  // device's.
  static std::string State(TTreeNode* node) { return static_cast<TTreeNodeDeviceData*>(node->Data())->State; }
  std::string StoredState(TTreeNode* node) {
    return harness.Scalar("SELECT DspStato FROM Dispositivi WHERE DspNeuronId = :id",
                          {static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId});
  }

  // Members are built in this order and destroyed in reverse, and later ones keep hold of earlier
  // ones: the form and link use the harness, the editor uses the module, and the commands use the
  // editor, commandsLink and ui. Reordering them would hand out objects not yet built.
  THostHarness harness{VuskOptions()};
  VirtualGuiThread gui;
  ScopedGuiThread scope{gui};
  gateway_test::Cores cores;
  TFrmSincronizzazione form{harness.Shell(), kPlantDatabaseName};
  TGatewayLink link{harness.Host(), kPlantDatabaseName};
  // The plant code is asked for at each call, not fixed here, because no plant exists until SetUp
  // drops one.
  TDatMdlPlant module{[this] { return harness.Shell().PlantCode(); }};
  TPlantEditorUi editorUi;
  TPlantEditor editor{harness.Host(), module, editorUi};
  ConfirmingUi ui;
  FormLink commandsLink{form};
  TDeviceCommands commands{editor, commandsLink, ui};
  TTreeNode* gateways[2] = {nullptr, nullptr};
  TTreeNode* panels[2] = {nullptr, nullptr};
};

}  // namespace vusk_test
