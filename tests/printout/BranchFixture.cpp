// The branch classes for the host harness.
#include "tests/printout/BranchFixture.h"

#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MetaVariables.h"

// Supplies what the branch tests need around a host harness: its start-up options, a way to set a
// node's lines and a text picture of a tree. The options come first, since a harness is built from
// them; the helpers then reach node data through that harness's Main().
THostHarnessOptions BranchHarnessOptions() {
  THostHarnessOptions options;
  options.Types.clear();
  const char* classes[][2] = {{"SITE", "Site"},           {"GARVO", "Garvo block"}, {"BLOCKZq", "Zq block"},
                              {"USERS", "User group"},    {"USER", "Call"},         {"RECV", "Receiver"},
                              {"PLATEZq", "Entry plate"}, {"Simbra", "Entry panel"}};
  int order = 1000;
  for (const auto& [programId, description] : classes) {
    THarnessDeviceType type;
    type.ProgramId = programId;
    type.Description = description;
    type.DataTable = "BranchDevice.db";
    // Steps before each use: SITE gets 1010, GARVO 1020 and so on to 1080 for Simbra.
    type.LoadOrder = order += 10;
    type.Object = "libDllBranchTestDevice.so";
    type.Icon = std::string(programId) + ".svg";
    options.Types.push_back(type);
  }
  options.Sql = {
      "CREATE TABLE BranchDevice (ImpCodice INTEGER, DspNeuronId TEXT(12), CfgValue TEXT(20), "
      "CfgLines TEXT(40));"};
  return options;
}

void SetLines(THostHarness& harness, TTreeNode* node, const std::string& lines) {
  harness.Main().SetData(node, kMetaAVLines, lines);
}

std::string Outline(THostHarness& harness, TTreeNode* first, bool withClass) {
  std::string text;
  // Indents count from the first node's own level, so a block at level 1 starts at the margin. A
  // null `first` gives an empty text.
  const int base = first ? first->Level() : 0;
  for (TTreeNode* top = first; top; top = top->GetNextSibling()) {
    for (TTreeNode* node = top; node; node = NextInSubtree(node, top)) {
      text += std::string(2 * static_cast<std::size_t>(node->Level() - base), ' ') + node->Text();
      if (withClass) text += " [" + harness.Main().GetData(node, kMetaClassId) + "]";
      text += "\n";
    }
  }
  return text;
}
