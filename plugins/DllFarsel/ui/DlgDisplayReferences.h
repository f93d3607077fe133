// The relay references dialog: for one relay module, who drives each of its
// relays, as a tree under the module (ReferencesLogic.h works it out). It
// only shows; Exit or the Escape key closes it.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxImageList;
class wxPanel;
class wxTreeCtrl;
class TMainInterface;
class TTreeNode;

namespace farsel {

class TDlgDisplayReferences : public wxDialog {
 public:
  // `iconFolder`: where the device types' pictures (TipiDispositivo's
  // TipDspIcona) are; a picture that is not there is left blank.
  TDlgDisplayReferences(wxWindow* parent, TMainInterface& main, const std::string& iconFolder);
  ~TDlgDisplayReferences() override;

  // Keeps the module, fills the tree and shows the dialog modally.
  int ShowReferences(TTreeNode* node);
  // Keeps the module and rebuilds the tree (what showing does first).
  void FillTree(TTreeNode* node);

  wxTreeCtrl* TreVewAVLines = nullptr;
  wxButton* SpdBtnEsci = nullptr;

 private:
  void BuildImages();
  void SpdBtnEsciClick();

  TMainInterface& main_;
  std::string iconFolder_;
  wxImageList* ImgLstDevice = nullptr;
  TTreeNode* node_ = nullptr;
};

// The data-sheet button's dialog: made, shown with `node`, released;
// nothing without a running application.
void ShowReferences(TMainInterface& main, TTreeNode* node);

}  // namespace farsel
