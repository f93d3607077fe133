// The sample-plant chooser: lists the project archives shipped in the folder
// "Samples" beside the program, each labelled with its project name, and
// hands back the one the user picks. GUI thread only for the dialog.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "corvida/shell/LocalizableForm.h"

class wxButton;
class wxListBox;

struct TSampleArchive {
  std::string Name;  // the archive's project name; empty when unreadable
  std::string Path;  // the archive's full path
};

// The folder of the sample archives: "Samples" in the program's folder.
std::string SamplesFolder();

// Every file of `folder` whose name ends in ".tar" (any letter case), in
// name order, with its project name (GetArchiveProjectName). A missing or
// unreadable folder gives an empty list.
std::vector<TSampleArchive> ListSampleArchives(const std::string& folder);

class TDlgScegliEsempioImpianto : public TLocalizableForm<wxDialog> {
 public:
  // Lists the archives of `folder` and selects the first.
  explicit TDlgScegliEsempioImpianto(wxWindow* parent, const std::string& folder = SamplesFolder());

  // Shows the form modally; on "&Load" with an archive selected sets `path`
  // to its path and returns 1 (OK); otherwise (Cancel, or nothing selected:
  // "&Load" is then off) returns 2 and `path` is empty or left alone.
  int Execute(std::string& path);

  // The archives listed, in the list's order.
  const std::vector<TSampleArchive>& Archives() const { return archives_; }
  // The selected archive's path; empty when none is selected.
  std::string SelectedPath() const;

  wxListBox* LstBoxExamplesList;
  wxButton* BtnCancel;
  wxButton* BtnLoad;

 private:
  std::vector<TSampleArchive> archives_;
};

// The sample chooser while one exists; null otherwise.
extern TDlgScegliEsempioImpianto* DlgScegliEsempioImpianto;
