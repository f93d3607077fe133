// The audio/video lines view: the plant's devices grouped by the lines they
// use (each node's "$$AVLines", items separated by ","), as a second tree,
// and the line callback that prints that tree. Reads the plant only through
// the plug-ins' answers; changes nothing. GUI thread only.
#pragma once

#include <string>

#include "corvida/editor/print/PrintJob.h"

class TMainInterface;
class TTreeNode;
class TTreeNodes;

// Pictures of the lines tree: the root, a line, and the plant tree's device
// pictures shifted by kLinesPictureOffset.
inline constexpr int kLinesRootPicture = 0;
inline constexpr int kLinesLinePicture = 1;
inline constexpr int kLinesPictureOffset = 2;

// Rebuilds `lines` (cleared first) from the subtree of the plant tree's first
// node `plantFirst`, visited in pre-order: one root "Audio/Video lines"
// (translated), under it one node "# <line>" per line in use, and under each
// line one node per use by a device (its text, its type's picture + 2).
// Items that are empty or "0" name no line; lines group by their exact text.
// Every level is sorted by text, as the tree view keeps it.
void BuildAudioVideoLines(TMainInterface& main, TTreeNode* plantFirst, TTreeNodes& lines);

// Prints a lines tree one node per call, by absolute index: the body is
// 2 x level + 2 blanks and the node's text. At the end it reports no more
// data and starts again from the first node.
class TLinesPrintCallback {
 public:
  explicit TLinesPrintCallback(const TTreeNodes& lines) : lines_(lines) {}
  void operator()(std::string& body, bool& moreData);

 private:
  const TTreeNodes& lines_;
  int index_ = 0;
};
