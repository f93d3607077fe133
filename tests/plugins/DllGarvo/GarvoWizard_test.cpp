// The block controller's insert wizard with an identifier given and several
// copies: the real plant editor's wizard drives the real DllGarvo through the
// host test harness.
#include <gtest/gtest.h>

#include <string>

#include "corvida/editor/wizards/BuildingWizards.h"
#include "plugin-interface/DragAndDropState.h"
#include "tests/plugins/DllGarvo/BlockFixture.h"
#include "tests/plugins/PlantProgramming/WizardAnswers.h"

namespace block_test {
namespace {

using GarvoWizardTest = BlockTest;

// The identifier serves the first controller only: the copies after it get
// virtual identifiers of their own, and nothing is refused as a duplicate.
TEST_F(GarvoWizardTest, AGivenIdentifierServesTheFirstCopyOnly) {
  const std::string given = "0A0B0C0D0E0F";
  WizardAnswers answers;
  answers.Copies = 3;
  TDragAndDropState& state = harness.Shell().DragAndDrop;
  state.Kind = ddkInsert;
  state.Target = plant;
  state.ProgramId = "Garvo";
  state.Description = "Garvo";
  state.PhysicalId = given;
  state.Interface = harness.Registry().Find("Garvo")->Interface;
  TWizard wizard(harness.Host(), answers);
  ASSERT_EQ(wizard.Play(kWizardGarvo, &state), 1);

  EXPECT_TRUE(TakeBoxes().empty());
  ASSERT_EQ(plant->Count(), 3);
  TTreeNode* first = plant->GetFirstChild();
  TTreeNode* second = first->GetNextSibling();
  TTreeNode* third = second->GetNextSibling();
  EXPECT_EQ(Id(first), given);
  EXPECT_EQ(Data(first).State, kStateIdentified);
  for (TTreeNode* copy : {second, third}) {
    EXPECT_NE(Id(copy).find('$'), std::string::npos) << Id(copy);
    EXPECT_EQ(Data(copy).State, kStateVirtual);
  }
  EXPECT_NE(Id(second), Id(third));
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Garvo"), "3");
}

}  // namespace
}  // namespace block_test
