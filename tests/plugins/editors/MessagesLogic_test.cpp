// The display messages editor's logic on a temporary plant database: page
// numbering, deletion markers, the modes, character sizes, typed keys, the
// panel's font, copying from another panel, the picture preview and the
// panel chooser's list.
#include "plugins/DllVelmar/ui/MessagesLogic.h"

#include <fstream>

#include "platform/MessageBox.h"
#include "tests/plugins/editors/EditorFixture.h"

namespace editors_test {
namespace {

using namespace velmar;

// Drives the logic without any window and checks the Testi rows it leaves. AddPages and Pages
// write and read those rows in a short form, so one comparison covers numbers, texts, states and
// the order of an occasion's pages.
class MessagesLogicTest : public EditorTest {
 protected:
  // Pages `first`..`last` of the panel's occasion, line 1 "P<n>".
  void AddPages(const std::string& panel, int occasion, int first, int last, const std::string& state = "X",
                const std::string& prefix = "P") {
    // The text carries the number the page was created with, so a later "4:P3:X" shows that the
    // former page 3 is now number 4.
    for (int page = first; page <= last; ++page)
      harness.Execute(
          "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, FntCodice, TstMessaggioLinea1, "
          "TstStato) "
          "VALUES (1, :d, :t, :p, 1, :l, :s)",
          {panel, std::to_string(occasion), std::to_string(page), prefix + std::to_string(page), state});
  }

  // "page:line1:state" of every row of the panel's occasion, by page.
  std::vector<std::string> Pages(int occasion = 1, const std::string& panel = kPanel) {
    // The marker row has no text, and COALESCE turns that NULL into an empty string; without it
    // the joined result would be NULL.
    return Rows(
        "SELECT TstPagina || ':' || COALESCE(TstMessaggioLinea1, '') || ':' || TstStato FROM Testi "
        "WHERE DspNeuronId = :d AND TstTipo = :t ORDER BY TstPagina",
        {panel, std::to_string(occasion)});
  }

