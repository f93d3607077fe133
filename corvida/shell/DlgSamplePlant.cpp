// The sample-plant chooser; see DlgSamplePlant.h.
#include "corvida/shell/DlgSamplePlant.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "corvida/plant/ProjectArchive.h"
#include "platform/ProgramPaths.h"
#include "platform/wx/WxText.h"

namespace fs = std::filesystem;

// Finds the sample archives in a folder and lets the user choose one by its project name. The
// constructor takes the list from ListSampleArchives once and fills the list box in the same
// order, so a row's number is also the index into archives_. SelectedPath relies on that, and
// Execute returns the chosen path to the caller.
TDlgScegliEsempioImpianto* DlgScegliEsempioImpianto = nullptr;

std::string SamplesFolder() { return (fs::path(ProgramFolder()) / "Samples").string(); }

// A missing or unreadable folder gives an empty list, not an exception; an error during the walk
// ends it and keeps what was found so far.
std::vector<TSampleArchive> ListSampleArchives(const std::string& folder) {
  std::vector<TSampleArchive> archives;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // Shorter names cannot end in ".tar", and the subtraction below would wrap around for them.
    if (name.size() < 4) continue;
    std::string extension = name.substr(name.size() - 4);
    // Makes the test ignore case, so "Demo.TAR" is accepted. The unsigned char matters because
    // tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A separate error code, so that one unreadable entry is passed over without ending the loop
    // through `ec`.
    std::error_code typeError;
    if (extension != ".tar" || !it->is_regular_file(typeError)) continue;
    archives.push_back({GetArchiveProjectName(it->path().string()), it->path().string()});
  }
  // The order of a directory walk is unspecified; sorting by path makes it repeatable.
  std::sort(archives.begin(), archives.end(),
            [](const TSampleArchive& a, const TSampleArchive& b) { return a.Path < b.Path; });
  return archives;
}

TDlgScegliEsempioImpianto::TDlgScegliEsempioImpianto(wxWindow* parent, const std::string& folder)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Load project sample", wxDefaultPosition, wxSize(420, 320),
                                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      archives_(ListSampleArchives(folder)) {
  LstBoxExamplesList = new wxListBox(this, wxID_ANY);
  // The project names are data, not texts of the program.
  for (const TSampleArchive& archive : archives_) LstBoxExamplesList->Append(ToWx(archive.Name));
  if (!archives_.empty()) LstBoxExamplesList->SetSelection(0);
  BtnCancel = new wxButton(this, wxID_CANCEL, "&Cancel");
  BtnLoad = new wxButton(this, wxID_OK, "&Load");
  BtnLoad->SetDefault();
  // Load is offered only with a sample chosen.
  BtnLoad->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(!SelectedPath().empty()); });
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  row->Add(BtnCancel, 0, wxALL, 5);
  row->Add(BtnLoad, 0, wxALL, 5);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(LstBoxExamplesList, 1, wxEXPAND | wxALL, 8);
  column->Add(row, 0, wxEXPAND | wxALL, 4);
  SetSizer(column);
  Centre(wxBOTH);
  Localize();
}

std::string TDlgScegliEsempioImpianto::SelectedPath() const {
  const int index = LstBoxExamplesList->GetSelection();
  // With no row selected the index is -1, and the result is an empty path.
  if (index < 0 || index >= static_cast<int>(archives_.size())) return {};
  return archives_[static_cast<std::size_t>(index)].Path;
}

// Returns 1 when a sample is to be loaded and 2 otherwise. Cancel leaves `path` untouched.
int TDlgScegliEsempioImpianto::Execute(std::string& path) {
  if (ShowModal() != wxID_OK) return 2;
  // Load with nothing chosen loads nothing, as Cancel.
  path = SelectedPath();
  return path.empty() ? 2 : 1;
}
