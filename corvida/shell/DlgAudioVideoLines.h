// The audio/video lines dialog: the plant's devices grouped by the lines
// they use (each node's "$$AVLines"), as a second tree, with a print of
// that tree. It changes nothing in the plant. The tree is built by
// corvida/editor/print/AudioVideoLines.h; this form shows and prints it.
#pragma once

#include <wx/dialog.h>

#include "corvida/shell/LocalizableForm.h"
#include "platform/tree/TreeNodes.h"

class TMainInterfaceImpl;
class wxButton;
class wxImageList;
class wxTreeCtrl;
class wxWindow;

class TDlgVideoLines : public TLocalizableForm<wxDialog> {
 public:
  // `host` gives the plant tree, the plug-ins' answers and the pictures.
  TDlgVideoLines(wxWindow* parent, TMainInterfaceImpl& host);
  ~TDlgVideoLines() override;

  // What showing the form does: with the hourglass, rebuilds the lines tree
  // and its view, then enables "&Exit", and "&Print" when the tree has nodes.
  void FormShow();
  // "&Print": the lines tree in a modal print preview, under the title
  // "Audio/Video lines".
  void SpdBtnPrintClick();
  // "&Exit" (and Esc): closes the form when the button is enabled.
  void SpdBtnEsciClick();

  // The lines tree the view shows.
  const TTreeNodes& Lines() const { return lines_; }

  wxTreeCtrl* TreVewAVLines;
  wxButton* SpdBtnPrint;
  wxButton* SpdBtnEsci;

 private:
  void BuildImages();
  void FillView();

  TMainInterfaceImpl& host_;
  TTreeNodes lines_;
  wxImageList* ImgLstDevice = nullptr;
};

// The form while it is shown; null otherwise.
extern TDlgVideoLines* DlgVideoLines;

// Shows the dialog modally over `parent` for `host`'s plant tree.
void ShowAudioVideoLines(wxWindow* parent, TMainInterfaceImpl& host);
