// The plant printout without windows: the records each node's plug-in
// writes, their bands, the pages laid out from them, the PDF drawn from the
// pages, and the audio/video lines view with its print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvida/editor/print/AudioVideoLines.h"
#include "corvida/editor/print/PrintJob.h"
#include "corvida/editor/print/PrintJobReport.h"
#include "corvida/report/ReportDocument.h"
#include "corvida/report/ReportPdf.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/printout/BranchFixture.h"

namespace fs = std::filesystem;

namespace {

// 2026-01-02 03:04:05 UTC; the footer shows it in local time.
constexpr long long kPrintTime = 1767323045;

// The compared parts of one detail band, copied out because Records reuses its band object. The
// values are filled in by position, so the field order must match the push_back there.
struct Record {
  bool Printed;
  int TitleLeft;
  std::string Title;
  int BodyLeft;
  int BodyTop;
  std::string Body;
  int Height;
};

// Runs the job as a report would: BeforePrint goes back to the start, then NeedData fills one band
// a call until it returns false. That makes it repeatable on the same job. Nodes that print
// nothing still give a record, with Printed false.
std::vector<Record> Records(TPrintJob& job) {
  std::vector<Record> records;
  job.BeforePrint();
  TDetailBand band;
  while (job.NeedData(band, TLabelMetrics{})) {
    records.push_back({band.Printed, band.Title.Left, band.Title.Text, band.Body.Left, band.Body.Top,
                       band.Body.Text, band.Height});
  }
  return records;
}

// A PDF literal string's text (the escapes the writer uses undone).
std::string Unescape(const std::string& literal) {
  std::string text;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    // The character after a backslash is taken as it stands, so "\(" gives "(" and a doubled
    // backslash gives one. A lone backslash at the very end is kept.
    if (literal[i] == '\\' && i + 1 < literal.size()) ++i;
    text += literal[i];
  }
  return text;
}

// Turns a label's left position in report pixels into millimetres from the page's left edge; the
// details start 12.7 mm in.
double DetailX(int pixels) { return 12.7 + pixels * kMmPerReportPixel; }

// A plant that is one chain of five nodes, levels 0 to 4. The two ends have texts beginning with
// "silent", so their plug-in writes nothing and just the three nodes between them print, at
// indents 18, 26 and 34.
class PlantPrintoutTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(harness_.Ready());
    // The order is fixed by the plug-in, which accepts a class only under its own parent class:
    // each drop needs the node from the one before.
    site_ = harness_.Drop("SITE", nullptr, "silent site");
    block_ = harness_.Drop("GARVO", site_, "Gate block");
    users_ = harness_.Drop("USERS", block_, "Users");
    call_ = harness_.Drop("USER", users_, "Call 1");
    receiver_ = harness_.Drop("RECV", call_, "silent receiver");
    ASSERT_NE(receiver_, nullptr);
    // This caption is bound to the field CfgValue, which the detailed print shows as "Value 711".
    harness_.Main().SetData(call_, "Block user call code", "711");
  }

  THostHarness harness_{BranchHarnessOptions()};
  TTreeNode* site_ = nullptr;
  TTreeNode* block_ = nullptr;
  TTreeNode* users_ = nullptr;
  TTreeNode* call_ = nullptr;
  TTreeNode* receiver_ = nullptr;
};

// Checks the band arithmetic alone, without a harness or plug-ins. An absent title lets the body
// move up into its place, and a band with neither label counts as not printed.
TEST(PrintDetailBand, LabelsFollowTheIndentAndStretchWithTheirText) {
  struct Case {
    const char* Title;
    const char* Body;
    bool Printed;
    int BodyTop;
    int Height;
  };
  // A band has 4 pixels on top, then 16 for a title line and 13 for each body line: "Title" with
  // "one\ntwo" puts the body at 4 + 16 = 20 and ends at 20 + 26 = 46. BodyTop is not compared in
  // the rows without a body.
  const Case cases[] = {
      {"Title", "", true, 0, 4 + 16},
      {"", "Body", true, 4, 4 + 13},
      {"Title", "one\ntwo", true, 20, 20 + 26},
      {"", "", false, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Title) + "|" + c.Body);
    // 26 is the indent the test plug-in gives a node at level 2 (2 * 8 + 10); the body is expected
    // 8 pixels further right, at 34.
    const TDetailBand band = ComposeDetailBand(26, c.Title, c.Body, TLabelMetrics{});
    EXPECT_EQ(band.Printed, c.Printed);
    EXPECT_EQ(band.Height, c.Height);
    if (band.HasTitle) {
      EXPECT_EQ(band.Title.Left, 26);
      EXPECT_EQ(band.Title.Top, 4);
    }
    if (band.HasBody) {
      EXPECT_EQ(band.Body.Left, 34);
      EXPECT_EQ(band.Body.Top, c.BodyTop);
    }
  }
}

