// Laying out a banded report on pages.
#include "corvida/report/ReportDocument.h"

#include <algorithm>
#include <cmath>

namespace {

// Band heights and the gap above a band's first text, in millimetres.
constexpr double kTitleBandMm = 12;
constexpr double kFooterBandMm = 7;
constexpr double kBandPaddingMm = 1.5;

// The lines of a label's text. A line feed starts a new line; carriage
// returns are dropped wherever they stand (the plug-ins end their lines with
// line feed and carriage return), since a text system that drew one would
// start yet another line there and push the text out of its band.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::erase(line, '\r');
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class PageBuilder {
 public:
  PageBuilder(TReportDocument& document, const std::string& footerLeft,
              const std::function<std::string(int)>& pageText)
      : doc_(document), setup_(document.Setup), footerLeft_(footerLeft), pageText_(pageText) {}

  double ContentWidth() const { return setup_.WidthMm - 2 * setup_.MarginMm; }
  double Bottom() const { return setup_.HeightMm - setup_.MarginMm - kFooterBandMm; }

  void NewPage() {
    TReportPage page;
    page.Number = static_cast<int>(doc_.Pages.size()) + 1;
    doc_.Pages.push_back(std::move(page));
    y_ = setup_.MarginMm;
    empty_ = true;
  }

  void AddTitle(const std::string& title) {
    TReportPage& page = doc_.Pages.back();
    page.Bands.push_back({TBandKind::Title, y_, kTitleBandMm});
    page.Texts.push_back(
        {setup_.MarginMm, y_ + kBandPaddingMm, ContentWidth(), TTextAlign::Centre, TitleFont(), title});
    y_ += kTitleBandMm;
    empty_ = false;
  }

  void AddDetail(const TDetailBandContent& band) {
    const double height = band.Height * kMmPerReportPixel;
    // A band that does not fit goes to the next page, unless the page is
    // still empty (a band taller than a page is cut at the footer).
    if (!empty_ && y_ + height > Bottom() + 1e-9) {
      CloseFooter();
      NewPage();
    }
    TReportPage& page = doc_.Pages.back();
    page.Bands.push_back({TBandKind::Detail, y_, height});
    for (const TBandText& text : band.Texts) {
      const std::vector<std::string> lines = SplitLines(text.Text);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        page.Texts.push_back(
            {setup_.MarginMm + text.Left * kMmPerReportPixel,
             y_ + text.Top * kMmPerReportPixel + i * LineHeightPixels(text.Font) * kMmPerReportPixel, 0,
             TTextAlign::Left, text.Font, lines[i]});
      }
    }
    y_ += height;
    empty_ = false;
  }

  void CloseFooter() {
    TReportPage& page = doc_.Pages.back();
    const double top = Bottom();
    page.Bands.push_back({TBandKind::PageFooter, top, kFooterBandMm});
    const double textTop = top + kBandPaddingMm;
    page.Texts.push_back(
        {setup_.MarginMm, textTop, ContentWidth(), TTextAlign::Left, FooterFont(), footerLeft_});
    page.Texts.push_back(
        {setup_.MarginMm, textTop, ContentWidth(), TTextAlign::Right, FooterFont(), pageText_(page.Number)});
  }

 private:
  TReportDocument& doc_;
  const TPageSetup& setup_;
  const std::string& footerLeft_;
  const std::function<std::string(int)>& pageText_;
  double y_ = 0;
  bool empty_ = true;
};

}  // namespace

TReportDocument LayOutReport(const std::string& title, TReportBandSource& source,
                             const std::string& footerLeft, const std::function<std::string(int)>& pageText,
                             const TPageSetup& setup) {
  TReportDocument document;
  document.Setup = setup;
  document.Title = title;
  PageBuilder pages(document, footerLeft, pageText);
  pages.NewPage();
  pages.AddTitle(title);
  source.BeforePrint();
  TDetailBandContent band;
  while (source.NextBand(band)) {
    if (band.Printed) pages.AddDetail(band);
    band = {};
  }
  pages.CloseFooter();
  return document;
}

std::vector<std::string> PageLines(const TReportPage& page) {
  std::vector<const TPlacedText*> texts;
  for (const TPlacedText& text : page.Texts) texts.push_back(&text);
  std::stable_sort(texts.begin(), texts.end(), [](const TPlacedText* a, const TPlacedText* b) {
    if (std::abs(a->YMm - b->YMm) > 1e-6) return a->YMm < b->YMm;
    if (std::abs(a->XMm - b->XMm) > 1e-6) return a->XMm < b->XMm;
    return a->Align < b->Align;
  });
  std::vector<std::string> lines;
  for (const TPlacedText* text : texts) lines.push_back(text->Text);
  return lines;
}
