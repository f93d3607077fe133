// The bus monitor window against the simulated bus: it records a
// programming run of the two-panel plant and the messages the devices send
// afterwards, shows them decoded and coloured by class, hides and shows
// classes by its check boxes, and exports the log in its text and CSV
// forms. The window is captured as bus-monitor.png into the folder named by
// CORVIDA_SCREENSHOT_DIR (a scratch folder when none is named).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corvida/plant/PlantMaintenance.h"
#include "corvida/sync/ui/DlgMonitor.h"
#include "corvida/sync/ui/DlgScegliEsportaMessaggi.h"
#include "platform/wx/WxText.h"
#include "tests/plugins/PlantProgramming/ProgrammingRig.h"
#include "tests/support/WxTestApp.h"

namespace {

using Millis = GuiThreadServices::Millis;

class ProgrammingUi : public TDeviceCommandsUi {
 public:
  bool ConfirmProgramming(TProgrammingOptions&) override { return true; }
};

void Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxMilliSleep(10);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Answers the export chooser, once it is shown modally, with `choice` (the
// radio button to check), the range and the file name.
void AnswerExport(std::function<void(TDlgScegliEsportaMessaggi&)> fill, int attempts = 200) {
  wxTheApp->CallAfter([fill, attempts] {
    for (wxWindow* window : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<TDlgScegliEsportaMessaggi*>(window);
      if (dialog && dialog->IsModal()) {
        fill(*dialog);
        dialog->EndModal(wxID_OK);
        return;
      }
    }
    if (attempts > 0) AnswerExport(fill, attempts - 1);
  });
}

class MonitorWindow : public testing::Test, protected two_panel_plant::ProgrammingRig<ProgrammingUi> {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DlgMonitor_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    ASSERT_TRUE(harness.Ready());
    Connect();
    ASSERT_TRUE(two_panel_plant::Build(harness, panels));
    editor.SavePlant();
    FrmSincronizzazione = &form;
    monitor = new TDlgMonitor(nullptr, kPlantDatabaseName);
    form.SetMonitor(&monitor->Core());
  }
  void TearDown() override {
    if (monitor) {
      form.SetMonitor(nullptr);
      delete monitor;
    }
    FrmSincronizzazione = nullptr;
    Disconnect();
  }

  // Lets the adapter's replies in until `done` (the rig's quiet line holds
  // virtual time while they are on their way).
  bool WaitFor(const std::function<bool()>& done) { return gui.WaitUntil(done, Millis(5000)); }
  std::vector<std::string> ListRows() {
    std::vector<std::string> rows;
    wxListCtrl* list = monitor->DBCtrlGrdMessages;
    for (long i = 0; i < list->GetItemCount(); ++i) {
      rows.push_back(FromWx(list->GetItemText(i, 0)) + "|" + FromWx(list->GetItemText(i, 2)));
    }
    return rows;
  }
  void ShowClass(int box, bool shown) {
    monitor->CheckBoxes[static_cast<std::size_t>(box)]->SetValue(shown);
    monitor->CheckBoxClick(box);
  }
  std::string Export(const std::string& name, std::function<void(TDlgScegliEsportaMessaggi&)> choose) {
    const std::string path = (std::filesystem::path(harness.Folder()) / name).string();
    std::filesystem::remove(path);
    AnswerExport([choose, path](TDlgScegliEsportaMessaggi& dialog) {
      choose(dialog);
      dialog.EdtFileName->SetValue(ToWx(path));
    });
    monitor->BtnEsportaMessaggiClick();
    return ReadFile(path);
  }

  static inline bool started_ = false;
  TTreeNode* panels[2] = {nullptr, nullptr};
  TDlgMonitor* monitor = nullptr;
};

TEST_F(MonitorWindow, RecordsAProgrammingRunFiltersItsClassesAndExportsIt) {
  monitor->SetSize(wxSize(1000, 600));
  monitor->Show();
  Pump(5);
  EXPECT_EQ(FromWx(monitor->EdtNumeroMessagi->GetValue()), "0");
  EXPECT_TRUE(monitor->BtnStart->IsEnabled());
  EXPECT_FALSE(monitor->BtnStop->IsEnabled());

  // Recording connects the plant; the programming run then keeps the
  // connection it found.
  monitor->BtnStartClick();
  ASSERT_TRUE(monitor->Core().IsRecording());
  EXPECT_TRUE(form.PlantConnected());
  EXPECT_FALSE(monitor->BtnStart->IsEnabled());
  EXPECT_FALSE(monitor->BtnEsportaMessaggi->IsEnabled());
  // The replies are awaited as the editor's own connection
  // would have arranged.
  engine::SetEngineLink(&link.engine);
  commands.ProgramPlant();
  EXPECT_EQ(harness.Prompter().Boxes().back().text, "Download completed");
  const int programming = monitor->DBCtrlGrdMessages->GetItemCount();
  ASSERT_GT(programming, 10);
  // The panels' replies are general lines: their code and bytes.
  const std::vector<std::string> replies = ListRows();
  EXPECT_EQ(replies[0].substr(0, 8), "1|code [") << replies[0];

  // A door panel (address 120) opens the door for everyone; Zq packets go
  // up, twice, and down with a bad checksum.
  first.Subnet = 1;
  adapter.DeliverDeviceMessage(first, {0x05, 0x00, 0x78, 0x00, 0x00});
  const sim::Bytes call = {0xFA, 0x80, 0x00, 0xFF, 0x00, 0x78, 0x01, 0x00, 0x79, 0, 0, 0};
  adapter.DeliverDeviceMessage(first, call);
  adapter.DeliverDeviceMessage(first, call);
  adapter.DeliverDeviceMessage(first, {0xF9, 0x40, 0x00, 0xFF, 0x00, 0x78, 0x07, 0x00, 0x00, 0, 0, 0});
  ASSERT_TRUE(WaitFor([&] { return monitor->Core().MessageCounter() == programming + 4; }));
  const std::string panel = "120 (" + panels[0]->Text() + ") ";
  Pump(5);
  EXPECT_EQ(FromWx(monitor->EdtNumeroMessagi->GetValue()), std::to_string(programming + 4));
  // Repetitions are hidden at first.
  std::vector<std::string> rows = ListRows();
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(programming + 3));
  const std::string n = std::to_string(programming + 1);
  EXPECT_EQ(rows[rows.size() - 3], n + "|door open command from " + panel + " to 0 (broadcast) ");
  EXPECT_EQ(rows[rows.size() - 2], std::to_string(programming + 2) + "|(" + panel + ") E.P. call");
  EXPECT_EQ(rows.back(), std::to_string(programming + 4) + "|");

