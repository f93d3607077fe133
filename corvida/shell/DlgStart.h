// The start dialog: the splash window that lets the user choose the plant
// kind at start-up (unless the option "plant" chooses it) and then shows the
// loading progress while the device types load.
#pragma once

#include <functional>
#include <string>

#include "corvida/plant/DeviceRegistry.h"
#include "corvida/shell/LocalizableForm.h"

class wxButton;
class wxGauge;
class wxPanel;
class wxStaticText;

class TDlgStart : public TLocalizableForm<wxDialog>, public TRegistryProgress {
 public:
  // `setPlantKind` receives the chosen kind ("Vyr" or "Vusk"); by default it
  // goes to the host (SetPlantKind of the plant host).
  explicit TDlgStart(wxWindow* parent, std::function<void(const std::string&)> setPlantKind = {});

  // Fixes the plant kind from the option "plant": empty shows the dialog
  // modally with the two kind buttons until the user presses one; "Vyr" and
  // "Norvik" choose without showing it; any other value sets no kind.
  void ChoosePlantKind();
  // The buttons' handlers: store "Vyr" (or "Vusk") and close with OK.
  void SelectPlantVyr();
  void SelectPlantVusk();
  // The caption of the progress label; pending messages run so that it
  // shows at once.
  void SetStatusText(const std::string& text) override;
  // The gauge while the device types load: its maximum (position 0), and
  // one step on.
  void SetMaximum(int maximum) override;
  void Step() override;
  // Shows the load panel (progress 0) in place of the buttons, modeless.
  void ShowLoadPanel();

  wxPanel* Panel1;
  wxPanel* Image1;  // the splash picture, drawn by the dialog
  wxPanel* LoadPanel;
  wxGauge* Gauge;
  wxStaticText* Status;
  wxPanel* ButtonPanel;
  wxButton* Button1;
  wxButton* plantVusk;

 private:
  void SelectKind(const std::string& kind);
  void PaintSplash();

  std::function<void(const std::string&)> setPlantKind_;
};
