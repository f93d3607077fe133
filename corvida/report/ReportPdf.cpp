// A small PDF 1.4 writer for laid-out reports: uncompressed content streams,
// the four standard faces the report uses, a cross-reference table.
#include "corvida/report/ReportPdf.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
// Ascent of the standard faces as a share of the point size: the text's
// baseline sits this far below the top of its line.
constexpr double kAscent = 0.8;

// Resource names and base fonts, indexed by FontIndex.
constexpr const char* kBaseFonts[] = {"Helvetica", "Helvetica-Bold", "Courier", "Courier-Bold"};

int FontIndex(const TReportFont& font) { return (font.Fixed ? 2 : 0) + (font.Bold ? 1 : 0); }

// Approximate advance widths of the proportional face, in thousandths of an
// em, by character class.
double ProportionalAdvance(unsigned char c, bool bold) {
  if (std::strchr("iljI.,:;'|!", c)) return bold ? 280 : 240;
  if (std::strchr("ftr() -", c)) return bold ? 340 : 320;
  if (std::strchr("mwMW", c)) return 840;
  if (c >= 'A' && c <= 'Z') return bold ? 700 : 670;
  return bold ? 590 : 556;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// A PDF literal string: bytes as they are (Windows-1252), with the three
// special characters escaped and control bytes in octal.
std::string Literal(const std::string& text) {
  std::string out = "(";
  for (unsigned char c : text) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ")";
}

std::string PageContent(const TReportDocument& document, const TReportPage& page) {
  const double height = document.Setup.HeightMm * kPointsPerMm;
  std::string content;
  for (const TPlacedText& text : page.Texts) {
    if (text.Text.empty()) continue;
    double x = text.XMm;
    const double width = PdfTextWidthMm(text.Font, text.Text);
    if (text.Align == TTextAlign::Centre) x += (text.WidthMm - width) / 2;
    if (text.Align == TTextAlign::Right) x += text.WidthMm - width;
    const double baseline = height - text.YMm * kPointsPerMm - text.Font.PointSize * kAscent;
    content += "BT /F" + std::to_string(FontIndex(text.Font) + 1) + " " + Number(text.Font.PointSize) +
               " Tf " + Number(x * kPointsPerMm) + " " + Number(baseline) + " Td " + Literal(text.Text) +
               " Tj ET\n";
  }
  return content;
}

}  // namespace

double PdfTextWidthMm(const TReportFont& font, const std::string& text) {
  double thousandths = 0;
  for (unsigned char c : text) thousandths += font.Fixed ? 600 : ProportionalAdvance(c, font.Bold);
  return thousandths / 1000.0 * font.PointSize / kPointsPerMm;
}

std::string ReportToPdf(const TReportDocument& document) {
  // Objects: 1 catalog, 2 page tree, 3..6 fonts, then a page and its
  // content per report page.
  std::vector<std::string> objects;
  const std::size_t pageCount = document.Pages.size();
  std::string kids;
  for (std::size_t i = 0; i < pageCount; ++i) kids += std::to_string(7 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pageCount) + " >>");
  for (const char* base : kBaseFonts) {
    objects.push_back(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base +
                      " /Encoding /WinAnsiEncoding >>");
  }
  const std::string mediaBox = "[0 0 " + Number(document.Setup.WidthMm * kPointsPerMm) + " " +
                               Number(document.Setup.HeightMm * kPointsPerMm) + "]";
  for (std::size_t i = 0; i < pageCount; ++i) {
    const std::string content = PageContent(document, document.Pages[i]);
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox +
                      " /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R /F4 6 0 R >> >> /Contents " +
                      std::to_string(8 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
  }

  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

bool WriteReportPdf(const TReportDocument& document, const std::string& path, std::string* error) {
  const std::string pdf = ReportToPdf(document);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  if (!file) {
    if (error) *error = "Cannot write " + path;
    return false;
  }
  return true;
}
