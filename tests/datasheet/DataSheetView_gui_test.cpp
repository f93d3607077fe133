// The data sheet on its grid under a display: both views of a sheet with a
// variable of each kind, editing each kind (refusals show their message and
// keep the value), Ok and Cancel, the key filter and the button rows.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corvida/shell/DataSheetView.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/data/Database.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/tree/TreeNodes.h"
#include "platform/wx/WxText.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/NodeData.h"
#include "tests/datasheet/TreeStubMain.h"
#include "tests/support/WxTestApp.h"

namespace {

// A host with a small plant tree, a login mode, and a record of posted clicks.
class SheetMain : public TreeMain {
 public:
  std::uint8_t loginMode = 1;
  // The collected devices test sets this to the name of the database it has opened.
  std::string database;
  struct Click {
    TTreeNode* target;
    TNodeClickRecord record;
    // Copied out of the record, which holds just a pointer to the shift state; the pointer need
    // not stay valid after the call that delivered it.
    TShiftState shift;
  };
  std::vector<Click> clicks;

  std::uint8_t GetLoginMode() override { return loginMode; }
  std::string GetDatabaseName() override { return database; }
  // Matches the ImpCodice value 1 of the rows inserted by the collected devices test; the row of
  // plant 2 must not be offered.
  int GetPlantCode() override { return 1; }
  int PostEventExtended(TTreeNode* source, std::uint8_t code, void* record, TTreeNode* target, int) override {
    // Only node clicks without a source node are recorded, so other events the view or the sheet
    // may post do not disturb the click counts.
    if (code == evNodeClick && !source) {
      auto* click = static_cast<TNodeClickRecord*>(record);
      clicks.push_back({target, *click, *click->Shift});
    }
    return 0;
  }
};

// Puts a TDataSheetView in a real frame and attaches a TDeviceData with fourteen variables to it.
// Tests switch the sheet between its read-only and editing views, act on the grid through Type,
// ClickCell and FilterKey, and compare what the sheet stores (Value) with what the grid shows
// (Cell). Message boxes go to prompter_, from which Messages collects them.
class DataSheetViewTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = wx_test::Start("DataSheetView_gui_test"); }
  static void TearDownTestSuite() { wx_test::Stop(started_); }

  void SetUp() override {
    // Comes before any window is created; TearDown therefore allows for a null frame.
    WX_TEST_NEED_DISPLAY(started_);
    prompter_.SetDefaultAnswer(mrOk);
    TTreeNode* plant = main_.Add(nullptr, "Plant", "PLANT", "0");
    TTreeNode* east = main_.Add(plant, "East building", "BLD", "1");
    door1_ = main_.Add(east, "Door 1", "PNL", "11");
    main_.Add(east, "Door 2", "PNL", "12");
    // The image index stands for the node's type here: the button test sets it to 0 to get a node
    // of unknown type.
    door1_->SetImageIndex(3);
    frame_ = new wxFrame(nullptr, wxID_ANY, "sheet", wxDefaultPosition, wxSize(600, 600));
    // The callback reads the member at the time of the call, so a test can change editLoginMode_
    // after the view has been built.
    view_ = new TDataSheetView(frame_, [this] { return editLoginMode_; });
    view_->SetMainInterface(&main_);
    frame_->Show();
    data_ = std::make_unique<TDeviceData>(view_);
    Fill(*data_);
    data_->SetNode(door1_);
  }
  void TearDown() override {
    // The sheet was built on the view, so it goes first, while the frame that owns the view still
    // exists.
    data_.reset();
    if (frame_) frame_->Destroy();
    if (started_) wxTheApp->ProcessPendingEvents();
  }

  // One variable of each kind with access 0, then one of each other level.
  static void Fill(TDeviceData& data) {
    // The arguments are the name, the kind, the length, the access level and the value. Row order
    // follows the order of these calls, and several tests rely on it by index. The kind "IT:1:255"
    // carries the limits that the range message quotes.
    data.AddVariable("Address", "IT:1:255", 3, 0, "12", "");
    data.AddVariable("Mask", "HX", 8, 0, "ff", "");
    data.AddVariable("Opens at", "TM", 8, 0, "07:30:00", "");
    data.AddVariable("Description", "CH", 30, 0, "Door east", "");
    data.AddVariable("User name E.P. display row 1", "CH", 16, 0, "Rossi", "");
    // The value 12 belongs to "Door 2", so the cell shows that caption and not the number.
    data.AddVariable("Linked to", "C:..,PNL,$$Address", 4, 0, "12", "");
    data.AddVariable("Mode", "P:On=1,Off=0", 1, 0, "1", "");
    data.AddVariable("S/N or Id code", "U:PNL", 12, 0, "$0001", "");
    data.AddVariable("Codes", "F:3", 0, 0, "", "");
    // In the read-only view the levels give these letters: 1 is P, 2 is R, 3 is W, 4 is H and 5 is
    // M; level 0 has none.
    data.AddVariable("Firmware", "ZZ", 8, 2, "v1", "");
    data.AddVariable("Service", "IT", 4, 1, "7", "");
    data.AddVariable("Write only", "CH", 8, 3, "w", "");
    data.AddVariable("Hidden", "CH", 8, 4, "h", "");
    data.AddVariable("Made", "CH", 8, 5, "m", "");
  }

  // Joins the three columns as "letter|name|value", so an empty row reads "||".
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int row = 0; row < view_->GetNumberRows(); ++row)
      rows.push_back(FromWx(view_->GetCellValue(row, 0)) + "|" + FromWx(view_->GetCellValue(row, 1)) + "|" +
                     FromWx(view_->GetCellValue(row, 2)));
    return rows;
  }
  // Looks the row up by its shown name, because a variable's row number changes with the view, the
  // filter and the login mode. A missing name records a failure and gives -1 without ending the
  // test.
  int RowOf(const std::string& name) {
    for (int row = 0; row < view_->GetNumberRows(); ++row)
      if (FromWx(view_->GetCellValue(row, 1)) == name) return row;
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
  // Value reads the sheet and Cell reads the grid. They can differ: a time stored as "07:30:00" is
  // shown as "07:30".
  std::string Value(const std::string& name) { return data_->FindVariable(name)->Value; }
  std::string Cell(const std::string& name) { return FromWx(view_->GetCellValue(RowOf(name), 2)); }
  wxTextCtrl* CellControl(int row) {
    wxGridCellEditor* editor = view_->GetCellEditor(row, 2);
    auto* control = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    // GetCellEditor hands out a counted reference, which has to be given back. The control stays
    // usable because the grid keeps its own reference to the editor.
    editor->DecRef();
    return control;
  }
  // Opens the grid's own editor on `name`'s row and types `text` into it.
  void Type(const std::string& name, const std::string& text) {
    const int row = RowOf(name);
    ASSERT_TRUE(view_->OpenRowEditor(row)) << name;
    ASSERT_TRUE(view_->IsCellEditControlEnabled()) << name;
    wxTextCtrl* control = CellControl(row);
    ASSERT_NE(control, nullptr);
    // Replaces the whole text and leaves the edit open, so the caller decides whether it ends by
    // accepting, by leaving the row or by Escape.
    control->SetValue(ToWx(text));
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& box : prompter_.Boxes()) texts.push_back(box.text);
    // Clearing the record means that each call returns just the messages shown since the previous
    // one.
    prompter_.ClearRecord();
    return texts;
  }

  static bool started_;
  ScriptedPrompter prompter_;
  SheetMain main_;
  TTreeNode* door1_ = nullptr;
  int editLoginMode_ = 1;
  wxFrame* frame_ = nullptr;
  TDataSheetView* view_ = nullptr;
  std::unique_ptr<TDeviceData> data_;
};