TEST_F(PlantPrintoutTest, EachNodeWritesItsLineAtItsDepth) {
  std::vector<TTreeNode*> nodes = PlantPrintNodes(harness_.Tree());
  ASSERT_EQ(nodes.size(), 5u);
  TPrintJob job(harness_.Main());
  // The job is handed the address of the list, and its Close empties that very list, so `nodes` is
  // declared first and outlives the job.
  job.PrintNodeList("Plan", &nodes, false);
  const std::vector<Record> summary = Records(job);
  ASSERT_EQ(summary.size(), 5u);
  // The site's and the receiver's plug-in write nothing: no space taken.
  EXPECT_FALSE(summary[0].Printed);
  EXPECT_FALSE(summary[4].Printed);
  const char* titles[] = {"Gate block", "Users", "Call 1"};
  // In this single chain a node's place in the list is also its level, so i serves for both: the
  // call, at 3, has its title at 3 * 8 + 10 = 34.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(summary[i].Printed);
    EXPECT_EQ(summary[i].Title, titles[i - 1]);
    EXPECT_EQ(summary[i].TitleLeft, i * 8 + 10);
    EXPECT_EQ(summary[i].Body, "");
    EXPECT_EQ(summary[i].Height, 20);
  }

  // Asked again from the start (a reprint), the detailed print adds bodies.
  job.PrintNodeList("Plan", &nodes, true);
  const std::vector<Record> detailed = Records(job);
  ASSERT_EQ(detailed.size(), 5u);
  // The record keeps the plug-in's line feed and carriage return pairs unchanged. The call has no
  // lines set, so the last line ends after its blank.
  EXPECT_EQ(detailed[3].Body, "Class USER\n\rValue 711\n\rLines ");
  EXPECT_EQ(detailed[3].BodyLeft, 42);
  EXPECT_EQ(detailed[3].BodyTop, 20);
  // Each line feed and carriage return pair counts as one line break, giving three body lines: 20
  // + 39 = 59.
  EXPECT_EQ(detailed[3].Height, 20 + 3 * 13);
  // A further run without a new PrintNodeList gives all five records again, because BeforePrint
  // rewinds the job.
  EXPECT_EQ(Records(job).size(), 5u);

  job.Close();
  EXPECT_TRUE(nodes.empty());
}

TEST_F(PlantPrintoutTest, NodesNotInTheTreeAreLeftOutAndNullInputsAreRefused) {
  // The state is written straight into the node's data, so the node stays in the tree object and
  // only its state changes. The call and receiver below it are still listed: leaving out a node
  // does not leave out its subtree.
  static_cast<TTreeNodeDeviceData*>(users_->Data())->State = kStateNotInTree;
  const std::vector<TTreeNode*> nodes = PlantPrintNodes(harness_.Tree());
  EXPECT_EQ(nodes, (std::vector<TTreeNode*>{site_, block_, call_, receiver_}));

  TPrintJob job(harness_.Main());
  // EXPECT_THROW sees only the exception's type, so the inner try checks the message and throws it
  // on again. Without the rethrow the macro would report that nothing was thrown.
  EXPECT_THROW(
      try { job.PrintNodeList("x", nullptr, false); } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "NodeList != NULL");
        throw;
      },
      std::logic_error);
  EXPECT_THROW(
      try { job.PrintFromCallback("x", nullptr); } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Callback != NULL");
        throw;
      },
      std::logic_error);
}

