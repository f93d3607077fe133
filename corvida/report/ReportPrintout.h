// The banded report layer's window side: a laid-out report drawn on a wxDC,
// as a wxPrintout for the print preview and the printer, and as a page
// picture. Texts go through the window code page conversion here.
#pragma once

#include <wx/print.h>

#include <memory>
#include <string>

#include "corvida/report/ReportDocument.h"

class wxDC;

// Logical units of DrawReportPage: tenths of a millimetre.
inline constexpr int kReportUnitsPerMm = 10;

// Draws page `pageIndex` of `document` on `dc`, whose logical unit must be
// 0.1 mm with the page's top left corner at the origin. Nothing for an index
// outside the document.
void DrawReportPage(wxDC& dc, const TReportDocument& document, int pageIndex);

// A report as a wxPrintout: one printout page per report page, each fitted
// to the paper.
class TReportPrintout : public wxPrintout {
 public:
  TReportPrintout(std::shared_ptr<const TReportDocument> document, const wxString& title);

  bool OnPrintPage(int page) override;
  bool HasPage(int page) override;
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override;

 private:
  std::shared_ptr<const TReportDocument> document_;
};

// A print preview of `document` on A4 portrait paper, with a second printout
// for printing from the preview. The caller hands it to a wxPreviewFrame.
wxPrintPreview* NewReportPreview(std::shared_ptr<const TReportDocument> document, const wxString& title);

// Draws page `pageIndex` into a white picture of `dotsPerInch` and saves it as
// PNG at `path`; false when it cannot be saved. Needs the window system.
bool SaveReportPagePng(const TReportDocument& document, int pageIndex, int dotsPerInch,
                       const std::string& path);
