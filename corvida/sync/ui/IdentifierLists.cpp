// The identifier windows' device lists; see IdentifierLists.h.
#include "corvida/sync/ui/IdentifierLists.h"

#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"

namespace {

// Makes the parts of a device list window: an image list, a report list, a count box and the
// sizers that arrange them. The functions share no state beyond the two sizes below. A window
// first makes its count box, list and buttons, then hands them to LayOutListWindow. The list comes
// back without rows and without images attached; both are left to the caller.
constexpr int kImageSize = 16;
constexpr int kGap = 8;

}  // namespace

wxImageList* MakeDeviceImageList(TMainInterfaceImpl& host) {
  auto* images = new wxImageList(kImageSize, kImageSize, true);
  // Without a host image list the result is an empty list, not null.
  if (const TImageList* device = host.GetTreeImages()) {
    const wxSize size(kImageSize, kImageSize);
    for (int i = 0; i < device->Count(); ++i) {
      wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(device->FileName(i), size);
      // An image that cannot be loaded still gets a placeholder bitmap, so that image i here stays
      // image i of the host's list; skipping it would shift the later indexes down.
      images->Add(bundle.IsOk() ? bundle.GetBitmap(size) : wxBitmap(size, 24));
    }
  }
  return images;
}

wxListCtrl* MakeDeviceList(wxWindow* parent, int captionWidth, const char* numberTitle) {
  auto* list = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
  list->AppendColumn("", wxLIST_FORMAT_LEFT, captionWidth);
  list->AppendColumn(numberTitle, wxLIST_FORMAT_LEFT, 50);
  list->AppendColumn("S/N or Id Code", wxLIST_FORMAT_LEFT, 130);
  list->AppendColumn("Model", wxLIST_FORMAT_CENTRE, 90);
  list->AppendColumn("Note", wxLIST_FORMAT_LEFT, 180);
  return list;
}

wxTextCtrl* MakeCountBox(wxWindow* parent) {
  auto* box = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(150, -1),
                             wxTE_READONLY | wxTE_RIGHT);
  box->SetFont(wxFont(wxFontInfo(16).Family(wxFONTFAMILY_TELETYPE).Bold()));
  return box;
}

void LayOutListWindow(wxWindow* window, wxTextCtrl* count, const char* countLabel, wxListCtrl* list,
                      const std::vector<wxButton*>& buttons) {
  auto* countRow = new wxBoxSizer(wxHORIZONTAL);
  countRow->Add(count, 0, wxRIGHT, kGap);
  countRow->Add(new wxStaticText(window, wxID_ANY, countLabel), 0, wxALIGN_CENTER_VERTICAL);
  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(countRow, 0, wxBOTTOM, kGap);
  // Proportion 1, here and for the whole left part below, gives the list the extra room when the
  // window grows.
  left->Add(list, 1, wxEXPAND);
  auto* column = new wxBoxSizer(wxVERTICAL);
  for (wxButton* button : buttons) column->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(left, 1, wxEXPAND | wxALL, kGap);
  row->Add(column, 0, wxTOP | wxRIGHT | wxBOTTOM, kGap);
  window->SetSizer(row);
}