bool DataSheetViewTest::started_ = false;

using Lines = std::vector<std::string>;

TEST_F(DataSheetViewTest, ReadOnlyViewShowsLettersAndDisplayTextsByFilterAndLoginMode) {
  // Filter 1 leaves out the write-only and hidden rows. "Service" is missing too, but because of
  // the login mode, as the switch to mode 3 below shows.
  data_->ShowReadOnly(1);
  EXPECT_FALSE(view_->IsEditable());
  EXPECT_EQ(FromWx(view_->GetColLabelValue(1)), "CHARACTERISTICS");
  EXPECT_EQ(FromWx(view_->GetColLabelValue(2)), "VALUE");
  EXPECT_EQ(Rows(), (Lines{
                        "|Address|12",
                        "|Mask|ff",
                        "|Opens at|07:30",
                        "|Description|Door east",
                        "|User name E.P. display row 1|Rossi",
                        "|Linked to|Door 2",
                        "|Mode|On",
                        "|S/N or Id code|",
                        "|Codes|(Click to display ...)",
                        "R|Firmware|",
                        "M|Made|m",
                    }));
  // Filter 2 keeps the nine rows of access 0 and adds the write-only one, which makes ten.
  data_->ShowReadOnly(2);
  EXPECT_EQ(Rows().size(), 10u);
  EXPECT_EQ(Rows().back(), "W|Write only|w");
  main_.loginMode = 3;
  data_->ShowReadOnly(1);
  // Nine rows of access 0 take 0 to 8 and "Firmware" takes 9, so "Service" lands on row 10.
  EXPECT_EQ(RowOf("Service"), 10);
  EXPECT_EQ(Rows()[10], "P|Service|7");
  // Filter 0 shows all fourteen variables in the order they were added, so "Hidden" is row 12.
  data_->ShowReadOnly(0);
  EXPECT_EQ(Rows().size(), 14u);
  EXPECT_EQ(Rows()[12], "H|Hidden|h");

  TDeviceData empty(view_);
  empty.ShowReadOnly(1);
  // A sheet without variables still leaves one blank row in the grid.
  EXPECT_EQ(Rows(), Lines{"||"});
}