// Follows the same plant through both stages: first the laid-out page in millimetres, then the PDF
// text read back and compared with that page.
TEST_F(PlantPrintoutTest, ThePlantLayoutRendersToPdfWithTitleLinesByDepthAndFooter) {
  std::vector<TTreeNode*> nodes = PlantPrintNodes(harness_.Tree());
  TPrintJob job(harness_.Main());
  job.PrintNodeList(PlantPrintTitle(false), &nodes, false);
  const TReportDocument document = LayOutPrintJob(job, kPrintTime);

  ASSERT_EQ(document.Pages.size(), 1u);
  const TReportPage& page = document.Pages[0];
  // The footer depends on the machine's time zone, so the expected text comes from the formatting
  // function and not from a fixed string.
  const std::string date = FooterDateTimeText(kPrintTime);
  EXPECT_EQ(PageLines(page), (std::vector<std::string>{"Plant layout (summary)", "Gate block", "Users",
                                                       "Call 1", date, "Page 1"}));
  // The title, three details and the footer: the two silent nodes get no band at all.
  ASSERT_EQ(page.Bands.size(), 5u);
  EXPECT_EQ(page.Bands.front().Kind, TBandKind::Title);
  EXPECT_EQ(page.Bands.back().Kind, TBandKind::PageFooter);
  // The footer ends at the bottom margin of a page 297 mm high, at 284.3 mm, however little stands
  // above it.
  EXPECT_NEAR(page.Bands.back().TopMm + page.Bands.back().HeightMm, 297 - 12.7, 1e-6);
  for (const TPlacedText& text : page.Texts) {
    if (text.Text == "Gate block") {
      EXPECT_NEAR(text.XMm, DetailX(18), 1e-6);
    }
    if (text.Text == "Call 1") {
      EXPECT_NEAR(text.XMm, DetailX(34), 1e-6);
    }
    if (text.Text == "Page 1") {
      EXPECT_EQ(text.Align, TTextAlign::Right);
    }
  }

  // CORVIDA_CONFIG_DIR must be set and name a writable folder, since its value goes straight into
  // the path.
  const fs::path file = fs::path(std::getenv("CORVIDA_CONFIG_DIR")) / "plant.pdf";
  std::string error;
  ASSERT_TRUE(WriteReportPdf(document, file.string(), &error)) << error;
  // Binary mode keeps the bytes as written, with no line end translation.
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_NE(pdf.find("/Count 1 >>"), std::string::npos);
  // Every text in its face and size, at its place: the deeper line further right.
  const std::regex shown(R"(BT /F(\d) ([\d.]+) Tf ([\d.]+) ([\d.]+) Td \((.*)\) Tj ET\n)");
  std::vector<std::string> texts;
  double gateX = 0;
  double callX = 0;
  // The groups are the font number, the size, x, y and the escaped text. A dot does not match a
  // line end, so a match cannot run on into the next text.
  for (std::sregex_iterator it(pdf.begin(), pdf.end(), shown), end; it != end; ++it) {
    const std::string text = Unescape((*it)[5]);
    texts.push_back(text);
    if (text == "Gate block") gateX = std::stod((*it)[3]);
    if (text == "Call 1") callX = std::stod((*it)[3]);
    if (text == "Plant layout (summary)") {
      EXPECT_EQ((*it)[2], "18.00");
    }
    if (text == "Users") {
      EXPECT_EQ((*it)[1], "4");  // fixed pitch, bold
    }
  }
  // Equality also fixes the drawing order: the PDF shows the texts in the order PageLines gives
  // them, with none added or missing.
  EXPECT_EQ(texts, PageLines(page));
  // The call is two levels below the block, 34 - 18 = 16 pixels, converted to millimetres and then
  // to points at 72 an inch. The tolerance leaves room for rounded coordinates.
  EXPECT_NEAR(callX - gateX, 16 * kMmPerReportPixel * 72 / 25.4, 0.02);
  // The cross-reference table points at each object.
  const auto xref = pdf.rfind("xref\n");
  ASSERT_NE(xref, std::string::npos);
  std::istringstream table(pdf.substr(xref + 5));
  int first = 0;
  int count = 0;
  table >> first >> count;
  std::string offset, generation, kind;
  table >> offset >> generation >> kind;  // the free entry
  for (int object = 1; object < count; ++object) {
    table >> offset >> generation >> kind;
    EXPECT_EQ(
        pdf.compare(std::stoul(offset), std::to_string(object).size() + 6, std::to_string(object) + " 0 obj"),
        0)
        << object;
  }
}

