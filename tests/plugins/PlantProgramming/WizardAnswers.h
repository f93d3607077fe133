// The building wizards' dialog answered as a user would: the counts a test
// sets, no derived devices.
#pragma once

#include <string>

#include "corvida/editor/wizards/BuildingWizards.h"
#include "platform/tree/TreeNodes.h"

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