TEST_F(DataSheetViewTest, EditingViewShowsTheEditableRowsWithoutLetters) {
  // The editing view takes its login mode from the callback. The host's own mode is still 1 here,
  // yet "Service" appears.
  editLoginMode_ = 2;
  data_->BeginEdit();
  EXPECT_TRUE(data_->Editing());
  EXPECT_TRUE(view_->IsEditable());
  // The nine rows of access 0, then "Service" and "Write only". The rows with access 2, 4 and 5
  // are not editable and drop out.
  EXPECT_EQ(Rows().size(), 11u);
  EXPECT_EQ(Rows()[8], "|Codes|(Click to edit ...)");
  EXPECT_EQ(Rows()[9], "|Service|7");
  EXPECT_EQ(Rows()[10], "|Write only|w");
  // A read-only row opens no editor.
  editLoginMode_ = 1;
  // The rows are chosen when editing begins, so the sheet is detached and begun again for the new
  // mode to count.
  data_->DetachGrid();
  EXPECT_FALSE(view_->IsEditable());
  data_->BeginEdit();
  EXPECT_EQ(Rows().size(), 10u);
  // "Codes" is a button row: it answers to a click and has no cell editor.
  EXPECT_FALSE(view_->OpenRowEditor(RowOf("Codes")));

  // With nothing editable: the header and one empty row; Cancel changes nothing.
  TDeviceData readOnly(view_);
  readOnly.AddVariable("Firmware", "ZZ", 8, 2, "v1", "");
  readOnly.BeginEdit();
  EXPECT_EQ(Rows(), Lines{"||"});
  readOnly.CancelEdit();
  EXPECT_EQ(readOnly.GetVariable(0)->Value, "v1");
  readOnly.DetachGrid();
}

