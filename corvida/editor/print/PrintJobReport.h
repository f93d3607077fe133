// A print job as the banded report layer's source of detail bands, and its
// layout on pages. Uses the report layer's model types; whoever calls
// LayOutPrintJob links the report library (corvida-report).
#pragma once

#include "corvida/editor/print/PrintJob.h"
#include "corvida/report/ReportDocument.h"

// The records of `job` as detail bands: the title label in the fixed-pitch
// bold face, the body label in the fixed-pitch face.
class TPrintJobBands : public TReportBandSource {
 public:
  explicit TPrintJobBands(TPrintJob& job) : job_(job) {}
  void BeforePrint() override;
  bool NextBand(TDetailBandContent& content) override;

 private:
  TPrintJob& job_;
};

// Lays out the printout of `job` (its records are asked now, from the
// start) on pages, with the footer's date and time taken from `unixSeconds`.
inline TReportDocument LayOutPrintJob(TPrintJob& job, long long unixSeconds) {
  TPrintJobBands bands(job);
  return LayOutReport(job.Title(), bands, FooterDateTimeText(unixSeconds), FooterPageText);
}
