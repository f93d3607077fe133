// The start dialog's window.
#include "corvida/shell/DlgStart.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "corvida/plant/MainInterfaceImpl.h"
#include "corvida/shell/LoginMode.h"
#include "corvida/shell/MainWindowLogic.h"
#include "platform/GuiThread.h"
#include "platform/wx/WxText.h"

namespace {
// Builds the start window and takes it through two phases: choosing the plant kind, then showing
// load progress. One vertical sizer stacks the splash, the load panel and the button panel; each
// phase shows one of the two lower panels, hides the other and sets its own client height. A
// choice, from a button or from the command line, passes through SelectKind into the stored
// callback. The progress calls share one gauge, which SetMaximum resets and Step moves on.
constexpr int kClientWidth = 377;
constexpr int kClientHeight = 262;
// The two phases differ in height because their bottom panels do: 289 with the buttons, 270 with
// the gauge. The splash has stretch factor 1 and takes whatever height is left.
constexpr int kChooseHeight = 289;
constexpr int kLoadHeight = 270;
}  // namespace

TDlgStart::TDlgStart(wxWindow* parent, std::function<void(const std::string&)> setPlantKind)
    : TLocalizableForm<wxDialog>(parent, wxID_ANY, ToWx("DlgStart"), wxDefaultPosition, wxDefaultSize,
                                 wxCAPTION),
      setPlantKind_(std::move(setPlantKind)) {
  SetName("DlgStart");
  // The default argument gives an empty function, and calling one throws, so it is replaced here
  // before any handler can use it. The leading :: picks the global function.
  if (!setPlantKind_) setPlantKind_ = [](const std::string& kind) { ::SetPlantKind(kind); };

  auto* top = new wxBoxSizer(wxVERTICAL);
  Panel1 = new wxPanel(this, wxID_ANY);
  Panel1->SetName("Panel1");
  auto* panelSizer = new wxBoxSizer(wxVERTICAL);
  Image1 = new wxPanel(Panel1, wxID_ANY);
  Image1->SetName("Image1");
  // wxAutoBufferedPaintDC in PaintSplash requires this background style, which leaves all drawing
  // to the paint handler.
  Image1->SetBackgroundStyle(wxBG_STYLE_PAINT);
  Image1->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintSplash(); });
  Image1->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // The gradient and the centred texts depend on the whole size, so a resize redraws the full
    // picture and not just the newly exposed strip.
    Image1->Refresh();
    e.Skip();
  });
  panelSizer->Add(Image1, 1, wxEXPAND);
  Panel1->SetSizer(panelSizer);
  top->Add(Panel1, 1, wxEXPAND);

  LoadPanel = new wxPanel(this, wxID_ANY);
  LoadPanel->SetName("LoadPanel");
  auto* loadSizer = new wxBoxSizer(wxVERTICAL);
  Status = new wxStaticText(LoadPanel, wxID_ANY, "Loading ...");
  Status->SetName("Status");
  Gauge =
      new wxGauge(LoadPanel, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 12), wxGA_HORIZONTAL | wxGA_SMOOTH);
  Gauge->SetName("Gauge");
  Gauge->SetForegroundColour(wxColour(0, 128, 128));
  loadSizer->Add(Status, 0, wxALL, 4);
  loadSizer->Add(Gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  LoadPanel->SetSizer(loadSizer);
  top->Add(LoadPanel, 0, wxEXPAND);

  ButtonPanel = new wxPanel(this, wxID_ANY);
  ButtonPanel->SetName("ButtonPanel");
  wxFont bold = ButtonPanel->GetFont();
  bold.SetWeight(wxFONTWEIGHT_BOLD);
  ButtonPanel->SetFont(bold);
  auto* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
  Button1 = new wxButton(ButtonPanel, wxID_ANY, "Vyr");
  Button1->SetName("Button1");
  plantVusk = new wxButton(ButtonPanel, wxID_ANY, "Vyr + Norvik");
  plantVusk->SetName("plantVusk");
  Button1->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SelectPlantVyr(); });
  plantVusk->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SelectPlantVusk(); });
  buttonSizer->AddStretchSpacer();
  buttonSizer->Add(Button1, 0, wxALL, 6);
  buttonSizer->Add(plantVusk, 0, wxALL, 6);
  buttonSizer->AddStretchSpacer();
  ButtonPanel->SetSizer(buttonSizer);
  top->Add(ButtonPanel, 0, wxEXPAND);

  SetSizer(top);
  SetEscapeId(wxID_NONE);  // no cancel: the user chooses a kind
  // A close that can be vetoed is refused, so the modal choice ends through one of the two kind
  // buttons and not through the window manager.
  Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& e) {
    if (e.CanVeto()) e.Veto();
  });
  SetClientSize(kClientWidth, kClientHeight);
  Centre();
  Localize();
  // The caption is the program's name and version, never translated.
  SetTitle(ToWx(std::string("Corvida") + " " + kProgramVersion));
}

