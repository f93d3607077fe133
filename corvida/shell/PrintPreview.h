// The program's one report form: prints a list of lines from plant tree
// nodes (each node's plug-in writes its line) or from a line callback, and
// shows it in a print preview from which the user prints. The entry points
// below make the form, show the preview modally and release it; they catch
// and drop every failure of the print after restoring the cursor.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

#include <memory>
#include <string>
#include <vector>

#include "corvida/editor/print/PrintJob.h"

class TMainInterface;
class TMainInterfaceImpl;
class TTreeNode;
class wxWindow;

// The report form: a printout's content (TPrintJob) with its caption
// "Print", shown in a preview window.
class TRptStampa {
 public:
  TRptStampa(wxWindow* parent, TMainInterface& main);
  ~TRptStampa();
  TRptStampa(const TRptStampa&) = delete;
  TRptStampa& operator=(const TRptStampa&) = delete;

  // Shows the printout of `nodes` (plant tree nodes in print order, owned by
  // the caller and emptied when the preview closes) modally under `title`;
  // `detailed` sends evNodePrintDetail, else evNodePrint. Throws
  // std::logic_error("NodeList != NULL") for a null list.
  void PrintNodeList(const std::string& title, std::vector<TTreeNode*>* nodes, bool detailed);
  // Shows the printout of the lines `callback` yields modally under `title`.
  // Throws std::logic_error("Callback != NULL") for an empty callback.
  void PrintFromCallback(const std::string& title, TPrintLineCallback callback);

  // The same two without waiting: the preview window is shown and returned
  // (owned by the window system; it closes itself), for callers that run
  // their own loop and for window tests.
  wxFrame* OpenNodeListPreview(const std::string& title, std::vector<TTreeNode*>* nodes, bool detailed);
  wxFrame* OpenCallbackPreview(const std::string& title, TPrintLineCallback callback);

  // Runs the events until `frame` (a preview opened above) is destroyed;
  // nothing for null.
  void WaitUntilClosed(wxFrame* frame);

  TPrintJob& Job() { return job_; }

 private:
  wxFrame* OpenPreview();

  wxWindow* parent_;
  TPrintJob job_;
  // The open preview window, if any: closed with the form.
  wxWeakRef<wxFrame> preview_;
};

// The form while a print runs; null otherwise.
extern TRptStampa* RptStampa;

// The plant editor's print command: the plant layout of `host`'s plant tree
// (every node in pre-order whose stored state is not "#"), detailed or
// summary, in a modal preview over `parent`, with the hourglass cursor
// while it is laid out. Nothing when the plant editor has no tree.
void ShowPlantPrintPreview(wxWindow* parent, TMainInterfaceImpl& host, bool detailed);

// Prints the lines `callback` yields under `title` (already translated) in a
// modal preview over `parent` (the audio/video lines and the identifier
// lists).
void ShowCallbackPrintPreview(wxWindow* parent, TMainInterface& main, const std::string& title,
                              TPrintLineCallback callback);
