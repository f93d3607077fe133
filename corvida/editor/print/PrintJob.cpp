// The printout's content: records from plant tree nodes or from a callback.
#include "corvida/editor/print/PrintJob.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "platform/Translation.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"

namespace {
// The band's top margin and the gap under a title, in report pixels.
constexpr int kBandTop = 4;
constexpr int kBodyIndent = 8;
}  // namespace

// Counts line feeds only, so an empty text is one line and "a\n" is two.
int LabelLineCount(const std::string& text) {
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// With indent 12 and the default metrics, a one-line title and a two-line body give the title at
// (12, 4), the body at (20, 20) and a height of 20 + 2 x 13 = 46. Without a title the same body
// starts at 4 and the height is 30.
TDetailBand ComposeDetailBand(int indent, const std::string& title, const std::string& body,
                              const TLabelMetrics& metrics) {
  TDetailBand band;
  int height = kBandTop;
  if (!title.empty()) {
    band.HasTitle = true;
    band.Title = {indent, kBandTop, title};
    height = metrics.TitleLineHeight * LabelLineCount(title) + kBandTop;
  }
  if (!body.empty()) {
    band.HasBody = true;
    band.Body = {indent + kBodyIndent, height, body};
    height += metrics.BodyLineHeight * LabelLineCount(body);
  }
  band.Height = height;
  band.Printed = band.HasTitle || band.HasBody;
  return band;
}

void TPrintJob::PrintNodeList(const std::string& title, std::vector<TTreeNode*>* nodes, bool detailed) {
  if (!nodes) throw std::logic_error("NodeList != NULL");
  title_ = title;
  // NeedData looks at the callback first, so a callback left from an earlier call would hide the
  // node list.
  callback_ = nullptr;
  nodes_ = nodes;
  detailed_ = detailed;
  position_ = 0;
}

void TPrintJob::PrintFromCallback(const std::string& title, TPrintLineCallback callback) {
  if (!callback) throw std::logic_error("Callback != NULL");
  title_ = title;
  callback_ = std::move(callback);
  nodes_ = nullptr;
  detailed_ = false;
  position_ = 0;
}

bool TPrintJob::NeedData(TDetailBand& band, const TLabelMetrics& metrics) {
  int indent = kPrintStartIndent;
  std::string title;
  std::string body;
  bool more = false;
  if (callback_) {
    more = true;
    callback_(body, more);
  } else if (nodes_) {
    more = position_ < nodes_->size();
    if (more) {
      TTreeNode* node = (*nodes_)[position_++];
      // The record points at the locals above, so what the node's plug-in writes through it
      // becomes this band's indent, title and body.
      TNodePrintRecord record{&indent, &title, &body};
      main_.PostEventExtended(nullptr, detailed_ ? evNodePrintDetail : evNodePrint, &record, node, 0);
    }
  }
  // At the end the band is reset, and anything the callback wrote along with its "no more data" is
  // dropped.
  band = more ? ComposeDetailBand(indent, title, body, metrics) : TDetailBand{};
  return more;
}

void TPrintJob::Close() {
  // This empties the caller's own vector, which must therefore still exist when the report closes.
  if (nodes_) nodes_->clear();
  nodes_ = nullptr;
  callback_ = nullptr;
}

std::vector<TTreeNode*> PlantPrintNodes(const TTreeNodes& tree) {
  std::vector<TTreeNode*> nodes;
  nodes.reserve(static_cast<std::size_t>(tree.Count()));
  for (TTreeNode* node : tree) {
    const auto* data = static_cast<const TTreeNodeDeviceData*>(node->Data());
    // Only the node itself is left out; its children come up in the loop and are tested on their
    // own.
    if (data && data->State == kStateNotInTree) continue;
    nodes.push_back(node);
  }
  return nodes;
}

std::string PlantPrintTitle(bool detailed) {
  return detailed ? Translate("Plant layout (details)") : Translate("Plant layout (summary)");
}

std::string FooterDateTimeText(long long unixSeconds) {
  const std::time_t when = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
  return text;
}

std::string FooterPageText(int pageNumber) { return Translate("Page ") + std::to_string(pageNumber); }
