// Print-job records as report bands.
#include "corvida/editor/print/PrintJobReport.h"

// Hands a print job's records to the report layer band by band: NextBand measures the two label
// fonts, has the job compose the next record and copies its labels, title before body, until the
// job reports its end.
void TPrintJobBands::BeforePrint() { job_.BeforePrint(); }

bool TPrintJobBands::NextBand(TDetailBandContent& content) {
  const TLabelMetrics metrics{LineHeightPixels(DetailTitleFont()), LineHeightPixels(DetailBodyFont())};
  TDetailBand band;
  if (!job_.NeedData(band, metrics)) return false;
  content.Printed = band.Printed;
  content.Height = band.Height;
  if (band.HasTitle) {
    content.Texts.push_back(
        {double(band.Title.Left), double(band.Title.Top), DetailTitleFont(), band.Title.Text});
  }
  if (band.HasBody) {
    content.Texts.push_back(
        {double(band.Body.Left), double(band.Body.Top), DetailBodyFont(), band.Body.Text});
  }
  return true;
}
