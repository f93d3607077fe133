// The relay references dialog (see DlgDisplayReferences.h).
#include "plugins/DllFarsel/ui/DlgDisplayReferences.h"

#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <vector>

#include "platform/ProgramPaths.h"
#include "platform/data/DataSet.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/DllFarsel/ui/ReferencesLogic.h"
#include "plugins/frame/PlantDatabase.h"

namespace farsel {
namespace {

constexpr int kPictureSize = 32;

// The four group pictures: a relay, a door open, an aux command, secret codes.
wxBitmap GroupPicture(int picture) {
  // The bitmap has to be selected into the memory DC before anything can be drawn on it. The
  // drawing coordinates below assume the 32-pixel square.
  wxBitmap bitmap(kPictureSize, kPictureSize, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(wxPen(*wxBLACK, 2));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  switch (picture) {
    case rpRelay:
      dc.DrawRectangle(6, 8, 20, 16);
      dc.DrawLine(10, 20, 22, 12);
      break;
    case rpDoorOpen:
      dc.DrawRectangle(8, 4, 16, 24);
      dc.DrawCircle(20, 16, 2);
      break;
    case rpAuxCommand:
      dc.DrawCircle(16, 16, 10);
      dc.DrawText("A", 12, 8);
      break;
    // BuildImages passes only the pictures from rpRelay up to rpSecretCodes, so this branch draws
    // rpSecretCodes.
    default:
      dc.DrawRectangle(6, 14, 20, 14);
      dc.DrawArc(22, 14, 10, 14, 16, 12);
      break;
  }
  // Drawing ends by releasing the bitmap from the DC, since a bitmap still selected there must not
  // be used elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// The picture file of each registered type, in registry order (image index - 1).
std::vector<std::string> TypeIcons(TMainInterface& main) {
  // Slots are filled by image index, not by row order. If the first row has index 3, the list
  // grows to three entries and slot 2 gets its file name. Slots 0 and 1 stay empty unless their
  // own rows turn up.
  std::vector<std::string> icons;
  TQuery query;
  try {
    AttachToPlantDatabase(query, main, "SELECT DspProgramId, TipDspIcona FROM TipiDispositivo");
    query.Open();
    for (; !query.Eof(); query.Next()) {
      const int index = main.GetImageIndex(query.FieldByName("DspProgramId").AsString());
      // An index below 1 has no slot: index - 1 would be negative.
      if (index < 1) continue;
      if (icons.size() < static_cast<std::size_t>(index)) icons.resize(static_cast<std::size_t>(index));
      icons[static_cast<std::size_t>(index - 1)] = query.FieldByName("TipDspIcona").AsString();
    }
  } catch (const EDatabaseError&) {
    // No pictures: the tree shows its texts alone.
  }
  // After a failure while reading, the names gathered so far are still returned.
  return icons;
}

}  // namespace

TDlgDisplayReferences::TDlgDisplayReferences(wxWindow* parent, TMainInterface& main,
                                             const std::string& iconFolder)
    : wxDialog(parent, wxID_ANY, ToWx(main.Translate("Farsel references")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      main_(main),
      iconFolder_(iconFolder) {
  auto* data = new wxPanel(this, wxID_ANY);
  TreVewAVLines = new wxTreeCtrl(data, wxID_ANY, wxPoint(8, 8), wxSize(513, 497),
                                 wxTR_DEFAULT_STYLE | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
  TreVewAVLines->SetIndent(35);
  auto* bar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(530, 39));
  bar->SetBackgroundColour(wxColour(0xC0, 0xC0, 0xFF));
  SpdBtnEsci = new wxButton(bar, wxID_CANCEL, ToWx(main.Translate("&Exit")), wxPoint(436, 0), wxSize(85, 35));
  SpdBtnEsci->SetToolTip(ToWx(main.Translate("Exit")));
  // The handler does not skip the event, so the dialog's own wxID_CANCEL handling does not run as
  // well.
  SpdBtnEsci->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnEsciClick(); });
  SetEscapeId(wxID_CANCEL);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  data->SetMinSize(wxSize(530, 514));
  sizer->Add(data, 1, wxEXPAND);
  sizer->Add(bar, 0, wxEXPAND);
  SetSizerAndFit(sizer);
  // The height of 553 is the data panel's 514 plus the bar's 39.
  SetClientSize(530, 553);
  Centre(wxBOTH);
}

TDlgDisplayReferences::~TDlgDisplayReferences() {
  // SetImageList leaves ownership with the dialog. The tree is a child window destroyed later, by
  // the base class, so it must let go of the list before the list is deleted.
  if (TreVewAVLines) TreVewAVLines->SetImageList(nullptr);
  delete ImgLstDevice;
}

// Positions must agree with the picture numbers of CollectReferences, which are a class's image
// index + 4. Group pictures take 0 to 3, the blank takes 4, and the type with image index 3 lands
// at 7.
void TDlgDisplayReferences::BuildImages() {
  TreVewAVLines->SetImageList(nullptr);
  delete ImgLstDevice;
  ImgLstDevice = new wxImageList(kPictureSize, kPictureSize, true);
  for (int picture = rpRelay; picture < rpFirstDevicePicture; ++picture)
    ImgLstDevice->Add(GroupPicture(picture));
  // Image index 0 of the plant tree is "no icon": left blank here.
  const wxSize size(kPictureSize, kPictureSize);
  ImgLstDevice->Add(wxBitmap(size, 24));
  for (const std::string& icon : TypeIcons(main_)) {
    // A missing name or an unreadable file still adds a bitmap, because leaving one out would
    // shift the pictures of the types after it.
    const wxBitmapBundle bundle =
        icon.empty() ? wxBitmapBundle() : wxBitmapBundle::FromSVGFile(iconFolder_ + "/" + icon, size);
    ImgLstDevice->Add(bundle.IsOk() ? bundle.GetBitmap(size) : wxBitmap(size, 24));
  }
  TreVewAVLines->SetImageList(ImgLstDevice);
}

// May be called again for another module: images and items are both rebuilt from scratch.
void TDlgDisplayReferences::FillTree(TTreeNode* node) {
  node_ = node;
  wxBusyCursor hourglass;
  BuildImages();
  TreVewAVLines->Freeze();
  TreVewAVLines->DeleteAllItems();
  const std::vector<TReferenceItem> items = CollectReferences(main_, node_);
  std::vector<wxTreeItemId> ids;
  // An image index beyond the last registered type has no picture in the list, so such an item
  // gets -1, which means no image.
  const int pictures = ImgLstDevice->GetImageCount();
  for (const TReferenceItem& item : items) {
    const int picture = item.Picture >= 0 && item.Picture < pictures ? item.Picture : -1;
    const wxString text = ToWx(item.Text);
    // ids runs parallel to items, so item.Parent indexes both. This relies on a parent coming
    // before its children in the list.
    ids.push_back(item.Parent < 0 ? TreVewAVLines->AddRoot(text, picture, picture)
                                  : TreVewAVLines->AppendItem(ids[static_cast<std::size_t>(item.Parent)],
                                                              text, picture, picture));
  }
  // The items of each level sorted by their texts.
  for (const wxTreeItemId& id : ids) TreVewAVLines->SortChildren(id);
  // The list is empty when the node is not a relay module, and then there is no root to expand.
  if (!ids.empty()) TreVewAVLines->ExpandAllChildren(ids.front());
  TreVewAVLines->Thaw();
  SpdBtnEsci->Enable();
}

int TDlgDisplayReferences::ShowReferences(TTreeNode* node) {
  FillTree(node);
  // Returns once SpdBtnEsciClick ends the modal loop, with wxID_CANCEL as the result.
  return ShowModal();
}

void TDlgDisplayReferences::SpdBtnEsciClick() {
  if (!SpdBtnEsci->IsEnabled()) return;
  wxBusyCursor hourglass;
  EndModal(wxID_CANCEL);
}

void ShowReferences(TMainInterface& main, TTreeNode* node) {
  // Without a running application (a program without windows) nothing is shown.
  if (!wxTheApp) return;
  // The dialog lives on the stack, so its destructor frees the image list as soon as the modal
  // call returns.
  TDlgDisplayReferences dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, main,
                               ProgramFolder() + "/icons");
  dialog.ShowReferences(node);
}

}  // namespace farsel