TEST_F(DataSheetViewTest, CellEditorChecksTheValueWhenTheEditEndsAndRefusalsKeepTheValue) {
  struct Case {
    const char* row;
    const char* typed;
    const char* value;
    const char* cell;
    const char* message;
  };
  // Columns are the row, the typed text, the stored value, the shown cell and the message, where
  // an empty message means acceptance. For the limits 1 to 255, both 0 and 256 are refused and 255
  // is taken. An accepted "08:15" is stored as "08:15:00" but shown without seconds.
  const Case cases[] = {
      {"Address", "0", "12", "12", "Value out of range. Expected '1' to '255'"},
      {"Address", "256", "12", "12", "Value out of range. Expected '1' to '255'"},
      {"Address", "255", "255", "255", ""},
      {"Mask", "1G", "ff", "ff", "Illegal hex digit: 'G'"},
      {"Mask", "ABC", "ABC", "ABC", ""},
      {"Opens at", "24:00", "07:30:00", "07:30", "Invalid time"},
      {"Opens at", "2599", "07:30:00", "07:30", "Invalid time"},
      {"Opens at", "24", "07:30:00", "07:30", "Invalid time"},
      {"Opens at", "08:15", "08:15:00", "08:15", ""},
      {"Description", "Door west", "Door west", "Door west", ""},
  };
  data_->BeginEdit();
  for (const Case& c : cases) {
    Type(c.row, c.typed);
    // Typing neither interrupts nor stores.
    EXPECT_EQ(view_->EditRow(), RowOf(c.row));
    EXPECT_TRUE(Messages().empty()) << c.row << " " << c.typed;
    // While the editor is open the sheet still holds the value it started with.
    EXPECT_EQ(Value(c.row), data_->FindVariable(c.row)->OriginalValue) << c.row << " " << c.typed;
    // The result is true exactly for the cases that expect no message.
    EXPECT_EQ(view_->AcceptPendingValue(), !c.message[0]) << c.row << " " << c.typed;
    EXPECT_EQ(Messages(), c.message[0] ? Lines{c.message} : Lines{}) << c.row << " " << c.typed;
    EXPECT_EQ(Value(c.row), c.value) << c.row << " " << c.typed;
    // The editor closes after a refusal as well, and the cell goes back to the kept value.
    EXPECT_EQ(view_->EditRow(), -1);
    EXPECT_FALSE(view_->IsCellEditControlEnabled());
    EXPECT_EQ(Cell(c.row), c.cell) << c.row << " " << c.typed;
    // A refusal leaves the value for the next case; start each from the sheet's own.
    data_->SetValue(c.row, data_->FindVariable(c.row)->OriginalValue);
    // Brings the cells in line with the value just put back in the sheet.
    view_->RefreshValues(*data_);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DataSheetViewTest, LineAndChoiceEditorsAcceptWithEnterAndAbandonWithEscape) {
  data_->BeginEdit();
  // The user-name row: the line editor, filled with the value.
  ASSERT_TRUE(view_->OpenRowEditor(RowOf("User name E.P. display row 1")));
  ASSERT_TRUE(view_->LineEditorOpen());
  EXPECT_EQ(FromWx(view_->LineEditor()->GetValue()), "Rossi");
  view_->LineEditor()->SetValue("Bianchi");
  // A result of false means that the filter has used up the key itself, so it is not passed on to
  // the control. Enter and Escape both give false while an editor is open.
  EXPECT_FALSE(view_->FilterKey(WXK_RETURN, false, false, false));
  EXPECT_FALSE(view_->LineEditorOpen());
  EXPECT_EQ(Value("User name E.P. display row 1"), "Bianchi");
  EXPECT_EQ(Cell("User name E.P. display row 1"), "Bianchi");

  // A fixed list: the labels, the current item selected; while it is open the
  // plug-in reads the selected item's value.
  ASSERT_TRUE(view_->OpenRowEditor(RowOf("Mode")));
  wxComboBox* combo = view_->ChoiceEditor();
  ASSERT_TRUE(view_->ChoiceEditorOpen());
  // A fixed list takes no typed text, unlike the identifier row, whose combo box is not read-only.
  EXPECT_TRUE(combo->HasFlag(wxCB_READONLY));
  EXPECT_EQ(combo->GetCount(), 2u);
  EXPECT_EQ(combo->GetSelection(), 0);
  EXPECT_EQ(data_->GetValueText("Mode"), "1");
  combo->SetSelection(1);
  // The pending choice is visible through GetValueText before it is accepted, while the stored
  // value below is still "1". Enter then moves "0" into the sheet.
  EXPECT_EQ(data_->GetValueText("Mode"), "0");
  EXPECT_EQ(Value("Mode"), "1");
  EXPECT_FALSE(view_->FilterKey(WXK_RETURN, false, false, false));
  EXPECT_EQ(Value("Mode"), "0");
  EXPECT_EQ(Cell("Mode"), "Off");

  // A node choice: "None", then the panels under the parent, "Door 2" chosen.
  ASSERT_TRUE(view_->OpenRowEditor(RowOf("Linked to")));
  combo = view_->ChoiceEditor();
  ASSERT_EQ(combo->GetCount(), 3u);
  EXPECT_EQ(FromWx(combo->GetString(0)), "None");
  EXPECT_EQ(FromWx(combo->GetString(1)), "Door 1");
  // Item 2 is "Door 2", whose value 12 is the one stored in the row.
  EXPECT_EQ(combo->GetSelection(), 2);
  combo->SetSelection(1);
  // Escape abandons: nothing changes.
  EXPECT_FALSE(view_->FilterKey(WXK_ESCAPE, false, false, false));
  EXPECT_FALSE(view_->ChoiceEditorOpen());
  EXPECT_EQ(Value("Linked to"), "12");
  EXPECT_EQ(Cell("Linked to"), "Door 2");
  ASSERT_TRUE(view_->OpenRowEditor(RowOf("Linked to")));
  view_->ChoiceEditor()->SetSelection(1);
  // Leaving the row accepts the choice.
  view_->ClickCell(RowOf("Address"), 1);
  EXPECT_EQ(Value("Linked to"), "11");
  EXPECT_EQ(Cell("Linked to"), "Door 1");
  EXPECT_TRUE(Messages().empty());
}

// A character typed on a row's cell opens the row's editor and is the first
// character of what is typed there, in the sheet's own editors as in the
// grid's: nothing typed is lost, and a key the row refuses is not taken.
TEST_F(DataSheetViewTest, TheKeyThatOpensARowsEditorIsItsFirstCharacter) {
  data_->BeginEdit();
  // Sends a character event to the grid with the cursor on the row's value cell and no editor
  // open. Both the key code and the Unicode character are filled in, as a typed key would have
  // them.
  auto typeOnCell = [&](const std::string& name, int key) {
    view_->SetGridCursor(RowOf(name), 2);
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = key;
    event.m_uniChar = key;
    event.SetEventObject(view_);
    view_->GetEventHandler()->ProcessEvent(event);
  };
  typeOnCell("User name E.P. display row 1", 'B');
  ASSERT_TRUE(view_->LineEditorOpen());
  // The typed character replaces the stored "Rossi" and is not added to it.
  EXPECT_EQ(FromWx(view_->LineEditor()->GetValue()), "B");
  // Abandons the edit, so the next key meets a closed editor again.
  EXPECT_FALSE(view_->FilterKey(WXK_ESCAPE, false, false, false));

  Messages();  // this host has no plant database: the list's reason is shown
  typeOnCell("S/N or Id code", 'a');
  ASSERT_TRUE(view_->ChoiceEditorOpen());
  EXPECT_EQ(FromWx(view_->ChoiceEditor()->GetValue()), "a");
  EXPECT_FALSE(view_->FilterKey(WXK_ESCAPE, false, false, false));
  typeOnCell("S/N or Id code", 'G');  // not a hexadecimal digit
  ASSERT_TRUE(view_->ChoiceEditorOpen());
  // The refused key still opens the editor, but leaves its text empty.
  EXPECT_EQ(FromWx(view_->ChoiceEditor()->GetValue()), "");
  EXPECT_FALSE(view_->FilterKey(WXK_ESCAPE, false, false, false));
  Messages();
}

TEST_F(DataSheetViewTest, TypedIdentifierThatCannotBeCheckedIsRefused) {
  data_->BeginEdit();
  EXPECT_EQ(Cell("S/N or Id code"), "");
  // This host has no plant database: the list stays empty, the reason is shown.
  ASSERT_TRUE(view_->OpenRowEditor(RowOf("S/N or Id code")));
  // Reading the messages also clears them, so the comparison after Enter sees the refusal alone.
  ASSERT_EQ(Messages().size(), 1u);
  wxComboBox* combo = view_->ChoiceEditor();
  EXPECT_FALSE(combo->HasFlag(wxCB_READONLY));
  EXPECT_EQ(FromWx(combo->GetValue()), "");
  // The row's key set is the hexadecimal digits: G is held back and F passes.
  EXPECT_FALSE(view_->FilterKey('G', false, false, false));
  EXPECT_TRUE(view_->FilterKey('F', false, false, false));
  combo->SetValue("0011aabbccdd");
  EXPECT_FALSE(view_->FilterKey(WXK_RETURN, false, false, false));
  EXPECT_EQ(Messages(), Lines{"Duplicated device Id or Id doesn't match device type"});
  EXPECT_EQ(prompter_.Boxes().size(), 0u);
  // The refusal keeps the stored "$0001", which the grid shows as a blank cell.
  EXPECT_EQ(Value("S/N or Id code"), "$0001");
  EXPECT_EQ(Cell("S/N or Id code"), "");
}

TEST_F(DataSheetViewTest, CollectedDevicesOfThePlantAreOfferedAndFillTheDescription) {
  const std::filesystem::path folder =
      std::filesystem::path(std::getenv("CORVIDA_CONFIG_DIR")) / "collected-devices";
  std::filesystem::create_directories(folder);
  TDatabase::CreateDatabaseFile(folder.string());
  TDatabase database("SheetCollected");
  database.SetFolder(folder.string());
  database.Open();
  // Two of the five rows should be offered. "Lock relay" has another class than the PNL the row
  // asks for, "Door west" has a code and state unlike the others, and "Elsewhere" belongs to plant
  // 2.
  database.ExecuteDirect(
      "CREATE TABLE Dispositivi (ImpCodice INTEGER, DspCodice INTEGER, DspDescrizione VARCHAR(40), "
      "DspProgramId VARCHAR(8), DspNeuronId VARCHAR(12), DspStato VARCHAR(1));"
      "INSERT INTO Dispositivi VALUES (1, 0, 'Door north', 'PNL', '0033AABBCCDD', '#');"
      "INSERT INTO Dispositivi VALUES (1, 0, 'Door east', 'PNL', '0011AABBCCDD', '#');"
      "INSERT INTO Dispositivi VALUES (1, 0, 'Lock relay', 'RLY', '0022AABBCCDD', '#');"
      "INSERT INTO Dispositivi VALUES (1, 4, 'Door west', 'PNL', '0044AABBCCDD', 'I');"
      "INSERT INTO Dispositivi VALUES (2, 0, 'Elsewhere', 'PNL', '0055AABBCCDD', '#');");
  // The same name as given to the TDatabase above, through which the opened database is found.
  main_.database = "SheetCollected";
  // Turns on the copying of a chosen device's description into the description and user name rows.
  ASSERT_TRUE(WriteIniString("DescriptionOnIdAssignement", "1"));

  data_->BeginEdit();
  ASSERT_TRUE(view_->OpenRowEditor(RowOf("S/N or Id code")));
  wxComboBox* combo = view_->ChoiceEditor();
  ASSERT_EQ(combo->GetCount(), 2u);
  // The items come in identifier order, not in the order of insertion, where "Door north" was
  // first.
  EXPECT_EQ(FromWx(combo->GetString(0)), "0011AABBCCDD  Door east");
  EXPECT_EQ(FromWx(combo->GetString(1)), "0033AABBCCDD  Door north");
  // The stored "$0001" matches neither device, so nothing is selected.
  EXPECT_EQ(combo->GetSelection(), wxNOT_FOUND);
  combo->SetSelection(0);
  EXPECT_FALSE(view_->FilterKey(WXK_RETURN, false, false, false));
  // The item's text also holds the description, but just the identifier is stored.
  EXPECT_EQ(Value("S/N or Id code"), "0011AABBCCDD");
  EXPECT_EQ(Cell("S/N or Id code"), "0011AABBCCDD");
  EXPECT_EQ(Value("Description"), "Door east");
  EXPECT_EQ(Cell("Description"), "Door east");
  EXPECT_EQ(Value("User name E.P. display row 1"), "Door east");

  // Opened again, the current device is selected.
  ASSERT_TRUE(view_->OpenRowEditor(RowOf("S/N or Id code")));
  EXPECT_EQ(view_->ChoiceEditor()->GetSelection(), 0);
  view_->EndRowEdit(*data_);
  data_->DetachGrid();
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DataSheetViewTest, KeyFilterFollowsTheOpenRowsKeySet) {
  data_->BeginEdit();
  // Opens the row's editor, since the filter works by the key set of the open row.
  Type("Address", "");
  struct Case {
    int key;
    bool shift;
    bool passes;
  };
  // The limits of "Address" are numbers, so digits pass and letters do not. Keys are judged by
  // code and not by the character they produce: the numeric pad's minus passes although '-' does
  // not. Editing and function keys such as Delete, Left and F3 pass too.
  for (const Case& c :
       {Case{'5', false, true}, Case{'A', false, false}, Case{WXK_NUMPAD_SUBTRACT, false, true},
        Case{'.', false, false}, Case{'-', false, false}, Case{WXK_DELETE, false, true},
        Case{WXK_LEFT, false, true}, Case{';', true, true}, Case{WXK_F3, false, true}})
    EXPECT_EQ(view_->FilterKey(c.key, c.shift, false, false), c.passes) << c.key;
  EXPECT_FALSE(view_->FilterKey(WXK_ESCAPE, false, false, false));
  EXPECT_EQ(view_->EditRow(), -1);
  // 'A' was refused a moment ago; with no row open the filter lets it through.
  EXPECT_TRUE(view_->FilterKey('A', false, false, false));
}

TEST_F(DataSheetViewTest, LeavingTheRowChecksTheTypedTextOnce) {
  data_->BeginEdit();
  // "0" on the way to "05" is no refusal yet.
  Type("Address", "0");
  EXPECT_TRUE(Messages().empty());
  view_->ClickCell(RowOf("Mask"), 1);
  // A single message shows that leaving the row ran the check once, although several grid events
  // may follow a click.
  EXPECT_EQ(Messages(), Lines{"Value out of range. Expected '1' to '255'"});
  EXPECT_EQ(view_->EditRow(), -1);
  EXPECT_EQ(Value("Address"), "12");
  EXPECT_EQ(Cell("Address"), "12");

  Type("Address", "200");
  view_->ClickCell(RowOf("Mask"), 1);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Value("Address"), "200");
  EXPECT_EQ(Cell("Address"), "200");

  // Escape abandons the typed text unchecked.
  Type("Address", "999");
  // 999 is outside 1 to 255, so any check of it would have shown a message.
  EXPECT_FALSE(view_->FilterKey(WXK_ESCAPE, false, false, false));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Value("Address"), "200");
}

