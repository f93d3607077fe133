// The banded report layer's model: a report is a title band, detail bands
// asked one at a time from a source, and a page footer on every page, laid
// out on A4 pages into positioned texts. The laid-out document is what every
// output draws: the print preview and the printer through a wxDC, and the
// headless PDF file. Laying out needs no window.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Report pixels (1/96 inch), the unit of positions inside a band.
inline constexpr double kMmPerReportPixel = 25.4 / 96.0;

// The fonts of the report: a proportional face (the report's default, the
// title and the footer) and a fixed-pitch face (the detail labels).
struct TReportFont {
  bool Fixed = false;
  bool Bold = false;
  double PointSize = 10;

  bool operator==(const TReportFont&) const = default;
  // The height of one text line, in millimetres (1.2 x the point size).
  double LineHeightMm() const { return PointSize * 1.2 * 25.4 / 72.0; }
};

enum class TTextAlign { Left, Centre, Right };

// One text of a band, placed in report pixels from the band's top left
// corner. A line feed starts a new line and carriage returns are dropped;
// a text never wraps.
struct TBandText {
  double Left = 0;
  double Top = 0;
  TReportFont Font;
  std::string Text;
};

// One detail band as its source composes it; a band that is not printed
// takes no space.
struct TDetailBandContent {
  bool Printed = false;
  double Height = 0;  // report pixels
  std::vector<TBandText> Texts;
};

// Where the detail bands come from.
class TReportBandSource {
 public:
  virtual ~TReportBandSource() = default;
  // Called once before the bands are asked for.
  virtual void BeforePrint() = 0;
  // The next detail band into `band`; false when there is none left.
  virtual bool NextBand(TDetailBandContent& band) = 0;
};

// A4 portrait with the same margin on all four sides.
struct TPageSetup {
  double WidthMm = 210;
  double HeightMm = 297;
  double MarginMm = 12.7;
};

enum class TBandKind { Title, Detail, PageFooter };

// A laid-out text: the first line's top at (XMm, YMm) from the page's top
// left corner; Centre and Right align inside the box XMm .. XMm + WidthMm.
struct TPlacedText {
  double XMm = 0;
  double YMm = 0;
  double WidthMm = 0;
  TTextAlign Align = TTextAlign::Left;
  TReportFont Font;
  std::string Text;  // one line
};

struct TPlacedBand {
  TBandKind Kind = TBandKind::Detail;
  double TopMm = 0;
  double HeightMm = 0;
};

struct TReportPage {
  int Number = 1;
  std::vector<TPlacedBand> Bands;
  std::vector<TPlacedText> Texts;
};

struct TReportDocument {
  TPageSetup Setup;
  std::string Title;
  std::vector<TReportPage> Pages;
};

// The report's fixed fonts.
inline TReportFont TitleFont() { return {false, false, 18}; }      // proportional, 18 point
inline TReportFont FooterFont() { return {false, false, 10}; }     // proportional, 10 point
inline TReportFont DetailTitleFont() { return {true, true, 10}; }  // fixed pitch, 10 point, bold
inline TReportFont DetailBodyFont() { return {true, false, 8}; }   // fixed pitch, 8 point

// The height one line of `font` takes, in report pixels (rounded up).
inline int LineHeightPixels(const TReportFont& font) {
  const double pixels = font.PointSize * 1.2 * 96.0 / 72.0;
  const int whole = static_cast<int>(pixels);
  return pixels - whole > 1e-9 ? whole + 1 : whole;
}

// Lays out a report: the title band (the title centred) at the top of the
// first page, then every printed detail band of `source` in order, starting
// a new page when a band does not fit above the page footer, and the page
// footer on every page: `footerLeft` at the left and `pageText(n)` at the
// right. A report without detail bands is one page with the title band and
// the footer.
TReportDocument LayOutReport(const std::string& title, TReportBandSource& source,
                             const std::string& footerLeft, const std::function<std::string(int)>& pageText,
                             const TPageSetup& setup = {});

// Every text line of `page` in reading order, one per element (for tests and
// text exports).
std::vector<std::string> PageLines(const TReportPage& page);