  // Adds a row and replaces none, so a test that changes the software text deletes the old row
  // first.
  void SetSoftware(const std::string& software) {
    harness.Execute("INSERT INTO Velmar (ImpCodice, DspNeuronId, Software) VALUES (1, :d, :s)",
                    {kPanel, software});
  }
};

TEST_F(MessagesLogicTest, RenumberPagesMovesThePagesAboveOrClosesTheGap) {
  // 'I' moves the pages above the given one up by one: with page 2, pages 3 and 4 become 4 and 5
  // and number 3 is free. 'D' moves them down, and the given page itself stays, so with page 1 two
  // rows end up numbered 1 here. Another letter changes nothing.
  const struct {
    int page;
    char operation;
    std::vector<std::string> expected;
  } cases[] = {
      {2, 'I', {"-1::C", "1:P1:X", "2:P2:X", "4:P3:X", "5:P4:X"}},
      {5, 'I', {"-1::C", "1:P1:X", "2:P2:X", "3:P3:X", "4:P4:X"}},  // p = rows, marker counted
      {4, 'I', {"-1::C", "1:P1:X", "2:P2:X", "3:P3:X", "4:P4:X"}},  // nothing above 4
      {1, 'D', {"-1::C", "1:P1:X", "1:P2:X", "2:P3:X", "3:P4:X"}},
      {4, 'D', {"-1::C", "1:P1:X", "2:P2:X", "3:P3:X", "4:P4:X"}},  // no page follows
      {1, 'Z', {"-1::C", "1:P1:X", "2:P2:X", "3:P3:X", "4:P4:X"}},
  };
  for (const auto& c : cases) {
    harness.Execute("DELETE FROM Testi");
    AddPages(kPanel, 1, 1, 4);
    // The same pages under occasion 2 act as a control, since a renumbering that ignored the
    // occasion would move them too.
    AddPages(kPanel, 2, 1, 4);
    harness.Execute(
        "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, TstStato) VALUES (1, :d, 1, -1, 'C')",
        {kPanel});
    RenumberPages(harness.Main(), 1, kPanel, c.page, 1, c.operation);
    EXPECT_EQ(Pages(), c.expected) << c.page << c.operation;
    EXPECT_EQ(Pages(2).back(), "4:P4:X");  // other occasions never move
  }
}

TEST_F(MessagesLogicTest, DeletingLeavesOneMarkerUnlessThePageWasNeverSent) {
  AddPages(kPanel, 1, 1, 1, "V");
  AddPages(kPanel, 2, 1, 3, "X");
  // DeleteMessage takes the row's rowid. The lookup needs no panel condition because this test
  // stores pages of one panel.
  auto rowOf = [&](int occasion, int page) {
    return std::stoll(harness.Scalar("SELECT rowid FROM Testi WHERE TstTipo = :t AND TstPagina = :p",
                                     {std::to_string(occasion), std::to_string(page)}));
  };
  DeleteMessage(harness.Main(), 1, kPanel, 1, rowOf(1, 1));
  // The page in state V disappears without leaving a marker.
  EXPECT_TRUE(Pages(1).empty());
  DeleteMessage(harness.Main(), 1, kPanel, 2, rowOf(2, 1));
  DeleteMessage(harness.Main(), 1, kPanel, 2, rowOf(2, 2));
  // Two pages in state X are deleted, yet there is one marker. The last page keeps number 3,
  // because DeleteMessage does not renumber; closing the gap is a separate step.
  EXPECT_EQ(Pages(2), (std::vector<std::string>{"-1::C", "3:P3:X"}));
}

TEST_F(MessagesLogicTest, ControlsFollowTheEditableFlagAndTheMode) {
  TMessagesLogic readOnly(harness.Main(), 1, kPanel, false);
  readOnly.ImpostaTesti();
  TMessageControls c = readOnly.Controls();
  EXPECT_TRUE(c.Types && c.Exit);
  EXPECT_FALSE(c.New || c.Delete || c.Edit || c.Copy || c.Save || c.Cancel || c.Pages);
  // The call is refused by the logic itself, so the rule holds even without the disabled button.
  EXPECT_FALSE(readOnly.New());

  TMessagesLogic editable(harness.Main(), 1, kPanel, true);
  editable.ImpostaTesti();
  c = editable.Controls();
  EXPECT_TRUE(c.New && c.Copy);
  EXPECT_FALSE(c.Delete || c.Edit);  // the occasion has no page
  ASSERT_TRUE(editable.New());
  c = editable.Controls();
  EXPECT_TRUE(c.Save && c.Cancel && c.Pages && c.FontChoice);
  EXPECT_FALSE(c.New || c.Delete || c.Edit || c.Copy || c.Exit || c.Types);
  // A new page starts with all four lines usable, each 20 characters long.
  EXPECT_EQ(c.LineEnabled, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(c.LineLength[0], 20);
  EXPECT_FALSE(editable.SetOccasion(2));  // not while a page is edited
}

TEST_F(MessagesLogicTest, NewPageGoesAfterTheCurrentOneAndCancelLeavesNoGap) {
  TMessagesLogic logic(harness.Main(), 1, kPanel, true);
  logic.ImpostaTesti();
  ASSERT_TRUE(logic.New());
  logic.TypeKey(0, 0, "A");
  ASSERT_TRUE(logic.Save());
  // With no page to follow, the first one gets number 1.
  EXPECT_EQ(Pages(), (std::vector<std::string>{"1:A:I"}));
  EXPECT_TRUE(logic.Modified());

  harness.Execute("DELETE FROM Testi");
  AddPages(kPanel, 1, 1, 4);
  // The rows were changed directly in the database, so the logic has to load them again before it
  // is used.
  logic.ImpostaTesti();
  // SetCurrent takes an index from zero, while the stored page numbers start at one.
  logic.SetCurrent(1);  // page 2 of 4
  ASSERT_TRUE(logic.New());
  ASSERT_TRUE(logic.Cancel());
  EXPECT_EQ(Pages(), (std::vector<std::string>{"1:P1:X", "2:P2:X", "3:P3:X", "4:P4:X"}));
  // After the cancel page 2 is still current, so the new page takes number 3, and the old pages 3
  // and 4 become 4 and 5.
  ASSERT_TRUE(logic.New());
  logic.SetLineText(0, "NEW");
  ASSERT_TRUE(logic.Save());
  EXPECT_EQ(Pages(), (std::vector<std::string>{"1:P1:X", "2:P2:X", "3:NEW:I", "4:P3:X", "5:P4:X"}));
  // After the save the current index points at the new page, not at the one it was inserted after.
  EXPECT_EQ(logic.Pages()[static_cast<std::size_t>(logic.Current())].Lines[0], "NEW");
}

TEST_F(MessagesLogicTest, EditAndDeleteUpdateTheStoredPages) {
  AddPages(kPanel, 1, 1, 3);
  TMessagesLogic logic(harness.Main(), 1, kPanel, true);
  logic.ImpostaTesti();
  logic.SetCurrent(0);
  ASSERT_TRUE(logic.Edit());
  logic.SetLineText(0, "CHANGED");
  ASSERT_TRUE(logic.Save());
  // Saving an edit turns the page's state from X to M; a page made with New gets I.
  EXPECT_EQ(Pages().front(), "1:CHANGED:M");

  ScriptedPrompter& prompter = harness.Prompter();
  prompter.QueueAnswer(mrNo);
  EXPECT_FALSE(logic.Delete());
  EXPECT_EQ(Pages().size(), 3u);
  prompter.QueueAnswer(mrYes);
  // The save above has already set the flag, so it is cleared to show that the deletion sets it by
  // itself.
  logic.ClearModified();
  ASSERT_TRUE(logic.Delete());
  EXPECT_EQ(prompter.LastBox().text, "Delete Record?");
  EXPECT_TRUE(logic.Modified());
  // Delete joins both steps: the row gives way to the -1 marker, and the remaining pages move down
  // to 1 and 2.
  EXPECT_EQ(Pages(), (std::vector<std::string>{"-1::C", "1:P2:X", "2:P3:X"}));
  EXPECT_EQ(logic.Pages().size(), 2u);  // the marker is never listed
}

TEST_F(MessagesLogicTest, CharacterSizesCutAndEmptyTheLines) {
  AddPages(kPanel, 1, 1, 1);
  harness.Execute(
      "UPDATE Testi SET TstMessaggioLinea1 = '12345678901234567890', TstMessaggioLinea2 = "
      "'abcdefghijklmnopqrst', TstMessaggioLinea3 = 'three', TstMessaggioLinea4 = 'four'");
  TMessagesLogic logic(harness.Main(), 1, kPanel, true);
  logic.ImpostaTesti();
  ASSERT_TRUE(logic.Edit());
  ScriptedPrompter& prompter = harness.Prompter();
  prompter.ClearRecord();
  // A font code that is not handled brings a message and leaves the edited lines as they were,
  // which the untouched fourth line shows.
  EXPECT_FALSE(logic.ChooseFont(3));
  EXPECT_EQ(prompter.LastBox().text, "Chosen font isn't managed");
  EXPECT_EQ(logic.EditedPage().Lines[3], "four");
  // This size has two lines of 15 characters. The first two texts are cut from 20 to 15, and the
  // third and fourth are emptied, not just disabled.
  ASSERT_TRUE(logic.ChooseFont(kLines2Size));
  EXPECT_EQ(logic.EditedPage().Lines,
            (std::array<std::string, 4>{"123456789012345", "abcdefghijklmno", "", ""}));
  EXPECT_EQ(logic.Controls().LineEnabled, (std::array<bool, 4>{true, true, false, false}));
  ASSERT_TRUE(logic.ChooseFont(kPictureSize));
  EXPECT_EQ(logic.Controls().LineEnabled, (std::array<bool, 4>{false, false, false, false}));
}

TEST_F(MessagesLogicTest, StarKeyPageHasOneLineOfNine) {
  AddPages(kPanel, kStarKeyOccasion, 1, 1);
  harness.Execute("UPDATE Testi SET TstMessaggioLinea1 = '12345678901234567890', TstMessaggioLinea2 = 'two'");
  TMessagesLogic logic(harness.Main(), 1, kPanel, true);
  ASSERT_TRUE(logic.SetOccasion(kStarKeyOccasion));
  ASSERT_TRUE(logic.Edit());
  // The page was stored with font code 1 and two lines. Opening it for editing already forces the
  // one-line size, cuts the first line to nine characters and empties the second.
  EXPECT_EQ(logic.EditedPage().FontCode, kLine1Size);
  EXPECT_EQ(logic.EditedPage().Lines, (std::array<std::string, 4>{"123456789", "", "", ""}));
  const TMessageControls c = logic.Controls();
  EXPECT_FALSE(c.FontChoice);
  EXPECT_EQ(c.LineEnabled, (std::array<bool, 4>{true, false, false, false}));
  EXPECT_EQ(c.LineLength[0], 9);
  // TypeKey returns the caret position after the key. A full line and a disabled line both ignore
  // the key, so the position comes back unchanged.
  EXPECT_EQ(logic.TypeKey(0, 9, "X"), 9u);  // full
  EXPECT_EQ(logic.TypeKey(1, 0, "X"), 0u);  // disabled
  EXPECT_FALSE(logic.ChooseFont(kLines4Size));
  ASSERT_TRUE(logic.Cancel());
  ASSERT_TRUE(logic.New());
  EXPECT_EQ(logic.EditedPage().FontCode, kLine1Size);
}

TEST_F(MessagesLogicTest, TypedKeysReachTheLineInTheDeviceCodePage) {
  harness.Main().WriteIniString("UserNameFont", "0");  // code page 437
  TMessagesLogic logic(harness.Main(), 1, kPanel, true);
  logic.ImpostaTesti();
  ASSERT_TRUE(logic.New());
  // The typed byte E9 is converted on entry and kept as 82, its code in code page 437. It is one
  // byte in both, so the caret moves from 0 to 1.
  EXPECT_EQ(logic.TypeKey(0, 0, "\xE9"), 1u);  // "é" typed in code page 1252
  EXPECT_EQ(logic.TypeKey(0, 0, "a"), 1u);     // inserted before it
  // AppendCharacter adds at the end of the line, with the byte already in the device's code, so
  // 0x18 is stored as it is. An empty string adds nothing.
  logic.AppendCharacter(0, "\x18");
  logic.AppendCharacter(0, "");
  EXPECT_EQ(logic.EditedPage().Lines[0], "a\x82\x18");
  ASSERT_TRUE(logic.Save());
  EXPECT_EQ(harness.Scalar("SELECT hex(TstMessaggioLinea1) FROM Testi"), "618218");
}

TEST_F(MessagesLogicTest, PanelFontComesFromTheSoftwareText) {
  // A known code in the software text decides the font, and QUL74 wins when QUL7T is present too.
  // An empty text falls back on the UserNameFont setting, while an unknown text or a missing row
  // gives index 2. The settings in the other cases differ from the expected index, so following
  // them would fail the test.
  const struct {
    const char* software;  // nullptr: no Velmar row
    const char* userNameFont;
    int index;
  } cases[] = {{"QUL7T 1.0", "2", 1}, {"QUL7K", "0", 2}, {"QUL74", "2", 0}, {"QUL7T QUL74", "2", 0},
               {"", "0", 0},          {"", "1", 1},      {"OTHER", "0", 2}, {nullptr, "0", 2}};
  for (const auto& c : cases) {
    harness.Execute("DELETE FROM Velmar");
    if (c.software) SetSoftware(c.software);
    harness.Main().WriteIniString("UserNameFont", c.userNameFont);
    TMessagesLogic logic(harness.Main(), 1, kPanel, false);
    logic.ImpostaTesti();
    EXPECT_EQ(logic.FontIndex(), c.index) << (c.software ? c.software : "no row");
  }
  harness.Execute("DELETE FROM Velmar");
  SetSoftware("QUL7T");
  TMessagesLogic logic(harness.Main(), 1, kPanel, false);
  logic.ImpostaTesti();
  EXPECT_EQ(logic.FontName(), "Ostrel866");
  EXPECT_EQ(logic.FontCodePage(), 866);
}

TEST_F(MessagesLogicTest, CopyInsertsAfterTheNextPageOrAfterTheLast) {
  // With the first of three pages current, the copies go in after page 2 as 3 to 5 and the old
  // page 3 becomes 6. With the last page current there is no next one, so they are appended as 4
  // to 6.
  const struct {
    int current;
    std::vector<std::string> expected;
  } cases[] = {
      {0, {"1:P1:X", "2:P2:X", "3:S1:I", "4:S2:I", "5:S3:I", "6:P3:X"}},
      {2, {"1:P1:X", "2:P2:X", "3:P3:X", "4:S1:I", "5:S2:I", "6:S3:I"}},
  };
  for (const auto& c : cases) {
    harness.Execute("DELETE FROM Testi");
    AddPages(kPanel, 1, 1, 3);
    AddPages(kOtherPanel, 1, 1, 3, "X", "S");
    // Neither the source's pages of another occasion nor its deletion marker may be copied; both
    // are stored here so that a copy that took them would show.
    AddPages(kOtherPanel, 2, 1, 2, "X", "T");
    harness.Execute(
        "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, TstStato) VALUES (1, :d, 1, -1, 'C')",
        {kOtherPanel});
    TMessagesLogic logic(harness.Main(), 1, kPanel, true);
    logic.ImpostaTesti();
    logic.SetCurrent(c.current);
    ASSERT_TRUE(logic.CopyMessages(kOtherPanel));
    EXPECT_TRUE(logic.Modified());
    EXPECT_EQ(Pages(), c.expected);
    EXPECT_TRUE(Pages(2).empty());
  }
  TMessagesLogic logic(harness.Main(), 1, kPanel, true);
  logic.ImpostaTesti();
  // A copy with no source, or from a panel without pages, reports false and leaves the modified
  // flag alone.
  EXPECT_FALSE(logic.CopyMessages(""));
  EXPECT_FALSE(logic.CopyMessages("000000000FFF"));  // no pages
  EXPECT_FALSE(logic.Modified());
}

TEST_F(MessagesLogicTest, OtherPanelsListsEachLivePanelOnce) {
  // Of these seven rows two panels remain: the panel itself, the one in state C, the one with
  // another program and the one of plant 2 drop out, and the repeated row counts once.
  AddDevice(kPanel, "Velmar", "X", "Self");
  AddDevice(kOtherPanel, "Velmar", "I", "Hall");
  AddDevice(kOtherPanel, "Velmar", "I", "Hall");
  AddDevice("0A0000000003", "Velmar", "C", "Removed");
  AddDevice("0A0000000004", "Garvo", "X", "Controller");
  AddDevice("0A0000000005", "Velmar", "X", "Other plant", 2);
  AddDevice("0A0000000006", "Velmar", "X", "Back door");
  const auto panels = OtherPanels(harness.Main(), 1, kPanel);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0].PhysicalId, kOtherPanel);
  EXPECT_EQ(panels[0].Description, "Hall");
  EXPECT_EQ(panels[1].Description, "Back door");
  // The text matches no device id, so no panel is left out as the own one, and Self, Hall and Back
  // door are all listed.
  EXPECT_TRUE(OtherPanels(harness.Main(), 1, "' OR '1'='1").size() == 3u);  // a quote is just a character
}

TEST_F(MessagesLogicTest, PicturePreviewIsClippedToThePanel) {
  TMessagePage page;
  EXPECT_FALSE(RenderPreview(page).IsPicture);  // a text page: grey
  page.FontCode = kPictureSize;
  EXPECT_FALSE(RenderPreview(page).IsPicture);  // no picture: grey
  // The length is given because the text begins with zero bytes, at which a plain C string would
  // end.
  page.Picture = std::string("\x00\x00\xFF\xFF", 4);
  TPicturePreview preview = RenderPreview(page);
  EXPECT_TRUE(preview.IsPicture);
  EXPECT_EQ(std::count(preview.Black.begin(), preview.Black.end(), 1), 0);  // width 0: background only

  // Width 2: columns 0 and 1 of band 0, then column 0 of band 1; the last byte is not drawn.
  page.Picture = std::string("\x02\x00\x01\x80\x03\xFF", 6);
  // 0x01 in column 0 is the top pixel, and 0x80 in column 1 is the eighth, row 7. Band 1 starts at
  // row 8, so 0x03 there sets rows 8 and 9; that makes four black pixels.
  preview = RenderPreview(page);
  EXPECT_TRUE(preview.At(0, 0));
  EXPECT_FALSE(preview.At(0, 1));
  EXPECT_TRUE(preview.At(1, 7));
  EXPECT_TRUE(preview.At(0, 8) && preview.At(0, 9));
  EXPECT_EQ(std::count(preview.Black.begin(), preview.Black.end(), 1), 4);

  // Wider and taller than the preview: what lies outside is dropped.
  page.Picture = std::string(2, '\xC8') + std::string(200 * 6 + 1, '\xFF');
  preview = RenderPreview(page);
  EXPECT_EQ(std::count(preview.Black.begin(), preview.Black.end(), 1), kPreviewWidth * kPreviewHeight);
}

TEST_F(MessagesLogicTest, PictureFilesAreReadWithinTheLimit) {
  const std::string folder = harness.Folder();
  // Returns the path it has written, so that the call can be used directly as an argument or in
  // the table of refused files.
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    return folder + "/" + name;
  };
  std::string bytes = "old", error;
  EXPECT_TRUE(LoadPictureFile(write("ok.BIN", std::string("\x7A\x00\x01", 3)), bytes, error));
  // The loaded content replaces the former "old" instead of being added to it, and the zero byte
  // inside it is kept.
  EXPECT_EQ(bytes, std::string("\x7A\x00\x01", 3));
  // The refused files are an empty one, one a single byte over the limit, and one that does not
  // exist.
  const struct {
    std::string path;
  } bad[] = {{write("empty.BIN", "")},
             {write("big.BIN", std::string(kMaxPictureBytes + 1, 'x'))},
             {folder + "/missing.BIN"}};
  for (const auto& c : bad) {
    EXPECT_FALSE(LoadPictureFile(c.path, bytes, error)) << c.path;
    EXPECT_FALSE(error.empty());
  }
  // The refused files have left the last good picture in place, so a caller does not lose it on an
  // error.
  EXPECT_EQ(bytes, std::string("\x7A\x00\x01", 3));
}

}  // namespace
}  // namespace editors_test
