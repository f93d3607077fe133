// The editors' windows under a display, on the host harness's temporary
// database: the user-list editor's Add and Remove, the messages editor's
// pages with device-font text and a picture, and the two choosers. With
// CORVIDA_SCREENSHOT_DIR set, the two editors are captured into that folder.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/grid.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobox.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstdlib>
#include <fstream>

#include "platform/MessageBox.h"
#include "plugins/DllVelmar/ui/CharacterChooser.h"
#include "plugins/DllVelmar/ui/DeviceChooser.h"
#include "plugins/DllVelmar/ui/MessagesDialog.h"
#include "plugins/frame/UserListEditorDialog.h"
#include "tests/plugins/editors/EditorFixture.h"
#include "tests/support/WxTestApp.h"

namespace editors_test {
namespace {

using namespace velmar;

// Shows `window` and captures it into <CORVIDA_SCREENSHOT_DIR>/<name>.png.
void Capture(wxWindow* window, const char* name) {
  // With the variable unset, Capture returns before it touches the window, so an ordinary run
  // neither shows nor raises anything.
  const char* folder = std::getenv("CORVIDA_SCREENSHOT_DIR");
  if (!folder) return;
  window->Show();
  window->Raise();
  // The picture is copied from the screen, so the window must have painted first. Fifty rounds of
  // wxYield with 10 ms pauses give it about half a second to process its show and paint events.
  for (int i = 0; i < 50; ++i) {
    wxYield();
    wxMilliSleep(10);
  }
  const wxRect r = window->GetScreenRect();
  wxBitmap bitmap(r.width, r.height);
  wxScreenDC screen;
  wxMemoryDC memory(bitmap);
  memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
  // The bitmap is taken out of the memory DC before it is saved, as wxWidgets wants no DC holding
  // a bitmap that is used elsewhere.
  memory.SelectObject(wxNullBitmap);
  EXPECT_TRUE(bitmap.SaveFile(std::string(folder) + "/" + name + ".png", wxBITMAP_TYPE_PNG)) << name;
  window->Hide();
}

// A 122 x 32 picture: a frame and a diagonal (and the trailing byte that
// is never drawn).
std::string FramePicture() {
  // The brace list keeps the zero as a real second byte; a C string literal would end there. The
  // pixel bytes start after these two: four bands of 122 columns, 488 bytes, so the whole picture
  // takes 491 with the trailing byte.
  std::string bytes = {static_cast<char>(kPreviewWidth), 0};
  for (int band = 0; band < 4; ++band) {
    for (int x = 0; x < kPreviewWidth; ++x) {
      // Each byte is one column of eight pixels, with bit 0 at the top. The first and last columns
      // are filled with 0xFF; bit 0 of band 0 and bit 7 of band 3 draw the top and bottom edges.
      unsigned value = x == 0 || x == kPreviewWidth - 1 ? 0xFF : 0;
      if (band == 0) value |= 0x01;
      if (band == 3) value |= 0x80;
      // The diagonal's row for this column: x = 4 gives 128 / 122 = 1, so bit 1 of band 0; x = 121
      // gives 3872 / 122 = 31, so bit 7 of band 3. The row therefore stays inside 0 to 31.
      const int diagonal = x * kPreviewHeight / kPreviewWidth;
      if (diagonal / 8 == band) value |= 1u << (diagonal % 8);
      bytes += static_cast<char>(value);
    }
  }
  // Adding the character '\0' appends one zero byte, whereas adding the literal "\0" would append
  // nothing.
  return bytes + '\0';
}

// Runs the real dialogs without a user: the hooks ChooseUsers, ChoosePicture and ChooseSourcePanel
// stand in for the nested choosers, queued prompter answers reply to the message boxes, and the
// click handlers are called directly. The results are then read both from the controls and from
// the database.
class EditorsGuiTest : public EditorTest {
 protected:
  static void SetUpTestSuite() {
    // wxWidgets is started once for the whole suite, and the result is kept for the display check
    // in SetUp and for the matching Stop.
    started_ = wx_test::Start("Editors_gui_test");
    // Saving a PNG in Capture needs the image handlers to be registered.
    if (started_) wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { wx_test::Stop(started_); }
  void SetUp() override {
    WX_TEST_NEED_DISPLAY(started_);
    EditorTest::SetUp();
    harness.Main().WriteIniString("UserNameFont", "0");
  }

  // The two call codes are derived from the address so that a test can tell which one a column
  // shows: address 101 gives the user code "1" and the porter code "9101". The device row is
  // needed too, as a user without a live device is not offered.
  void AddUser(const std::string& id, const std::string& name, int address) {
    harness.Execute(
        "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, UtnCodPersonalizzato, "
        "UtnCodPersonalizzatoDronik) VALUES (1, :i, :a, :n, :c, :d)",
        {id, std::to_string(address), name, std::to_string(address % 100), "9" + std::to_string(address)});
    AddDevice(id, "USER", "X");
  }

  // Hands each character straight to the line's key handler, so the test depends neither on
  // keyboard focus nor on the event loop. The Unicode value goes into both key fields of the
  // event.
  static void Type(TDlgMessages& dialog, int line, const wxString& text) {
    for (wxUniChar character : text) {
      wxKeyEvent key(wxEVT_CHAR);
      key.m_uniChar = static_cast<wxChar>(character.GetValue());
      key.m_keyCode = static_cast<int>(character.GetValue());
      dialog.LineChar(line, key);
    }
  }

  // Gives "page:font:line1:state" for occasion 1. COALESCE is needed because joining a NULL column
  // would make the whole text NULL; a deletion marker thus reads "-1:::C" and sorts first.
  std::vector<std::string> Pages() {
    return Rows(
        "SELECT TstPagina || ':' || COALESCE(FntCodice, '') || ':' || COALESCE(TstMessaggioLinea1, '') || "
        "':' || TstStato "
        "FROM Testi WHERE DspNeuronId = :d AND TstTipo = 1 ORDER BY TstPagina",
        {kPanel});
  }

  static bool started_;
};

bool EditorsGuiTest::started_ = false;

TEST_F(EditorsGuiTest, UserListEditorAddsAndRemovesUsers) {
  AddUser("000000000A01", "Anna Rossi", 101);
  AddUser("000000000A02", "Bruno Bianchi", 102);
  AddUser("000000000A03", "Carla Verdi", 103);
  // Carla starts with a link in state X, which decides both that Add does not offer her and that
  // Remove later marks her row instead of deleting it.
  harness.Execute("INSERT INTO ListaDispositivi VALUES (1, :p, '000000000A03', 'X')", {kPanel});

  auto* dialog = new TDlgEditUserList(nullptr, harness.Main());
  dialog->Prepare(1, kPanel, true, true);
  EXPECT_EQ(dialog->GetTitle(), "Edit user list");
  wxListItem column;
  // GetColumn fills in just the fields named by the mask, so the text must be asked for before the
  // caption can be read.
  column.SetMask(wxLIST_MASK_TEXT);
  dialog->Grid().Control()->GetColumn(1, column);
  EXPECT_EQ(column.GetText(), "Porter user call code");
  EXPECT_EQ(dialog->Grid().Control()->GetItemCount(), 1);

  // Add: the add dialog offers Anna and Bruno; both are chosen.
  int offered = 0;
  // Replaces the modal add dialog: the function sees it filled, picks both rows and returns true
  // as if it had been confirmed.
  dialog->ChooseUsers = [&](TDlgEditUserListAddUser& add) {
    offered = add.Grid().Control()->GetItemCount();
    Capture(&add, "user-list-add");
    add.Grid().Select(0);
    add.Grid().Select(1);
    return true;
  };
  dialog->BtnAddClick();
  EXPECT_EQ(offered, 2);
  EXPECT_TRUE(dialog->Modified());
  // Carla's row plus the two added ones. Anna comes first, with the porter code "9101" made from
  // her address 101.
  ASSERT_EQ(dialog->Grid().Control()->GetItemCount(), 3);
  EXPECT_EQ(dialog->Grid().Control()->GetItemText(0, 2), "Anna Rossi");
  EXPECT_EQ(dialog->Grid().Control()->GetItemText(0, 1), "9101");
  Capture(dialog, "user-list-editor");

  // Remove: No changes nothing; Yes removes Anna's new link and keeps Carla's as "C".
  dialog->Grid().Select(0);
  // The second Select adds to the first, so Anna and Carla are both chosen. The selection also
  // survives the No answer, which is why the second click below needs no new one.
  dialog->Grid().Select(2);
  harness.Prompter().QueueAnswer(mrNo);
  dialog->BtnRemoveClick();
  EXPECT_EQ(dialog->Grid().Control()->GetItemCount(), 3);
  harness.Prompter().QueueAnswer(mrYes);
  dialog->BtnRemoveClick();
  EXPECT_EQ(harness.Prompter().LastBox().text, "Delete users ?");
  EXPECT_EQ(dialog->Grid().Control()->GetItemCount(), 1);
  // Anna's link was new and its row is gone, Bruno's is still new in state I, and Carla's existing
  // link stays as a row in state C.
  EXPECT_EQ(Rows("SELECT DspNeuronIdList || DspStato FROM ListaDispositivi ORDER BY 1"),
            (std::vector<std::string>{"000000000A02I", "000000000A03C"}));

  // Viewing: Add and Remove disabled, nothing modified.
  dialog->Prepare(1, kPanel, false, false);
  EXPECT_FALSE(dialog->BtnAdd()->IsEnabled());
  EXPECT_FALSE(dialog->BtnRemove()->IsEnabled());
  // The handler is called directly, past the disabled button, and the ChooseUsers function is
  // still set. Modified staying false therefore shows that the handler itself refuses to add while
  // viewing.
  dialog->BtnAddClick();
  EXPECT_FALSE(dialog->Modified());
  dialog->Grid().Control()->GetColumn(1, column);
  dialog->Destroy();
}

TEST_F(EditorsGuiTest, MessagesEditorWritesDeviceTextAndPictures) {
  AddDevice(kPanel, "Velmar", "X", "Main door");
  AddDevice(kOtherPanel, "Velmar", "X", "Back door");
  // The text is passed as a parameter because it holds raw device-font bytes, such as 0x18 and
  // 0xFE.
  harness.Execute(
      "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, FntCodice, TstMessaggioLinea1, "
      "TstMessaggioLinea2, TstStato) VALUES (1, :d, 1, 1, 2, 'WELCOME', :l, 'X')",
      {kOtherPanel, std::string("PRESS \x18\x19 \xFE")});

  auto* dialog = new TDlgMessages(nullptr, harness.Main());
  dialog->Prepare(1, kPanel, true);
  EXPECT_EQ(dialog->GetTitle(), "Messages");
  EXPECT_EQ(dialog->RdoGrpTipo()->GetCount(), 6u);
  EXPECT_TRUE(dialog->Button("&New")->IsEnabled());
  // This panel has no page yet, so there is nothing to edit; the row stored above belongs to the
  // other panel.
  EXPECT_FALSE(dialog->Button("&Edit")->IsEnabled());

  // A new text page: typed keys reach the line in code page 437.
  dialog->SpdBtnNewClick();
  EXPECT_TRUE(dialog->Button("&Save")->IsEnabled());
  EXPECT_FALSE(dialog->RdoGrpTipo()->IsEnabled());
  EXPECT_TRUE(dialog->Line(3)->IsEnabled());
  Type(*dialog, 0, wxString::FromUTF8("Caf\xC3\xA9"));
  dialog->Logic()->AppendCharacter(1, "\x03");
  dialog->SpdBtnPostClick();
  // Compared as hex to see the stored bytes: C, a and f keep their codes 43, 61 and 66, and the
  // accented letter becomes the single byte 82.
  EXPECT_EQ(harness.Scalar("SELECT hex(TstMessaggioLinea1) FROM Testi WHERE DspNeuronId = :d", {kPanel}),
            "43616682");
  EXPECT_EQ(dialog->Line(0)->GetValue(), wxString::FromUTF8("Caf\xC3\xA9"));
  EXPECT_EQ(dialog->Line(1)->GetValue(), wxString::FromUTF8("\xE2\x99\xA5"));  // the device font's heart

  // A picture page after it.
  const std::string picture = harness.Folder() + "/logo.BIN";
  std::ofstream(picture, std::ios::binary) << FramePicture();
  // Stands in for the file dialog and returns the path of the picture just written.
  dialog->ChoosePicture = [&] { return picture; };
  dialog->SpdBtnNewClick();
  dialog->DBLkpFont()->SetSelection(0);  // "Picture"
  // Setting the selection from code sends no event in wxWidgets, so the handler that reacts to a
  // font choice is called by hand.
  dialog->DBLkpFontCloseUp();
  EXPECT_FALSE(dialog->Line(0)->IsEnabled());
  dialog->SpdBtnPostClick();
  EXPECT_EQ(Pages(), (std::vector<std::string>{"1:1:Caf\x82:I", "2:0::I"}));
  wxImage shown = dialog->Img()->GetBitmap().ConvertToImage();
  EXPECT_EQ(shown.GetWidth(), kPreviewWidth);
  EXPECT_EQ(shown.GetGreen(0, 0), 0);     // a set bit: black
  // Column 1 of band 0 holds 0x01: the top edge and the diagonal both fall on row 0, so row 4
  // stays background.
  EXPECT_EQ(shown.GetGreen(1, 4), 0x80);  // a clear bit: green
  EXPECT_EQ(shown.GetGreen(121, 31), 0);

  // Copy the other panel's page after the current one.
  dialog->ChooseSourcePanel = [](int, const std::string& own) {
    EXPECT_EQ(own, kPanel);
    return std::string(kOtherPanel);
  };
  dialog->PageList()->SetSelection(0);
  wxCommandEvent select(wxEVT_LISTBOX, dialog->PageList()->GetId());
  // The list sends no event for SetSelection, so the selection event is delivered here to make
  // page 1 the current one before the copy.
  dialog->PageList()->GetEventHandler()->ProcessEvent(select);
  dialog->SpdBtnCopyClick();
  EXPECT_EQ(Pages(), (std::vector<std::string>{"1:1:Caf\x82:I", "2:0::I", "3:2:WELCOME:I"}));
  EXPECT_EQ(dialog->PageList()->GetCount(), 3u);

  // Delete the picture page.
  dialog->PageList()->SetSelection(1);
  dialog->PageList()->GetEventHandler()->ProcessEvent(select);
  Capture(dialog, "messages-editor");
  harness.Prompter().QueueAnswer(mrYes);
  dialog->SpdBtnDeleteClick();
  EXPECT_EQ(Pages(), (std::vector<std::string>{"-1:::C", "1:1:Caf\x82:I", "2:2:WELCOME:I"}));
  EXPECT_TRUE(dialog->Modified());

  // Read-only: only the occasions and Exit.
  dialog->Prepare(1, kPanel, false);
  for (const char* label : {"&New", "&Delete", "&Edit", "C&opy", "&Save", "&Cancel"})
    EXPECT_FALSE(dialog->Button(label)->IsEnabled()) << label;
  EXPECT_TRUE(dialog->Button("E&xit")->IsEnabled());
  EXPECT_TRUE(dialog->RdoGrpTipo()->IsEnabled());
  dialog->Destroy();
}

TEST_F(EditorsGuiTest, CharacterChooserOffersTheFontsTable) {
  auto* chooser = new TDlgScegliCarattere(nullptr, harness.Main());
  chooser->Prepare("");
  wxGrid* grid = chooser->StrGrdCharSet();
  EXPECT_EQ(grid->GetNumberRows(), 16);
  EXPECT_EQ(grid->GetColSize(0), 25);
  // Row and column are the two hexadecimal digits of the character code: row 4, column 1 is 0x41,
  // the letter A.
  EXPECT_EQ(grid->GetCellValue(4, 1), "A");
  EXPECT_EQ(grid->GetCellValue(8, 2), wxString::FromUTF8("\xC3\xA9"));  // 0x82 in code page 437
  grid->SetGridCursor(4, 1);
  EXPECT_EQ(chooser->SelectedCharacter(), "A");
  grid->SetGridCursor(0, 0);
  // Code 0 comes back as a string of one zero byte, which is different from an empty string.
  EXPECT_EQ(chooser->SelectedCharacter(), std::string(1, '\0'));
  chooser->BitBtnOkClick();
  EXPECT_TRUE(chooser->Ok());
  // Preparing the same dialog again must also refill the grid: the named font brings code page 866
  // in place of 437.
  chooser->Prepare("Ostrel866");  // a new showing starts without the OK flag
  EXPECT_FALSE(chooser->Ok());
  EXPECT_EQ(grid->GetCellValue(8, 0), wxString::FromUTF8("\xD0\x90"));  // 0x80 in code page 866
  chooser->Destroy();
}

TEST_F(EditorsGuiTest, DeviceChooserListsTheOtherPanels) {
  AddDevice(kPanel, "Velmar", "X", "Main door");
  auto* chooser = new TDlgChiediDispositivo(nullptr, harness.Main());
  chooser->Prepare(1, kPanel);
  // The panel itself is left out of its own list, so with one panel there is nothing to choose and
  // the selected id is empty.
  EXPECT_EQ(chooser->ComboBox()->GetCount(), 0u);  // a single panel
  EXPECT_EQ(chooser->GetSelectedId(), "");
  AddDevice(kOtherPanel, "Velmar", "X", "Back door");
  chooser->Prepare(1, kPanel);
  ASSERT_EQ(chooser->ComboBox()->GetCount(), 1u);
  EXPECT_EQ(chooser->ComboBox()->GetString(0), "Back door");
  // A filled list starts with no choice made, so the id stays empty until an entry is selected.
  EXPECT_EQ(chooser->GetSelectedId(), "");
  chooser->ComboBox()->SetSelection(0);
  EXPECT_EQ(chooser->GetSelectedId(), kOtherPanel);
  chooser->Destroy();
}

}  // namespace
}  // namespace editors_test