  // Without LON lines and with repetitions: the Zq lines only.
  ShowClass(0, false);
  ShowClass(3, true);
  Pump(3);
  EXPECT_EQ(ListRows(),
            (std::vector<std::string>{std::to_string(programming + 2) + "|(" + panel + ") E.P. call",
                                      std::to_string(programming + 3) + "|(" + panel + ") E.P. call",
                                      std::to_string(programming + 4) + "|"}));
  // Without "Errors DW" too: the faulty packet going down goes.
  ShowClass(5, false);
  EXPECT_EQ(monitor->DBCtrlGrdMessages->GetItemCount(), 2);

  // The picture, with every class shown but the faulty ones going down.
  ShowClass(0, true);
  Pump(10);
  {
    const std::string folder = wx_test::PictureFolder();
    const wxRect r = monitor->GetScreenRect();
    const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                                std::to_string(r.y) + " +repage " + folder + "/bus-monitor.png";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  monitor->BtnStopClick();
  EXPECT_FALSE(monitor->Core().IsRecording());
  ASSERT_TRUE(monitor->BtnEsportaMessaggi->IsEnabled());

  // All rows in the text form, whatever the boxes say.
  const std::vector<std::string> all = Lines(
      Export("monitor.txt", [](TDlgScegliEsportaMessaggi& dialog) { dialog.RadGrpAll->SetValue(true); }));
  ASSERT_EQ(all.size(), static_cast<std::size_t>(programming + 4));
  EXPECT_EQ(all[0].substr(0, 7), "     1 ");
  EXPECT_EQ(all[0].substr(26, 7), "  code ") << all[0];
  EXPECT_EQ(all.back().substr(0, 6),
            std::string(6 - std::to_string(programming + 4).size(), ' ') + std::to_string(programming + 4));
  EXPECT_EQ(all.back().substr(all.back().size() - 1), "-");

  // The last four as CSV, under the boxes: the faulty packet going down stays
  // out.
  const std::vector<std::string> range = Lines(Export("monitor.csv", [&](TDlgScegliEsportaMessaggi& dialog) {
    dialog.RadGrpRange->SetValue(true);
    dialog.EdtDa->SetValue(ToWx(n));
    dialog.EdtA->SetValue(ToWx(std::to_string(programming + 4)));
  }));
  ASSERT_EQ(range.size(), 3u);
  EXPECT_EQ(range[0].substr(6, 1), ";");
  EXPECT_TRUE(EndsWith(range[0], "; door open command from " + panel + " to 0 (broadcast) ")) << range[0];
  EXPECT_TRUE(EndsWith(range[2], ";u(" + panel + ") E.P. call")) << range[2];
  EXPECT_EQ(monitor->DBCtrlGrdMessages->GetItemCount(), programming + 3);

  // Hiding the window disconnects the plant the monitor connected.
  monitor->Hide();
  Pump(3);
  EXPECT_FALSE(form.PlantConnected());
}

}  // namespace
