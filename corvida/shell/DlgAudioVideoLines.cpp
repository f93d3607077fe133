// The audio/video lines dialog; see DlgAudioVideoLines.h.
#include "corvida/shell/DlgAudioVideoLines.h"

#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/treectrl.h>

#include <exception>
#include <map>

#include "corvida/editor/print/AudioVideoLines.h"
#include "corvida/plant/DeviceRegistry.h"
#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/plant/ShellState.h"
#include "corvida/shell/PrintPreview.h"
#include "platform/Translation.h"
#include "platform/wx/WxText.h"

// Shows the plant's audio/video lines as a tree in a dialog and opens a print preview of them.
// Each time the dialog is initialised it rebuilds the image list, collects the lines from the
// plant tree into lines_ and copies these nodes into the tree control. Printing works from the
// same lines_, so preview and tree show the same data. This pointer is set only while
// ShowAudioVideoLines runs.
TDlgVideoLines* DlgVideoLines = nullptr;

namespace {

constexpr int kPictureSize = 32;
constexpr int kTreeIndent = 35;

// The two pictures of ImgVideo, drawn here: a screen for the root and a
// cable plug for a line.
wxBitmap VideoPicture(bool line) {
  wxBitmap bitmap(kPictureSize, kPictureSize, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  const wxColour teal(0, 128, 128);
  dc.SetPen(wxPen(teal, 2));
  if (line) {
    dc.SetBrush(wxBrush(teal));
    // The circle spans x 9 to 23 (16 - 7 to 16 + 7), just where the two cable strokes end and
    // begin.
    dc.DrawCircle(16, 16, 7);
    dc.DrawLine(2, 16, 9, 16);
    dc.DrawLine(23, 16, 30, 16);
  } else {
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(3, 5, 26, 18);
    dc.DrawLine(16, 23, 16, 27);
    dc.DrawLine(9, 28, 23, 28);
  }
  // The bitmap must be released from the device context before it is handed out for other use.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

TDlgVideoLines::TDlgVideoLines(wxWindow* parent, TMainInterfaceImpl& host)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, "Plan layout by allocated A/V lines", wxDefaultPosition,
                                 wxSize(480, 560), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      host_(host) {
  TreVewAVLines = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTR_DEFAULT_STYLE | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT);
  TreVewAVLines->SetIndent(kTreeIndent);
  SpdBtnPrint = new wxButton(this, wxID_ANY, "&Print");
  SpdBtnEsci = new wxButton(this, wxID_ANY, "&Exit");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(SpdBtnPrint, 0, wxALL, 5);
  buttons->AddStretchSpacer();
  buttons->Add(SpdBtnEsci, 0, wxALL, 5);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(buttons, 0, wxEXPAND | wxALL, 5);
  column->Add(TreVewAVLines, 1, wxEXPAND | wxALL, 5);
  SetSizer(column);
  // Turns off the dialog's built-in Esc handling, so that Esc goes only through the key hook
  // below.
  SetEscapeId(wxID_NONE);

  SpdBtnPrint->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnPrintClick(); });
  SpdBtnEsci->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SpdBtnEsciClick(); });
  // The form previews the keys: Esc works as "&Exit" wherever the focus is.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      SpdBtnEsciClick();
      return;
    }
    // Without Skip the other keys would never reach the tree and the buttons.
    event.Skip();
  });
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
    FormShow();
    event.Skip();
  });
  Centre(wxBOTH);
  Localize();
}

// SetImageList leaves ownership with the caller, so the form deletes the list itself.
TDlgVideoLines::~TDlgVideoLines() { delete ImgLstDevice; }

void TDlgVideoLines::BuildImages() {
  // The tree is detached first, so it never points to the list being deleted.
  TreVewAVLines->SetImageList(nullptr);
  delete ImgLstDevice;
  ImgLstDevice = new wxImageList(kPictureSize, kPictureSize, true);
  // The order fixes the indexes: 0 is the screen, 1 the plug, and plant image i lands at i + 2.
  ImgLstDevice->Add(VideoPicture(false));
  ImgLstDevice->Add(VideoPicture(true));
  const TImageList& plant = host_.Registry().DeviceImages();
  for (int i = 0; i < plant.Count(); ++i) {
    const wxSize size(kPictureSize, kPictureSize);
    wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(plant.FileName(i), size);
    // A picture that cannot be loaded still gets a bitmap, otherwise all later indexes would shift
    // by one.
    wxBitmap bitmap = bundle.IsOk() ? bundle.GetBitmap(size) : wxBitmap(size, 24);
    ImgLstDevice->Add(bitmap);
  }
  TreVewAVLines->SetImageList(ImgLstDevice);
}

void TDlgVideoLines::FillView() {
  TreVewAVLines->Freeze();
  TreVewAVLines->DeleteAllItems();
  std::map<const TTreeNode*, wxTreeItemId> items;
  for (TTreeNode* node : lines_) {
    const wxString text = ToWx(node->Text());
    // An index past the list becomes -1, no picture: with 12 images, 11 is kept and 12 is not.
    const int image = node->ImageIndex() < ImgLstDevice->GetImageCount() ? node->ImageIndex() : -1;
    // The parent's item is looked up in the map, so lines_ has to yield each parent before its
    // children. A node without a parent becomes the root, of which the control takes just one.
    items[node] = node->Parent() ? TreVewAVLines->AppendItem(items[node->Parent()], text, image, image)
                                 : TreVewAVLines->AddRoot(text, image, image);
  }
  if (!lines_.GetFirstNode()) {
    // Every way out needs its own Thaw to match the Freeze above, or the tree would stay
    // unpainted.
    TreVewAVLines->Thaw();
    return;
  }
  TreVewAVLines->ExpandAll();
  TreVewAVLines->Thaw();
}

void TDlgVideoLines::FormShow() {
  {
    THourglass hourglass(host_.Shell());
    // Comes before FillView, which checks image indexes against the size of the new list.
    BuildImages();
    TTreeNodes* plant = host_.Shell().PlantTree();
    BuildAudioVideoLines(host_, plant ? plant->GetFirstNode() : nullptr, lines_);
    FillView();
  }
  SpdBtnEsci->Enable(true);
  SpdBtnPrint->Enable(lines_.Count() > 0);
}

void TDlgVideoLines::SpdBtnPrintClick() {
  ShowCallbackPrintPreview(this, host_, Translate("Audio/Video lines"), TLinesPrintCallback(lines_));
}

void TDlgVideoLines::SpdBtnEsciClick() {
  // Esc calls this directly, without the button, so the disabled state has to be checked here too.
  if (!SpdBtnEsci->IsEnabled()) return;
  THourglass hourglass(host_.Shell());
  if (IsModal()) {
    EndModal(wxID_CANCEL);
  } else {
    Close();
  }
}

void ShowAudioVideoLines(wxWindow* parent, TMainInterfaceImpl& host) {
  DlgVideoLines = new TDlgVideoLines(parent, host);
  DlgVideoLines->ShowModal();
  // Destroy is the toolkit's way to dispose of a top-level window, which may still have events
  // pending; the pointer is cleared right after so that nobody reaches the closed dialog through
  // it.
  DlgVideoLines->Destroy();
  DlgVideoLines = nullptr;
}