void TDlgStart::PaintSplash() {
  wxAutoBufferedPaintDC dc(Image1);
  const wxSize size = Image1->GetClientSize();
  dc.GradientFillLinear(wxRect(size), wxColour(0, 96, 112), wxColour(16, 32, 64), wxSOUTH);
  wxFont font = Image1->GetFont();
  font.SetPointSize(28);
  font.SetWeight(wxFONTWEIGHT_BOLD);
  dc.SetFont(font);
  dc.SetTextForeground(*wxWHITE);
  const wxString name = "Corvida";
  const wxSize extent = dc.GetTextExtent(name);
  dc.DrawText(name, (size.x - extent.x) / 2, (size.y - extent.y) / 2 - 10);
  font.SetPointSize(11);
  font.SetWeight(wxFONTWEIGHT_NORMAL);
  dc.SetFont(font);
  const wxString version = ToWx(std::string("Version") + kProgramVersion);
  const wxSize small = dc.GetTextExtent(version);
  // The version starts 10 pixels below the name. With a height of 200 and a name 40 high, the name
  // runs from 70 to 110 and the version starts at 120.
  dc.DrawText(version, (size.x - small.x) / 2, (size.y + extent.y) / 2);
}

void TDlgStart::ChoosePlantKind() {
  ButtonPanel->Show();
  LoadPanel->Hide();
  SetClientSize(kClientWidth, kChooseHeight);
  Layout();
  // Only Ask blocks, in ShowModal; the other two cases call the button handlers directly, so both
  // ways store the kind through the same code. The panels and size are set beforehand, so the
  // modal window opens complete.
  switch (PlantKindFromCommandLine()) {
    case TPlantKindChoice::Ask:
      Centre();
      ShowModal();
      break;
    case TPlantKindChoice::Vyr:
      SelectPlantVyr();
      break;
    case TPlantKindChoice::Vusk:
      SelectPlantVusk();
      break;
  }
}

void TDlgStart::SelectKind(const std::string& kind) {
  setPlantKind_(kind);
  // EndModal is allowed only while the modal loop runs. When the command line chose the kind there
  // is no loop, and the return code alone records OK.
  if (IsModal()) EndModal(wxID_OK);
  SetReturnCode(wxID_OK);
}

void TDlgStart::SelectPlantVyr() { SelectKind(PlantKindText(TPlantKindChoice::Vyr)); }
void TDlgStart::SelectPlantVusk() { SelectKind(PlantKindText(TPlantKindChoice::Vusk)); }

void TDlgStart::SetStatusText(const std::string& text) {
  Status->SetLabel(ToWx(text));
  LoadPanel->Layout();
  Gui().ProcessMessages();
}

void TDlgStart::SetMaximum(int maximum) {
  // The range is kept at 1 or more, so a maximum of 0 (nothing to load) still gives the gauge a
  // valid range.
  Gauge->SetRange(std::max(1, maximum));
  Gauge->SetValue(0);
}

// Steps beyond the maximum stay at the end: with a range of 3, four steps give 1, 2, 3 and 3.
void TDlgStart::Step() { Gauge->SetValue(std::min(Gauge->GetValue() + 1, Gauge->GetRange())); }

void TDlgStart::ShowLoadPanel() {
  ButtonPanel->Hide();
  LoadPanel->Show();
  // Only the position goes back to 0; a range set earlier by SetMaximum stays.
  Gauge->SetValue(0);
  SetClientSize(kClientWidth, kLoadHeight);
  Layout();
  Show();
}
