// The main window's decisions without a window: the tool buttons through
// page changes and long operations, the refusal of commands while a bus
// operation runs, the Languages menu's captions and the kept window size.
#include "corvida/shell/MainWindowLogic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Settings.h"

namespace {

struct Buttons {
  TToolButtonState sites, structure, diagnostic, factory;
};

Buttons Read(const TToolButtons& b) {
  return {b[tbSites], b[tbStructure], b[tbDiagnostic], b[tbFactoryDefault]};
}

void ExpectState(const TToolButtonState& state, bool enabled, bool pressed, const char* what) {
  EXPECT_EQ(state.Enabled, enabled) << what;
  EXPECT_EQ(state.Pressed, pressed) << what;
}

TEST(ToolButtons, APageIsPressedAndDisabledTheOtherPageUpAndEnabled) {
  TToolButtons buttons;
  buttons.ShowPage(tbSites);
  Buttons b = Read(buttons);
  ExpectState(b.sites, false, true, "sites");
  ExpectState(b.diagnostic, true, false, "diagnostic");
  ExpectState(b.factory, true, false, "factory");
  ExpectState(b.structure, true, false, "structure");
  buttons.ShowPage(tbStructure);
  b = Read(buttons);
  ExpectState(b.structure, false, true, "structure");
  ExpectState(b.sites, true, false, "sites");
}

// A long operation disables all four; its end restores them after the page
// shown, "&Factory default" only for the editor on the physical plant.
TEST(ToolButtons, ALongOperationDisablesAllFourAndItsEndRestoresThePage) {
  struct Case {
    TChildKind child;
    int plantCode;
    bool sitesPressed, structurePressed, factoryEnabled;
  };
  const Case cases[] = {
      {TChildKind::PlantList, 0, true, false, false},
      {TChildKind::PlantEditor, 0, false, true, true},
      {TChildKind::PlantEditor, 5, false, true, false},
      {TChildKind::None, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.child) * 10 + c.plantCode);
    TToolButtons buttons;
    buttons.ShowPage(c.child == TChildKind::PlantEditor ? tbStructure : tbSites);
    buttons.ToggleLongOperation(c.child, c.plantCode);
    EXPECT_TRUE(buttons.AllDisabled());
    buttons.ToggleLongOperation(c.child, c.plantCode);
    ExpectState(buttons[tbSites], !c.sitesPressed, c.sitesPressed, "sites");
    ExpectState(buttons[tbStructure], !c.structurePressed, c.structurePressed, "structure");
    ExpectState(buttons[tbDiagnostic], true, false, "diagnostic");
    ExpectState(buttons[tbFactoryDefault], c.factoryEnabled, false, "factory");
  }
}

TEST(ToolButtons, WithoutAChildBothPagesAreOffered) {
  TToolButtons buttons;
  buttons.ShowPage(tbStructure);
  buttons.NoChild();
  ExpectState(buttons[tbSites], true, false, "sites");
  ExpectState(buttons[tbStructure], true, false, "structure");
}

// A factory reset or a programming makes the window refuse the commands that
// would take away the windows it works on, and only for its time.
TEST(BusOperation, RunsWhileTheWindowsOwnOperationOrTheBusIsBusy) {
  TMainState state;
  EXPECT_FALSE(state.BusOperationRunning());
  {
    TLongOperation reset(state);
    EXPECT_TRUE(state.BusOperationRunning());
    {
      TLongOperation nested(state);
      EXPECT_TRUE(state.BusOperationRunning());
    }
    EXPECT_TRUE(state.BusOperationRunning());
  }
  EXPECT_FALSE(state.BusOperationRunning());
  bool busy = true;
  state.BusBusy = [&busy] { return busy; };
  EXPECT_TRUE(state.BusOperationRunning());
  busy = false;
  EXPECT_FALSE(state.BusOperationRunning());
}

TEST(LanguagesMenu, EnglishIsOfferedBesideTheInstalledCatalogues) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(LanguageMenuNames({}), Names{"English"});
  EXPECT_EQ(LanguageMenuNames({"Deutsch", "Italiano"}), (Names{"English", "Deutsch", "Italiano"}));
  EXPECT_EQ(LanguageMenuNames({"Deutsch", "English"}), (Names{"Deutsch", "English"}));
}

TEST(WindowPlacement, KeptAndReadBackOnlyWhenUsable) {
  std::filesystem::remove(GetIniFileName());
  EXPECT_FALSE(ReadWindowPlacement("Test").Known);
  TWindowPlacement placement;
  placement.Left = -4;
  placement.Top = 20;
  placement.Width = 1010;
  placement.Height = 700;
  placement.Maximized = true;
  WriteWindowPlacement("Test", placement);
  const TWindowPlacement read = ReadWindowPlacement("Test");
  EXPECT_TRUE(read.Known);
  EXPECT_EQ(read.Left, -4);
  EXPECT_EQ(read.Top, 20);
  EXPECT_EQ(read.Width, 1010);
  EXPECT_EQ(read.Height, 700);
  EXPECT_TRUE(read.Maximized);
  for (const char* bad : {"", "1,2,3", "1,2,0,5", "a,b,c,d", "1,2,-5,9"}) {
    WriteIniString("TestPlacement", bad);
    EXPECT_FALSE(ReadWindowPlacement("Test").Known) << bad;
  }
  std::filesystem::remove(GetIniFileName());
}

}  // namespace

// The caption names the current plant, and with no plant chosen (an empty
// name) it is the program's caption alone, without a dangling " - ".
TEST(MainState, TheCaptionNamesThePlantOrNothing) {
  TMainState state;
  std::string shown;
  state.ShowCaption = [&shown](const std::string& caption) { shown = caption; };
  const std::pair<std::string, std::string> cases[] = {
      {"Entr\xE9"
       "e nord",
       "Ostrel - Corvida/IP - Entr\xE9"
       "e nord"},
      {"", "Ostrel - Corvida/IP"},
  };
  for (const auto& [name, caption] : cases) {
    state.SetCurrentPlant(3, name);
    EXPECT_EQ(shown, caption) << name;
    EXPECT_EQ(state.PlantName(), name);
  }
}
