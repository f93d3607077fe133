// The report form: a printout's content laid out by the report layer and
// shown in a print preview window.
#include "corvida/shell/PrintPreview.h"

#include <wx/evtloop.h>
#include <wx/prntbase.h>

#include <ctime>
#include <exception>

#include "corvida/editor/print/PrintJobReport.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/report/ReportPrintout.h"
#include "corvida/shell/LocalizableForm.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

TRptStampa* RptStampa = nullptr;

namespace {

// The preview window: the report form's caption "Print", translated.
class TReportPreviewFrame : public TLocalizableForm<wxPreviewFrame> {
 public:
  TReportPreviewFrame(wxPrintPreview* preview, wxWindow* parent)
      : TLocalizableForm<wxPreviewFrame>(preview, parent, "Print", wxDefaultPosition, wxSize(800, 900)) {}
};

}  // namespace

TRptStampa::TRptStampa(wxWindow* parent, TMainInterface& main) : parent_(parent), job_(main) {}

TRptStampa::~TRptStampa() {
  if (preview_) preview_->Close(true);
  job_.Close();
}

void TRptStampa::PrintNodeList(const std::string& title, std::vector<TTreeNode*>* nodes, bool detailed) {
  WaitUntilClosed(OpenNodeListPreview(title, nodes, detailed));
}

void TRptStampa::PrintFromCallback(const std::string& title, TPrintLineCallback callback) {
  WaitUntilClosed(OpenCallbackPreview(title, std::move(callback)));
}

wxFrame* TRptStampa::OpenNodeListPreview(const std::string& title, std::vector<TTreeNode*>* nodes,
                                         bool detailed) {
  job_.PrintNodeList(title, nodes, detailed);
  return OpenPreview();
}

wxFrame* TRptStampa::OpenCallbackPreview(const std::string& title, TPrintLineCallback callback) {
  job_.PrintFromCallback(title, std::move(callback));
  return OpenPreview();
}

wxFrame* TRptStampa::OpenPreview() {
  auto document = std::make_shared<TReportDocument>(LayOutPrintJob(job_, std::time(nullptr)));
  wxPrintPreview* preview = NewReportPreview(document, ToWx(job_.Title()));
  if (!preview->IsOk()) {
    delete preview;
    job_.Close();
    return nullptr;
  }
  auto* frame = new TReportPreviewFrame(preview, parent_);
  frame->InitializeWithModality(wxPreviewFrame_AppModal);
  frame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    job_.Close();
    event.Skip();
  });
  frame->Centre();
  frame->Show();
  // The keyboard goes to the pages at once, so that Escape closes the
  // preview without a click into it first.
  frame->Raise();
  if (wxWindow* canvas = preview->GetCanvas()) canvas->SetFocus();
  preview_ = frame;
  return frame;
}

void TRptStampa::WaitUntilClosed(wxFrame* frame) {
  if (!frame) return;
  wxGUIEventLoop loop;
  frame->Bind(wxEVT_DESTROY, [&loop, frame](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == frame && loop.IsRunning()) loop.Exit();
    event.Skip();
  });
  loop.Run();
}

void ShowPlantPrintPreview(wxWindow* parent, TMainInterfaceImpl& host, bool detailed) {
  TTreeNodes* tree = host.Shell().PlantTree();
  if (!tree) return;
  host.Shell().SetHourglassCursor(true);
  std::vector<TTreeNode*> nodes = PlantPrintNodes(*tree);
  try {
    RptStampa = new TRptStampa(parent, host);
    wxFrame* preview = RptStampa->OpenNodeListPreview(PlantPrintTitle(detailed), &nodes, detailed);
    // Laid out: the user works in the preview with the normal cursor.
    host.Shell().SetHourglassCursor(false);
    RptStampa->WaitUntilClosed(preview);
  } catch (const std::exception&) {
    // A failed print is dropped, as the printout has no message of its own.
  }
  delete RptStampa;
  RptStampa = nullptr;
  host.Shell().SetHourglassCursor(false);
}

void ShowCallbackPrintPreview(wxWindow* parent, TMainInterface& main, const std::string& title,
                              TPrintLineCallback callback) {
  try {
    RptStampa = new TRptStampa(parent, main);
    RptStampa->PrintFromCallback(title, std::move(callback));
  } catch (const std::exception&) {
    // Dropped, as for the plant printout.
  }
  delete RptStampa;
  RptStampa = nullptr;
}
