// The relay references dialog under a display, on a plant of the host
// harness: the tree it shows, and its ways out (the exit button and the
// Escape key). With CORVIDA_SCREENSHOT_DIR set, the dialog is captured into
// that folder as relay-references.png.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plugins/DllFarsel/ui/DlgDisplayReferences.h"
#include "tests/plugins/DllFarsel/FarselFixture.h"
#include "tests/support/WxTestApp.h"

namespace farsel_test {
namespace {

// Shows `window` and captures it into <CORVIDA_SCREENSHOT_DIR>/<name>.png.
void Capture(wxWindow* window, const char* name) {
  // Without the variable the function returns at once, so an ordinary run shows no window here.
  const char* folder = std::getenv("CORVIDA_SCREENSHOT_DIR");
  if (!folder) return;
  window->Show();
  // The picture is copied from the screen, so a window lying on top would end up in it.
  window->Raise();
  // Fifty rounds of 10 ms give the window about half a second to appear, and each yield lets its
  // pending paint events run.
  for (int i = 0; i < 50; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
  const wxRect r = window->GetScreenRect();
  wxBitmap bitmap(r.width, r.height);
  wxScreenDC screen;
  wxMemoryDC memory(bitmap);
  memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  // The bitmap has to be released from the memory context before it is saved, since wxWidgets does
  // not allow its use elsewhere while it is selected.
  memory.SelectObject(wxNullBitmap);
  EXPECT_TRUE(bitmap.SaveFile(std::string(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG)) << name;
  window->Hide();
}

class ReferencesDialogTest : public ModuleTest {
 protected:
  static void SetUpTestSuite() {
    // The wxWidgets application is started once for the whole suite; the image handlers are needed
    // to load icons and to save the PNG.
    started_ = wx_test::Start("FarselReferences_gui_test");
    if (started_) wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    // The display check comes before the harness is built, as the dialogs cannot be shown without
    // one.
    WX_TEST_NEED_DISPLAY(started_);
    ModuleTest::SetUp();
  }

  // An entrance with two panels, a push-button controller, a switchboard,
  // two users and a module whose relays they drive.
  TTreeNode* Plant() {
    // This method hides the inherited one and returns the module, not the plant node. The
    // qualified name is needed, or it would call itself.
    TTreeNode* plant = ModuleTest::Plant();
    TTreeNode* entrance = Add(plant, "MAIN", 0, "Main entrance");
    TTreeNode* plate = Add(entrance, "PLATEVyr");
    Add(plate, "Velmar", 5, "Front panel");
    Add(plate, "Velmar", 6, "Side panel");
    Add(plate, "Tobrin", 7, "Push buttons");
    // The porter desk stands outside the entrance but is still listed for relay 1, because its
    // address 18 lies in the range 1 to 20.
    Add(Add(plant, "PORTER"), "Dronik", 18, "Porter desk");
    TTreeNode* users = Add(entrance, "USERS");
    Add(users, "USER", 3, "Bianchi");
    TTreeNode* rossi = Add(users, "USER", 12, "Rossi");
    TTreeNode* module = Drop(Add(entrance, "ACCESS"));
    // The address 70 must match the one in Rossi's secret code below, which is how his code is
    // tied to this module.
    TRenumberingSetNewAddressRecord address{70};
    Post(module, evRenumberingSetNewAddressVyr, &address);
    // Relay 1 gets AUX 3 for numbers 1 to 20, relay 2 the door lock of address 7. Relay 3 has no
    // range start, so it drops out of the tree. The update needs no condition because the plant
    // has one module.
    harness.Execute(
        "UPDATE Farsel SET CfgAuxRelay1 = 3, CfgAuxRelay1UserFirst = 1, CfgAuxRelay1UserLast = 20,"
        " CfgAuxRelay2 = 0, CfgAuxRelay2UserFirst = 0, CfgAuxRelay2UserLast = 0, CfgRelayAddr2 = 7,"
        " CfgAuxRelay3 = 1, CfgAuxRelay3UserFirst = 0");
    harness.Execute(
        "UPDATE Utenti SET UtnDefaultIndiceRele1 = 1, UtnDefaultIndirizzoFarsel1 = 70 WHERE DspNeuronId = "
        ":id",
        {Id(rossi)});
    return module;
  }

  static std::vector<std::string> Texts(wxTreeCtrl& tree, const wxTreeItemId& item) {
    std::vector<std::string> texts = {tree.GetItemText(item).ToStdString()};
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk();
         child = tree.GetNextChild(item, cookie)) {
      // Each level of recursion puts two more spaces before the texts below it, so the indent
      // shows the depth in a flat list.
      for (const std::string& text : Texts(tree, child)) texts.push_back("  " + text);
    }
    return texts;
  }

  static bool started_;
};

bool ReferencesDialogTest::started_ = false;

TEST_F(ReferencesDialogTest, ShowsWhoDrivesEachRelay) {
  TTreeNode* module = Plant();
  ASSERT_NE(module, nullptr);
  // The program's own pictures, as the program shows them.
  farsel::TDlgDisplayReferences dialog(nullptr, Main(), std::string(CORVIDA_SOURCE_DIR) + "/share/icons");
  EXPECT_EQ(dialog.GetTitle(), "Farsel references");
  EXPECT_EQ(dialog.GetClientSize(), wxSize(530, 553));
  dialog.FillTree(module);
  wxTreeCtrl& tree = *dialog.TreVewAVLines;
  // Siblings are expected in alphabetical order: "Porter desk" comes between the two panels. The
  // space after "AUX 3 command" belongs to the text.
  const std::vector<std::string> expected = {
      "Farsel 0.1",       "  Relay 1",     "    AUX 3 command ", "      Front panel", "      Porter desk",
      "      Side panel", "      Users",   "        Bianchi",    "        Rossi",     "    Secret codes",
      "      Users",      "        Rossi", "  Relay 2",          "    Door open",     "      Push buttons",
  };
  EXPECT_EQ(Texts(tree, tree.GetRootItem()), expected);
  EXPECT_TRUE(tree.IsExpanded(tree.GetRootItem()));
  EXPECT_TRUE(dialog.SpdBtnEsci->IsEnabled());
  Capture(&dialog, "relay-references");
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(ReferencesDialogTest, TheExitButtonAndTheEscapeKeyClose) {
  TTreeNode* module = Plant();
  ASSERT_NE(module, nullptr);
  // Each way out gets a dialog of its own, since the previous one has already been closed.
  for (const bool escape : {false, true}) {
    farsel::TDlgDisplayReferences dialog(nullptr, Main(), harness.IconFolder());
    // The closing event is queued first because ShowReferences returns only once the dialog is
    // closed. Its event loop then runs the lambda, while the dialog captured by reference is still
    // alive.
    wxTheApp->CallAfter([&dialog, escape] {
      if (escape) {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        // The key goes straight to the dialog's handler, so the test does not depend on which
        // window has the keyboard focus.
        dialog.GetEventHandler()->ProcessEvent(key);
      } else {
        wxCommandEvent click(wxEVT_BUTTON, dialog.SpdBtnEsci->GetId());
        click.SetEventObject(dialog.SpdBtnEsci);
        dialog.SpdBtnEsci->GetEventHandler()->ProcessEvent(click);
      }
    });
    EXPECT_EQ(dialog.ShowReferences(module), wxID_CANCEL) << escape;
  }
}

}  // namespace
}  // namespace farsel_test