// Bodies whose lines end in line feed and carriage return, as the plug-ins
// write them: every band's lines stand one under the other inside the band,
// with no carriage return left to push a line down when it is drawn.
TEST_F(PlantPrintoutTest, EveryLineOfADetailedBandStaysInsideItsBand) {
  SetLines(harness_, block_, "3,12");
  std::vector<TTreeNode*> nodes = PlantPrintNodes(harness_.Tree());
  TPrintJob job(harness_.Main());
  job.PrintNodeList(PlantPrintTitle(true), &nodes, true);
  const TReportDocument document = LayOutPrintJob(job, kPrintTime);
  ASSERT_EQ(document.Pages.size(), 1u);
  const TReportPage& page = document.Pages[0];
  std::vector<std::string> lines;
  for (const TPlacedBand& band : page.Bands) {
    if (band.Kind != TBandKind::Detail) continue;
    const double bottom = band.TopMm + band.HeightMm;
    // The lowest point reached so far in this band; each line must start at or below it.
    double next = band.TopMm;
    for (const TPlacedText& text : page.Texts) {
      // Texts carry no link to their band, so they are matched by height on the page. A text
      // starting exactly at the bottom edge belongs to the next band; the small tolerance keeps
      // rounding from changing that.
      if (text.YMm < band.TopMm - 1e-9 || text.YMm >= bottom - 1e-9) continue;
      SCOPED_TRACE(text.Text);
      EXPECT_EQ(text.Text.find_first_of("\r\n"), std::string::npos);
      // Each line starts where the one above it ends, and ends inside the band.
      EXPECT_GE(text.YMm + 1e-9, next);
      next = text.YMm + LineHeightPixels(text.Font) * kMmPerReportPixel;
      EXPECT_LE(next, bottom + 1e-9);
      lines.push_back(text.Text);
    }
  }
  // Four lines for each of the three printing nodes. Values never set leave the label with its
  // trailing blank.
  EXPECT_EQ(lines, (std::vector<std::string>{"Gate block", "Class GARVO", "Value ", "Lines 3,12", "Users",
                                             "Class USERS", "Value ", "Lines ", "Call 1", "Class USER",
                                             "Value 711", "Lines "}));
}

// With no node to print there is still one page, carrying the title band and the footer band.
TEST_F(PlantPrintoutTest, AnEmptyListPrintsOnlyTheTitleAndTheFooter) {
  std::vector<TTreeNode*> nodes;
  TPrintJob job(harness_.Main());
  job.PrintNodeList("Empty", &nodes, true);
  const TReportDocument document = LayOutPrintJob(job, kPrintTime);
  ASSERT_EQ(document.Pages.size(), 1u);
  ASSERT_EQ(document.Pages[0].Bands.size(), 2u);
  EXPECT_EQ(document.Pages[0].Bands[0].Kind, TBandKind::Title);
  EXPECT_EQ(document.Pages[0].Bands[1].Kind, TBandKind::PageFooter);
  EXPECT_NE(ReportToPdf(document).find("(Empty) Tj"), std::string::npos);
}

