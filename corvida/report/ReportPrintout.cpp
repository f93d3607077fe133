// Drawing laid-out reports with wxWidgets.
#include "corvida/report/ReportPrintout.h"

#include <wx/bitmap.h>
#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

#include <cmath>

#include "platform/wx/WxText.h"

namespace {

// Rounds to the nearest tenth of a millimetre, so 12.34 mm becomes 123 units.
int Units(double mm) { return static_cast<int>(std::lround(mm * kReportUnitsPerMm)); }

// A font whose em is the point size, in 0.1 mm logical units: fonts scale
// with the DC's user scale, so one size serves the screen and the paper.
wxFont MakeFont(const TReportFont& font) {
  // The em height comes from the point size: 12 points are 12 * 25.4 / 72 = 4.23 mm, so 42 units.
  // The width of 0 leaves the character width to the font.
  wxFontInfo info(wxSize(0, Units(font.PointSize * 25.4 / 72.0)));
  info.Family(font.Fixed ? wxFONTFAMILY_TELETYPE : wxFONTFAMILY_SWISS);
  if (font.Bold) info.Bold();
  return wxFont(info);
}

}  // namespace

void DrawReportPage(wxDC& dc, const TReportDocument& document, int pageIndex) {
  if (pageIndex < 0 || pageIndex >= static_cast<int>(document.Pages.size())) return;
  const TReportPage& page = document.Pages[static_cast<std::size_t>(pageIndex)];
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(*wxBLACK);
  for (const TPlacedText& text : page.Texts) {
    if (text.Text.empty()) continue;
    dc.SetFont(MakeFont(text.Font));
    const wxString shown = ToWx(text.Text);
    int x = Units(text.XMm);
    if (text.Align != TTextAlign::Left) {
      wxCoord width = 0;
      wxCoord height = 0;
      // Measured after SetFont and in the same logical units as the box. With a box of 400 and a
      // text of 300, centring moves x by 50 and right alignment by 100; a text wider than its box
      // starts left of it.
      dc.GetTextExtent(shown, &width, &height);
      const int box = Units(text.WidthMm);
      x += text.Align == TTextAlign::Centre ? (box - width) / 2 : box - width;
    }
    dc.DrawText(shown, x, Units(text.YMm));
  }
}

TReportPrintout::TReportPrintout(std::shared_ptr<const TReportDocument> document, const wxString& title)
    : wxPrintout(title), document_(std::move(document)) {}

bool TReportPrintout::OnPrintPage(int page) {
  wxDC* dc = GetDC();
  if (!dc || !HasPage(page)) return false;
  const TPageSetup& setup = document_->Setup;
  // The whole sheet maps onto the paper: the report's own margins place the bands.
  FitThisSizeToPaper(wxSize(Units(setup.WidthMm), Units(setup.HeightMm)));
  // wxWidgets counts printout pages from 1, the document's page list from 0.
  DrawReportPage(*dc, *document_, page - 1);
  return true;
}

bool TReportPrintout::HasPage(int page) {
  return page >= 1 && page <= static_cast<int>(document_->Pages.size());
}

void TReportPrintout::GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) {
  const int count = static_cast<int>(document_->Pages.size());
  *minPage = 1;
  *maxPage = count;
  *pageFrom = 1;
  *pageTo = count;
}

wxPrintPreview* NewReportPreview(std::shared_ptr<const TReportDocument> document, const wxString& title) {
  wxPrintDialogData data;
  data.GetPrintData().SetPaperId(wxPAPER_A4);
  data.GetPrintData().SetOrientation(wxPORTRAIT);
  // The preview deletes both printouts itself; each one shares ownership of the document, which
  // therefore lives as long as either does.
  return new wxPrintPreview(new TReportPrintout(document, title), new TReportPrintout(document, title),
                            &data);
}

bool SaveReportPagePng(const TReportDocument& document, int pageIndex, int dotsPerInch,
                       const std::string& path) {
  // At 96 dpi this is 3.78 pixels per mm, so a sheet of 210 x 297 mm gives a bitmap of 794 x 1123
  // pixels.
  const double dotsPerMm = dotsPerInch / 25.4;
  const int width = static_cast<int>(std::lround(document.Setup.WidthMm * dotsPerMm));
  const int height = static_cast<int>(std::lround(document.Setup.HeightMm * dotsPerMm));
  wxBitmap bitmap(width, height, 24);
  {
    // The inner block ends the memory DC, which lets go of the bitmap before it is converted
    // below.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    // Brings the 0.1 mm units of DrawReportPage to pixels: at 96 dpi one unit is 0.378 pixels.
    dc.SetUserScale(dotsPerMm / kReportUnitsPerMm, dotsPerMm / kReportUnitsPerMm);
    // An index outside the document draws nothing, and the blank white page is still saved.
    DrawReportPage(dc, document, pageIndex);
  }
  return bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}
