// The start-up rules: the option "plant", the login-mode choice with and
// without the switch "debug", and the check of a new password typed twice.
#include "corvida/shell/LoginMode.h"

#include <gtest/gtest.h>

#include "platform/CommandLine.h"
#include "platform/MessageBox.h"
#include "plugin-interface/MainInterface.h"

namespace {

struct PlantOptionCase {
  std::vector<std::string> arguments;
  TPlantKindChoice choice;
  std::string kind;
  std::string refused;  // the value the installer is told is not a plant kind
};

// An unknown kind is never taken: plants made under it would be stored with
// an empty kind and never listed again. It is refused, naming the known
// kinds, and the user chooses.
TEST(PlantKindOption, EachValueOfTheOptionDecidesWhetherToAskAndAnUnknownOneIsRefused) {
  const PlantOptionCase cases[] = {
      {{}, TPlantKindChoice::Ask, ""},
      {{"--plant"}, TPlantKindChoice::Ask, ""},
      {{"--plant="}, TPlantKindChoice::Ask, ""},
      {{"--plant=Vyr"}, TPlantKindChoice::Vyr, "Vyr"},
      {{"--plant=Norvik"}, TPlantKindChoice::Vusk, "Vusk"},
      {{"--plant=Vusk"}, TPlantKindChoice::Ask, "", "Vusk"},                // only "Norvik" chooses "Vusk"
      {{"--plant=vyr"}, TPlantKindChoice::Ask, "", "vyr"},                  // case-sensitive
      {{"--plant=Vyr "}, TPlantKindChoice::Ask, "", "Vyr "},                // the value as it stands
      {{"--plants=Vyr"}, TPlantKindChoice::Ask, ""},                        // another option
      {{"--plant=Norvik", "--plant=Vyr"}, TPlantKindChoice::Vusk, "Vusk"},  // the first decides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    ScriptedPrompter prompter;
    prompter.SetDefaultAnswer(mrOk);
    SetCommandLine(c.arguments);
    EXPECT_EQ(PlantKindFromCommandLine(), c.choice);
    EXPECT_EQ(PlantKindText(c.choice), c.kind);
    if (c.refused.empty()) {
      EXPECT_TRUE(prompter.Boxes().empty());
    } else {
      ASSERT_EQ(prompter.Boxes().size(), 1u);
      const std::string& text = prompter.LastBox().text;
      EXPECT_NE(text.find("\"" + c.refused + "\""), std::string::npos) << text;
      EXPECT_NE(text.find("\"Vyr\" and \"Norvik\""), std::string::npos) << text;
    }
  }
  SetCommandLine(std::vector<std::string>{});
}

TEST(DebugSwitch, ReadFromTheCommandLine) {
  SetCommandLine({"--debug"});
  EXPECT_TRUE(DebugSwitchOn());
  SetCommandLine({"--debug=0"});
  EXPECT_FALSE(DebugSwitchOn());
  SetCommandLine(std::vector<std::string>{});
  EXPECT_FALSE(DebugSwitchOn());
}

struct LoginCase {
  bool debugSwitch;
  bool doubleClick;
  int item;
  std::uint8_t mode;
};

TEST(LoginModeChooser, ModeFollowsItemUnlessDebugWasReached) {
  const LoginCase cases[] = {
      {false, false, 0, lmDesign},     {false, false, 1, lmMaintenance},
      {false, true, 1, lmMaintenance},                            // no switch: the double click does nothing
      {true, false, 1, lmMaintenance}, {true, true, 1, lmDebug},  // maintenance chosen, then "DBG": debug
      {true, true, 0, lmDebug},
  };
  for (const auto& c : cases) {
    SetLoginMode(lmMaintenance);
    TLoginModeChooser chooser(c.debugSwitch);
    EXPECT_EQ(chooser.DebugPanelVisible(), c.debugSwitch);
    chooser.Begin();
    EXPECT_EQ(LoginMode(), lmDesign);
    if (c.doubleClick) {
      EXPECT_EQ(chooser.DebugDoubleClick(), c.debugSwitch);
    }
    chooser.Confirm(c.item);
    EXPECT_EQ(LoginMode(), c.mode) << c.debugSwitch << c.doubleClick << c.item;
  }
  SetLoginMode(lmDesign);
}

TEST(PasswordChange, NewPasswordMustMatchItsConfirmationExactly) {
  EXPECT_TRUE(NewPasswordConfirmed("", ""));
  EXPECT_TRUE(NewPasswordConfirmed("s3cr\xE9t", "s3cr\xE9t"));
  EXPECT_FALSE(NewPasswordConfirmed("secret", "Secret"));
  EXPECT_FALSE(NewPasswordConfirmed("secret", "secret "));
  EXPECT_FALSE(NewPasswordConfirmed("", "x"));
}

}  // namespace