TEST_F(PlantPrintoutTest, LongReportsBreakIntoPagesEachWithItsFooter) {
  TPrintJob job(harness_.Main());
  int next = 0;
  // The callback's contract: set `more` and, while it is true, the body. The counter is never set
  // back, so this callback serves a single pass.
  job.PrintFromCallback("Long", [&next](std::string& body, bool& more) {
    more = next < 150;
    if (more) body = "line " + std::to_string(next++);
  });
  const TReportDocument document = LayOutPrintJob(job, kPrintTime);
  ASSERT_GT(document.Pages.size(), 1u);
  std::vector<std::string> lines;
  for (const TReportPage& page : document.Pages) {
    SCOPED_TRACE(page.Number);
    // The title stands on the first page only; later pages begin directly with a detail.
    EXPECT_EQ(page.Bands.front().Kind, page.Number == 1 ? TBandKind::Title : TBandKind::Detail);
    EXPECT_EQ(page.Bands.back().Kind, TBandKind::PageFooter);
    const double footerTop = page.Bands.back().TopMm;
    for (const TPlacedBand& band : page.Bands) {
      if (band.Kind == TBandKind::Detail) {
        EXPECT_LE(band.TopMm + band.HeightMm, footerTop + 1e-9);
      }
    }
    std::vector<std::string> pageLines = PageLines(page);
    EXPECT_EQ(pageLines.back(), "Page " + std::to_string(page.Number));
    for (const std::string& line : pageLines) {
      // Keeps the numbered lines and passes over the title, the date and "Page n", which starts
      // with another word.
      if (line.rfind("line ", 0) == 0) lines.push_back(line);
    }
  }
  // The full count and the order together show that no line is lost or repeated at a page break.
  ASSERT_EQ(lines.size(), 150u);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(lines[i], "line " + std::to_string(i));
}

// Lines are compared as text, not as numbers: "1" and "01" are two lines, and "10" sorts before
// "2". A "0" or an empty entry makes no line, and a line named twice lists its device twice.
TEST_F(PlantPrintoutTest, LinesGroupDevicesByTheirExactLineText) {
  SetLines(harness_, block_, "1,01");
  SetLines(harness_, users_, "2,0,");
  SetLines(harness_, call_, "10,1,1");
  TTreeNodes lines;
  BuildAudioVideoLines(harness_.Main(), harness_.Tree().GetFirstNode(), lines);
  EXPECT_EQ(Outline(harness_, lines.GetFirstNode()),
            "Audio/Video lines\n"
            "  # 01\n"
            "    Gate block\n"
            "  # 1\n"
            "    Call 1\n"
            "    Call 1\n"
            "    Gate block\n"
            "  # 10\n"
            "    Call 1\n"
            "  # 2\n"
            "    Users\n");
  EXPECT_EQ(lines.GetFirstNode()->ImageIndex(), kLinesRootPicture);
  EXPECT_EQ(lines.GetFirstNode()->GetFirstChild()->ImageIndex(), kLinesLinePicture);
  // Item counts in tree order: 0 is the root, 1 is "# 01" and 2 is the gate block under it.
  EXPECT_EQ(lines.Item(2)->ImageIndex(), harness_.Main().GetImageIndex("GARVO") + 2);

  TLinesPrintCallback print(lines);
  std::vector<std::string> bodies;
  // The second pass uses the same callback object, which must start again from the root once it
  // has reported the end.
  for (int pass = 0; pass < 2; ++pass) {
    bodies.clear();
    std::string body;
    bool more = true;
    while (print(body, more), more) bodies.push_back(body);
  }
  // The root, four lines and six uses. Each body is indented two blanks a level, plus two: 2 for
  // the root, 4 for a line, 6 for a device.
  ASSERT_EQ(bodies.size(), 11u);
  EXPECT_EQ(bodies[0], "  Audio/Video lines");
  EXPECT_EQ(bodies[1], "    # 01");
  EXPECT_EQ(bodies[2], "      Gate block");
}

TEST_F(PlantPrintoutTest, APlantWithoutLinesShowsAndPrintsOnlyTheRoot) {
  SetLines(harness_, block_, "0");
  TTreeNodes lines;
  BuildAudioVideoLines(harness_.Main(), harness_.Tree().GetFirstNode(), lines);
  ASSERT_EQ(lines.Count(), 1);
  TPrintJob job(harness_.Main());
  job.PrintFromCallback("Audio/Video lines", TLinesPrintCallback(lines));
  const TReportDocument document = LayOutPrintJob(job, kPrintTime);
  const std::vector<std::string> page = PageLines(document.Pages.at(0));
  // The job's title, the root, the date and the page number. The root differs from the title of
  // the same words by its two leading blanks.
  ASSERT_EQ(page.size(), 4u);
  EXPECT_EQ(page[1], "  Audio/Video lines");
}

}  // namespace