// A call that calls nobody ("0") reads "None", as the choice list offers it,
// in the read-only and the editing view alike.
TEST_F(DataSheetViewTest, ACallToNobodyReadsNoneInEitherView) {
  TDeviceData receiver(view_);
  receiver.AddVariable("Call 2", "C:*,PNL,$$Address", 0, 0, "0", "");
  receiver.AddVariable("Call 3", "C:*,PNL,$$Address", 0, 0, "12", "");
  // The choice scope is resolved from the sheet's node, so the node is set before the captions can
  // be found.
  receiver.SetNode(door1_);
  receiver.ShowReadOnly(1);
  // The value 12 gives the caption of the node that carries it, and 0 gives "None".
  EXPECT_EQ(Rows(), (Lines{"|Call 2|None", "|Call 3|Door 2"}));
  receiver.BeginEdit();
  EXPECT_EQ(Cell("Call 2"), "None");
  receiver.CancelEdit();
  receiver.DetachGrid();
}

TEST_F(DataSheetViewTest, HeaderCaptionsAndChoiceItemsShowWhole) {
  // Before any device is shown (the sheet of an empty plant) as well as after.
  auto* empty = new TDataSheetView(frame_, [] { return 1; });
  {
    wxClientDC dc(empty->GetGridColLabelWindow());
    // Text widths depend on the font, so the captions are measured in the one used for the labels.
    dc.SetFont(empty->GetLabelFont());
    for (int col : {1, 2}) {
      const int caption = dc.GetTextExtent(empty->GetColLabelValue(col)).GetWidth();
      EXPECT_GT(empty->GetColSize(col), caption) << "empty: " << FromWx(empty->GetColLabelValue(col));
    }
  }
  empty->Destroy();
  TDeviceData panel(view_);
  // The current item is the short "Audio", so an editor sized to the current text would cut off
  // "Audio/Video".
  panel.AddVariable("Panel type", "P:Audio=True,Audio/Video=False", 5, 0, "True", "");
  panel.BeginEdit();
  wxClientDC dc(view_->GetGridColLabelWindow());
  dc.SetFont(view_->GetLabelFont());
  for (int col : {1, 2}) {
    const int caption = dc.GetTextExtent(view_->GetColLabelValue(col)).GetWidth();
    EXPECT_GT(view_->GetColSize(col), caption) << FromWx(view_->GetColLabelValue(col));
  }
  ASSERT_TRUE(view_->OpenRowEditor(0));
  wxComboBox* combo = view_->ChoiceEditor();
  // The box needs more than the bare text width, as its frame and drop-down button take part of
  // it.
  EXPECT_GT(combo->GetSize().GetWidth(), combo->GetTextExtent("Audio/Video").GetWidth() + 20);
  view_->EndRowEdit(panel);
  panel.DetachGrid();
}

