// The building wizards' dialog answered as a user would: the counts a test
// sets, no derived devices; and a drop through a wizard with those answers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "corvida/editor/wizards/BuildingWizards.h"
#include "corvida/plant/DeviceRegistry.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/DragAndDropState.h"
#include "tests/support/host/HostHarness.h"

class WizardAnswers : public TWizardDialog {
 public:
  int Copies = 1;
  int Calls = 1;
  int Entries = 1;
  bool ExecuteGarvo(const std::string&, int& copies, int& derived, TTreeNode*, const std::string&,
                    std::string& callDescription, std::string& callCode, int& calls, const std::string&,
                    std::string& blockDescription) override {
    copies = Copies;
    calls = Calls;
    derived = -1;
    callDescription = "Flat";
    callCode = "7";
    blockDescription = "Block ";
    return true;
  }
  bool ExecuteZq(const std::string&, int& copies, int& derived, TTreeNode*, const std::string&, int& entries,
                 const std::string&, int& calls, const std::string&) override {
    copies = Copies;
    entries = Entries;
    calls = Calls;
    derived = -1;
    return true;
  }
};

// Drops `classId` on `target` through the wizard `name` the editor runs for
// it, answered by `answers`.
inline void PlayWizard(THostHarness& harness, WizardAnswers& answers, const std::string& classId,
                       TTreeNode* target, const char* name) {
  TDragAndDropState& state = harness.Shell().DragAndDrop;
  state.Kind = ddkInsert;
  state.Target = target;
  state.ProgramId = classId;
  state.Description = classId;
  state.PhysicalId.clear();
  state.Interface = harness.Registry().Find(classId)->Interface;
  TWizard wizard(harness.Host(), answers);
  ASSERT_EQ(wizard.Play(name, &state), 1);
}
