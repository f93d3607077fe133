// The audio/video lines view and its print.
#include "corvida/editor/print/AudioVideoLines.h"

#include <strings.h>

#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "platform/tree/WalkTree.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"

namespace {

// Text order of the tree view: without regard to case, then with it.
bool TextLess(const TTreeNode& a, const TTreeNode& b) {
  const int folded = strcasecmp(a.Text().c_str(), b.Text().c_str());
  // Case decides only between texts that are otherwise equal: "Amp" comes before "amp". Only
  // identical texts compare as equal, so the order does not depend on the insertion order of
  // differing ones.
  return folded != 0 ? folded < 0 : a.Text() < b.Text();
}

// Searches direct children only and matches the exact text, case included; null when there is
// none.
TTreeNode* FindChild(TTreeNode* parent, const std::string& text) {
  for (TTreeNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child->Text() == text) return child;
  }
  return nullptr;
}

}  // namespace

// Rebuilds `lines` as three levels: a root, one node per line number, and under it the devices
// that use the line. A device listing several lines appears under each of them.
void BuildAudioVideoLines(TMainInterface& main, TTreeNode* plantFirst, TTreeNodes& lines) {
  lines.BeginUpdate();
  lines.Clear();
  TTreeNode* root = lines.AddChild(nullptr, Translate("Audio/Video lines"));
  root->SetImageIndex(kLinesRootPicture);
  root->SetSelectedIndex(kLinesRootPicture);
  WalkTree(plantFirst, woPreOrder, [&](TTreeNode* device) {
    std::string rest = main.GetData(device, kMetaAVLines);
    // Splits at commas and skips empty items and "0": "3,,0,7" puts the device under "# 3" and "#
    // 7".
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      const std::string item = rest.substr(0, comma);
      rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
      if (item.empty() || item == "0") continue;
      const std::string lineText = "# " + item;
      // An existing line node is reused, so devices sharing a line gather under one node.
      TTreeNode* line = FindChild(root, lineText);
      if (!line) {
        line = lines.AddChild(root, lineText);
        line->SetImageIndex(kLinesLinePicture);
        line->SetSelectedIndex(kLinesLinePicture);
      }
      const int picture = main.GetImageIndex(main.GetData(device, kMetaClassId)) + kLinesPictureOffset;
      TTreeNode* use = lines.AddChild(line, device->Text());
      use->SetImageIndex(picture);
      use->SetSelectedIndex(picture);
    }
    return 0;
  });
  // The order is by text and not by number: "# 10" comes before "# 2".
  lines.SortChildren(nullptr, TextLess, true);
  for (TTreeNode* node : lines) node->SetExpanded(true);
  lines.EndUpdate();
}

// Each call hands out one tree node as a print line. After the last one it reports no more data
// and returns to the start, so the same object can print again.
void TLinesPrintCallback::operator()(std::string& body, bool& moreData) {
  if (index_ < lines_.Count()) {
    const TTreeNode* node = lines_.Item(index_++);
    // Two spaces per level plus two: level 0 is indented by 2, level 2 by 6.
    body = std::string(2 * static_cast<std::size_t>(node->Level()) + 2, ' ') + node->Text();
    moreData = true;
    return;
  }
  moreData = false;
  index_ = 0;
}
