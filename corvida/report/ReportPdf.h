// The headless output of the banded report layer: a laid-out report as a
// PDF file, drawn with the standard PDF faces (a proportional sans face and a
// fixed-pitch face, Windows-1252 text) so that no font file is needed.
#pragma once

#include <string>

#include "corvida/report/ReportDocument.h"

// The PDF file's bytes for `document`: one page per report page, A4 as the
// setup says, every text as a text object at its place.
std::string ReportToPdf(const TReportDocument& document);

// Writes ReportToPdf(document) to `path`; false (and `error` says why) when
// the file cannot be written.
bool WriteReportPdf(const TReportDocument& document, const std::string& path, std::string* error = nullptr);

// The width of `text` in `font` by the metrics the PDF output uses, in
// millimetres (exact for the fixed-pitch face, an estimate for the other).
double PdfTextWidthMm(const TReportFont& font, const std::string& text);