TEST_F(DataSheetViewTest, OkKeepsTheEditsAndCancelRestoresTheSnapshot) {
  for (bool ok : {true, false}) {
    // Set again in each round, because both PostEdit and CancelEdit leave the sheet without a
    // node.
    data_->SetNode(door1_);
    data_->BeginEdit();
    Type("Address", "200");
    // Opening this row ends the edit of "Address" and accepts 200. The choice made next stays
    // pending, so PostEdit itself has to take it over and CancelEdit has to drop it.
    ASSERT_TRUE(view_->OpenRowEditor(RowOf("Mode")));
    view_->ChoiceEditor()->SetSelection(1);
    if (ok)
      data_->PostEdit();
    else
      data_->CancelEdit();
    EXPECT_EQ(data_->Node(), nullptr);
    EXPECT_FALSE(view_->ChoiceEditorOpen());
    EXPECT_EQ(view_->EditRow(), -1);
    // Cancel also undoes the 200 that was already accepted into the sheet, not just the open
    // editor.
    EXPECT_EQ(Value("Address"), ok ? "200" : "12");
    EXPECT_EQ(Cell("Address"), ok ? "200" : "12");
    EXPECT_EQ(Value("Mode"), ok ? "0" : "1");
    EXPECT_EQ(Cell("Mode"), ok ? "Off" : "On");
    if (ok) {
      // The plug-in commits each row: the two edited rows changed, once.
      std::vector<std::string> changed;
      for (int i = 0; i < data_->Count(); ++i)
        if (data_->CommitVariable(i)) changed.push_back(data_->Strings(i));
      EXPECT_EQ(changed, (Lines{"Address", "Mode"}));
      // The loop has already committed this row, and a second commit finds no change.
      EXPECT_FALSE(data_->CommitVariableByName("Address"));
      // Back to the start for the Cancel round.
      data_->SetValue("Address", "12");
      data_->SetValue("Mode", "1");
      // Committing the restored values makes them the new starting point, so the Cancel round
      // begins without leftover changes.
      data_->CommitVariableByName("Address");
      data_->CommitVariableByName("Mode");
    }
    data_->DetachGrid();
    EXPECT_FALSE(data_->Editing());
    EXPECT_FALSE(view_->IsEditable());
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DataSheetViewTest, ButtonRowsPostTheClickToAKnownNodeInBothViews) {
  data_->BeginEdit();
  view_->ClickCell(RowOf("Codes"), 2);
  ASSERT_EQ(main_.clicks.size(), 1u);
  // This reference points into the vector and holds only until another click is recorded, so the
  // fields are compared before the next button click.
  const SheetMain::Click& click = main_.clicks[0];
  EXPECT_EQ(click.target, door1_);
  EXPECT_EQ(click.record.Node, door1_);
  EXPECT_EQ(click.record.Button, mbRight);
  EXPECT_EQ(click.shift, kDataSheetButtonShift);
  EXPECT_EQ(click.record.X, kDataSheetButtonMarker);
  EXPECT_EQ(click.record.Y, 3);
  // The button click switches cell editing off for the grid, although the sheet is still being
  // edited.
  EXPECT_FALSE(view_->IsEditable());
  // Any other row turns cell editing back on.
  view_->ClickCell(RowOf("Address"), 2);
  EXPECT_TRUE(view_->IsEditable());
  data_->DetachGrid();
  // Detached, the grid is no longer editable, and the same cell still posts its click.
  view_->ClickCell(RowOf("Codes"), 2);
  EXPECT_EQ(main_.clicks.size(), 2u);

  // A node of unknown type gets nothing.
  door1_->SetImageIndex(0);
  data_->ShowReadOnly(1);
  view_->ClickCell(RowOf("Codes"), 2);
  // The count stays at two, so the click on the node with image index 0 was not posted.
  EXPECT_EQ(main_.clicks.size(), 2u);
}

}  // namespace
