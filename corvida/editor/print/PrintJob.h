// The content of the program's one printout: a title and a list of detail
// lines, taken either from plant tree nodes (each node's plug-in writes its
// line on evNodePrint or evNodePrintDetail) or from a callback that yields
// one line at a time. The report layer asks for one detail band at a time;
// this unit composes it without any window. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TMainInterface;
class TTreeNode;
class TTreeNodes;

// Yields the next line of a printout into `body` and sets `moreData` false
// when it has no line left.
using TPrintLineCallback = std::function<void(std::string& body, bool& moreData)>;

// One text of a detail band, placed in report pixels (1/96 inch) from the
// band's top left corner. The text may hold line breaks; it never wraps.
struct TPrintLabel {
  int Left = 0;
  int Top = 0;
  std::string Text;
};

// The height one text line of each label takes, in report pixels; the
// report layer measures its fonts and passes them in.
struct TLabelMetrics {
  int TitleLineHeight = 16;  // fixed pitch, 10 point, bold
  int BodyLineHeight = 13;   // fixed pitch, 8 point
};

// One detail band: its labels and its height. `Printed` is false for a
// record that shows neither title nor body: such a band takes no space.
struct TDetailBand {
  bool Printed = false;
  bool HasTitle = false;
  bool HasBody = false;
  TPrintLabel Title;
  TPrintLabel Body;
  int Height = 0;
};

// The indent a record starts with, in report pixels.
inline constexpr int kPrintStartIndent = 12;

// Lays out one detail record: the title at (indent, 4), the body 8 pixels
// further right below the title (or at the top 4 when there is no title).
TDetailBand ComposeDetailBand(int indent, const std::string& title, const std::string& body,
                              const TLabelMetrics& metrics);

// The number of text lines of a label: 1 + the line breaks in `text`.
int LabelLineCount(const std::string& text);

// The state of one print: its title, and either a node list or a line
// callback. Made per print, used once.
class TPrintJob {
 public:
  // `main` delivers the print events to the nodes' plug-ins.
  explicit TPrintJob(TMainInterface& main) : main_(main) {}

  // Prints `nodes` (plant tree nodes in print order, owned by the caller,
  // kept by address until Close) under `title`; `detailed` chooses
  // evNodePrintDetail over evNodePrint. Forgets any callback. Throws
  // std::logic_error("NodeList != NULL") for a null list.
  void PrintNodeList(const std::string& title, std::vector<TTreeNode*>* nodes, bool detailed);
  // Prints the lines `callback` yields under `title`; forgets any node list,
  // detail flag off. Throws std::logic_error("Callback != NULL") for an
  // empty callback.
  void PrintFromCallback(const std::string& title, TPrintLineCallback callback);

  const std::string& Title() const { return title_; }
  bool Detailed() const { return detailed_; }

  // Before each (re)print: starts the node list again from its first node.
  void BeforePrint() { position_ = 0; }
  // The next record into `band`: true while there is one (the band may
  // still be unprinted when its node wrote nothing), false at the end.
  bool NeedData(TDetailBand& band, const TLabelMetrics& metrics);
  // The report closes: empties the node list it was given and forgets the
  // callback.
  void Close();

 private:
  TMainInterface& main_;
  std::string title_;
  std::vector<TTreeNode*>* nodes_ = nullptr;
  std::size_t position_ = 0;
  bool detailed_ = false;
  TPrintLineCallback callback_;
};

// The nodes of a plant layout printout: every node of `tree` in pre-order
// whose record's stored state is not "#" (nodes without a record are kept).
std::vector<TTreeNode*> PlantPrintNodes(const TTreeNodes& tree);

// The translated title of the plant layout printout: "Plant layout
// (details)" or "Plant layout (summary)".
std::string PlantPrintTitle(bool detailed);

// The texts of the page footer: the date and time at the left (`now` in the
// local time, "dd/mm/yyyy hh:mm:ss") and "Page " + the page number at the right.
std::string FooterDateTimeText(long long unixSeconds);
std::string FooterPageText(int pageNumber);
