// The service-pin wait and node scan without a window: the device-type
// lookup, the announcements (service pin and 8-character device message),
// the scan's hand-out and time-outs under virtual time, the button and the
// show/close rules, and the same over the simulated adapter's pseudo-terminal.
#include "corvida/sync/identify/WaitServicePin.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LineQuiet.h"
#include "SimulatedAdapter.h"
#include "corvida/sync/form/DatMdlWaitServicePin.h"
#include "tests/sync/form/FormFixture.h"

namespace {

using namespace formtest;
using Millis = GuiThreadServices::Millis;

// The lookup works on the kind in TipDspTipoId and the model in TipDspModello. AddType leaves the
// other columns NULL.
const char* kTypesSchema = R"(
CREATE TABLE TipiDispositivo (
  DspProgramId TEXT(8), TipDspDescrizione TEXT(50), TipDspDataTable TEXT(40), TipDspRecomputeOrder INTEGER,
  TipDspLoadOrder INTEGER, TipDspIcona TEXT(80), TipDspObject TEXT(80), TipDspModello TEXT(8),
  TipDspTipoId TEXT(1), TipDspFamiglia TEXT(30)
);
)";

// The window as the wait drives it.
class RecordingView : public TWaitServicePinView {
 public:
  // The whole history is kept, because the scan test checks the first two texts as well as the
  // last.
  void ShowLabelText(const std::string& text) override { labels.push_back(text); }
  void ShowModeless() override { ++modelessShows; }
  void EndModalWait(bool ok) override { ended = ok; }
  void TurnButtonIntoOk() override { buttonOk = true; }
  void StartAnimation() override { animating = true; }
  void StopAnimation() override { animating = false; }

  // Returns an empty text both when nothing was shown and when the last text shown was empty.
  std::string Label() const { return labels.empty() ? std::string() : labels.back(); }

  std::vector<std::string> labels;
  int modelessShows = 0;
  std::optional<bool> ended;  // true: OK, false: Cancel
  bool buttonOk = false;
  bool animating = false;
};

class WaitServicePinTest : public FormTest {
 protected:
  // The order of the rows matters to the lookup: VELMAR precedes VELSHORT, whose model VEL is a
  // prefix of the same identifiers. The lower case in "velmar" and the blanks in " VEL " check
  // that models are compared without case and trimmed.
  void SetUp() override {
    FormTest::SetUp();
    db.ExecuteDirect(kTypesSchema);
    AddType("DOORA", "1A2B", "A");
    AddType("VELMAR", "velmar", "P");
    AddType("VELSHORT", " VEL ", "P");
    dialog = std::make_unique<TWaitServicePinCore>(form, view);
  }
  // The dialog clears form.ServicePinMode when it is destroyed, so it has to go while the form
  // still exists.
  void TearDown() override { dialog.reset(); }

  void AddType(const std::string& programId, const std::string& model, const std::string& kind) {
    TQuery insert(
        "INSERT INTO TipiDispositivo (DspProgramId, TipDspModello, TipDspTipoId) VALUES (:id, :model, :kind)",
        "Ostrel");
    insert.ParamByName("id").SetAsString(programId);
    insert.ParamByName("model").SetAsString(model);
    insert.ParamByName("kind").SetAsString(kind);
    insert.ExecSQL();
  }

  // Runs `action` on the GUI thread `at` virtual milliseconds from now.
  void At(int at, std::function<void()> action) { gui.StartTimer(Millis(at), false, std::move(action)); }

  // Calls the form's handler directly, so a scan can be played without an adapter. The identifier
  // comes first here, but the program identifier comes first in the form's call.
  void NodeAnswer(const std::string& neuronIdHex, const std::string& programId, int subnet, int node) {
    form.NetworkNodeFoundReturned(nullptr, programId, "", neuronIdHex, 4, subnet, node);
  }

  struct Node {
    std::string id, type, programId;
    // An address that the call did not fill in stays at -1 and fails the comparison.
    int subnet = -1, node = -1;
  };
  // An empty result stands for a used-up list, a time-out and a cancel alike; dialog->ScanEnd
  // tells how the scan ended.
  std::optional<Node> Next() {
    Node n;
    if (!dialog->GetNextNodeWithAddress(n.id, n.type, n.programId, n.subnet, n.node)) return std::nullopt;
    return n;
  }

  RecordingView view;
  std::unique_ptr<TWaitServicePinCore> dialog;
};

// A kind P model must be a prefix of the trimmed program identifier: "VELX" is too short for
// VELMAR but starts with VEL, so it gives VELSHORT. A kind A row needs a text of exactly 8
// characters: "1a2b3c4d" starts with 1A2B and gives DOORA, while "1A2B3C" gets the question mark.
TEST_F(WaitServicePinTest, TheDeviceTypeIsTheFirstRowWhoseKindAndModelFit) {
  struct Case {
    bool shortId;
    std::string text;
    std::string type;
  };
  const Case cases[] = {
      {false, "VELMAR01", "VELMAR"},         // earlier row wins over VEL; case ignored
      {false, "\x01 VELX  \n", "VELSHORT"},  // blanks and control characters trimmed
      {false, "ZZZ00001", "ZZZ00001?"},      // no row: trimmed text and "?"
      {false, " ab ", "ab?"},
      {false, "VE", "VE?"},              // shorter than the model
      {false, "1A2B3C4D", "1A2B3C4D?"},  // kind A rows are for 8-character identifiers only
      {true, "1a2b3c4d", "DOORA"},
      {true, "1A2B3C", "1A2B3C?"},      // not 8 characters
      {true, "VELMAR01", "VELMAR01?"},  // kind P rows are for service pins only
  };
  for (const Case& c : cases) {
    dialog->ShortId = c.shortId;
    EXPECT_EQ(dialog->LookupDeviceType(c.text), c.type) << c.text;
  }

  // A kind P row without a model fits every program identifier left over;
  // rows after it never win.
  AddType("GENERIC", "", "P");
  // Its model would fit ZZZ00001, but GENERIC was inserted before it and takes that identifier
  // first.
  AddType("LATE", "ZZZ", "P");
  dialog->ShortId = false;
  EXPECT_EQ(dialog->LookupDeviceType("ZZZ00001"), "GENERIC");
  EXPECT_EQ(dialog->LookupDeviceType(""), "GENERIC");
  EXPECT_EQ(dialog->LookupDeviceType("VELMAR01"), "VELMAR");
  // GENERIC is a kind P row, so even its empty model does not catch an 8-character identifier.
  dialog->ShortId = true;
  EXPECT_EQ(dialog->LookupDeviceType("ZZZ00001"), "ZZZ00001?");
}

TEST_F(WaitServicePinTest, TheWaitArmsTheTrapAndAServicePinEndsItWithOk) {
  // Set by building the dialog in SetUp; destroying the dialog sets it back to null.
  EXPECT_NE(DatMdlWaitServicePin, nullptr);
  // Leftovers of an earlier run, planted to show that FormShow resets both.
  dialog->NodeId = "old";
  dialog->Cancelled = true;
  dialog->FormShow();
  EXPECT_TRUE(form.ServicePinMode);
  EXPECT_EQ(view.Label(), "waiting ....");
  EXPECT_TRUE(view.animating);
  EXPECT_EQ(dialog->NodeId, "");
  EXPECT_FALSE(dialog->Cancelled);

  form.NetworkServicePinArrived(nullptr, "VELMAR01", "56454C4D41523031", "0A1B2C3D4E5F", 4, 1, 5, 1, "23");
  ASSERT_TRUE(view.ended.has_value());
  // In wait mode the announcement closes the window with OK by itself, so the button is left as it
  // was. A scan does the opposite and turns the button into OK.
  EXPECT_TRUE(*view.ended);
  EXPECT_FALSE(view.buttonOk);
  EXPECT_FALSE(view.animating);
  EXPECT_EQ(view.Label(), "0A1B2C3D4E5F");
  EXPECT_EQ(dialog->NodeId, "0A1B2C3D4E5F");
  EXPECT_EQ(dialog->ProgramId, "VELMAR01");
  EXPECT_EQ(dialog->DeviceType, "VELMAR");
  EXPECT_FALSE(dialog->ShortId);

  // Closing disarms the form but keeps the result, so the caller can still read NodeId afterwards.
  dialog->FormClose();
  EXPECT_FALSE(form.ServicePinMode);
  // Closed: a service pin only reaches the status line.
  shell.StatusText = "";
  form.NetworkServicePinArrived(nullptr, "XYZ", "", "0F0E0D0C0B0A", 4, 1, 5, 0, "");
  EXPECT_EQ(dialog->NodeId, "0A1B2C3D4E5F");
  EXPECT_EQ(shell.StatusText, "0F0E0D0C0B0A");
}

// The first byte must be FB and the hex after it is the identifier, cut to 8 characters:
// "FB1A2B3C4D00000000" gives "1A2B3C4D", which the model 1A2B turns into DOORA. The length is
// judged apart from the text, so the same hex with length 4 is ignored. A short text with a
// sufficient length is taken, but finds no type.
TEST_F(WaitServicePinTest, OnlyAnAnnouncementMessageOfFiveBytesOrMoreIsTaken) {
  struct Case {
    int length;
    std::string hex;
    std::string nodeId;  // "" when ignored
    std::string type;
  };
  const Case cases[] = {
      {8, "FB1A2B3C4D", "1A2B3C4D", "DOORA"},
      {34, "FB1A2B3C4D00000000", "1A2B3C4D", "DOORA"},
      {4, "FB1A2B3C4D", "", ""},  // reply too short
      {8, "FC1A2B3C4D", "", ""},  // another code
      {6, "FB1A2B", "1A2B", "1A2B?"},
  };
  for (const Case& c : cases) {
    // Assigned in place because the dialog keeps driving this same object; only the labels and the
    // result of the previous case are dropped.
    view = RecordingView();
    dialog->NodeId.clear();
    dialog->FormShow();
    form.NetworkUpdateArrived(nullptr, 1, 5, 0, c.length, c.hex);
    EXPECT_EQ(dialog->NodeId, c.nodeId) << c.hex;
    if (c.nodeId.empty()) {
      EXPECT_FALSE(view.ended.has_value()) << c.hex;
      continue;
    }
    // Fails both when the wait has not ended and when it ended with Cancel.
    EXPECT_TRUE(view.ended.value_or(false)) << c.hex;
    EXPECT_TRUE(dialog->ShortId);
    // The device message carries no program identifier, so the field must be empty.
    EXPECT_EQ(dialog->ProgramId, "");
    EXPECT_EQ(dialog->DeviceType, c.type) << c.hex;
  }
}

// In a wait the button ends the modal window with Cancel. In a scan it only sets Cancelled and
// changes the label, leaving it to the code that takes the nodes to stop.
TEST_F(WaitServicePinTest, TheButtonCancelsTheWaitOrTheScanAndBecomesOkOutsideTheWait) {
  dialog->FormShow();
  dialog->BtnClick();
  EXPECT_EQ(view.Label(), "");
  ASSERT_TRUE(view.ended.has_value());
  EXPECT_FALSE(*view.ended);

  // In a scan an announcement leaves the window open with an OK button.
  view = RecordingView();
  // The mode must be set before FormShow, which picks the label and the behaviour of the button by
  // it.
  dialog->Mode = TWaitServicePinCore::kModeScan;
  dialog->FormShow();
  EXPECT_EQ(view.Label(), "collecting..");
  form.NetworkServicePinArrived(nullptr, "VELMAR01", "", "0A1B2C3D4E5F", 4, 1, 5, 0, "");
  EXPECT_FALSE(view.ended.has_value());
  EXPECT_TRUE(view.buttonOk);
  EXPECT_EQ(dialog->NodeId, "0A1B2C3D4E5F");
  dialog->BtnClick();
  EXPECT_TRUE(dialog->Cancelled);
  EXPECT_EQ(view.Label(), "closing ....");
  EXPECT_FALSE(view.ended.has_value());
}

TEST_F(WaitServicePinTest, AScanHandsOutItsNodesInArrivalOrderUntilTheEndOfScan) {
  // The answers are timed before the first Next(), because that call does not return until the
  // scan is over and the timers run while it waits.
  At(1000, [&] { NodeAnswer("0a1b2c3d4e5f", "VELMAR01", 1, 5); });
  At(2000, [&] { NodeAnswer("000000000002", "ZZZ00001", 255, 127); });
  At(3000, [&] { NodeAnswer("000000000003", "VELX", 0, 0); });
  At(4000, [&] { form.NetworkNoMoreNodeReturned(nullptr, 3); });

  const Millis start = gui.Now();
  std::optional<Node> first = Next();
  // The first node arrived after 1000 ms, but nothing is handed out before the end of scan at 4000
  // ms.
  EXPECT_EQ(gui.Now() - start, Millis(4000));
  EXPECT_EQ(dialog->Mode, TWaitServicePinCore::kModeScan);
  EXPECT_EQ(view.modelessShows, 1);
  EXPECT_TRUE(form.ServicePinMode);
  EXPECT_TRUE(dialog->Collected);
  EXPECT_EQ(view.labels.front(), "collecting..");
  // The count is padded to four places and starts at 0 before the first answer.
  EXPECT_EQ(view.labels[1], "   0 devices");
  EXPECT_EQ(view.Label(), "   3 devices");
  ASSERT_TRUE(first);
  // The answer came in lower case; the identifier is stored in upper case.
  EXPECT_EQ(first->id, "0A1B2C3D4E5F");
  // The type fills a fixed column of 8 characters, so the padding blanks come back with it.
  EXPECT_EQ(first->type, "VELMAR  ");
  EXPECT_EQ(first->programId, "VELMAR01");
  EXPECT_EQ(first->subnet, 1);
  EXPECT_EQ(first->node, 5);
  std::optional<Node> second = Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, "000000000002");
  EXPECT_EQ(second->type, "ZZZ00001");  // "ZZZ00001?" cut to 8
  EXPECT_EQ(second->subnet, 255);
  EXPECT_EQ(second->node, 127);
  std::string id, type, programId;
  // The variant without an address takes from the same list, so it gets the third node.
  ASSERT_TRUE(dialog->GetNextNode(id, type, programId));
  EXPECT_EQ(id, "000000000003");
  EXPECT_EQ(type, "VELSHORT");
  EXPECT_EQ(programId, "VELX");

  // A used-up list ends the round without a new scan and clears Collected, which makes the
  // following call start one.
  EXPECT_FALSE(Next());
  EXPECT_FALSE(dialog->Collected);
  EXPECT_EQ(dialog->ScanEnd, TWaitServicePinCore::TScanEnd::Answered);
  // The next call scans again: no answer this time.
  const Millis again = gui.Now();
  EXPECT_FALSE(Next());
  EXPECT_EQ(gui.Now() - again, Millis(TWaitServicePinCore::kFirstAnswerTimeout));
}

TEST_F(WaitServicePinTest, AScanThatIsNotEndedInTimeYieldsNoNode) {
  // No answer at all: 20 s.
  Millis start = gui.Now();
  EXPECT_FALSE(Next());
  EXPECT_EQ(gui.Now() - start, Millis(20000));
  EXPECT_FALSE(dialog->Collected);
  EXPECT_EQ(dialog->ScanEnd, TWaitServicePinCore::TScanEnd::TimedOut);

  // One answer, then silence: 50 s after it, and the node is not handed out.
  start = gui.Now();
  // This comes just inside the 20 s allowed for a first answer. It starts a new limit of 50 s, so
  // the scan gives up at 19000 + 50000 = 69000 ms.
  At(19000, [&] { NodeAnswer("0A1B2C3D4E5F", "VELMAR01", 1, 5); });
  EXPECT_FALSE(Next());
  EXPECT_EQ(gui.Now() - start, Millis(19000 + 50000));
  // The list exists because a scan has begun, but the time-out has emptied it of the node that did
  // answer.
  ASSERT_NE(dialog->FoundNodes, nullptr);
  EXPECT_EQ(dialog->FoundNodes->Count(), 0);
}

TEST_F(WaitServicePinTest, CancelEndsTheScanAtOnce) {
  // This node is already in when the cancel comes at 3000 ms. It is still not handed out, so taken
  // stays 0.
  At(1000, [&] { NodeAnswer("0A1B2C3D4E5F", "VELMAR01", 1, 5); });
  At(3000, [&] { dialog->BtnClick(); });
  dialog->Mode = TWaitServicePinCore::kModeScan;
  const Millis start = gui.Now();
  std::string id, type, programId;
  // The loop tests Cancelled before each call, because a call made after the cancel could begin
  // another scan.
  int taken = 0;
  while (!dialog->Cancelled && dialog->GetNextNode(id, type, programId)) ++taken;
  // The cancel breaks the wait inside GetNextNode, long before the 50 s limit that the answer had
  // started.
  EXPECT_EQ(gui.Now() - start, Millis(3000));
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(view.Label(), "closing ....");
  EXPECT_EQ(dialog->ScanEnd, TWaitServicePinCore::TScanEnd::Cancelled);
}

TEST_F(WaitServicePinTest, AnswersOutsideAScanAndAMissingTypeTableChangeNothing) {
  // No scan has begun: a node answer has no list to go to.
  dialog->FormShow();
  NodeAnswer("0A1B2C3D4E5F", "VELMAR01", 1, 5);
  EXPECT_EQ(dialog->FoundNodes, nullptr);

  // Without the type table an announcement is reported and not taken.
  db.ExecuteDirect("DROP TABLE TipiDispositivo");
  // Gives the message box an answer, so the report of the missing table does not hold up the test.
  prompter.SetDefaultAnswer(mrOk);
  form.NetworkServicePinArrived(nullptr, "VELMAR01", "", "0A1B2C3D4E5F", 4, 1, 5, 0, "");
  EXPECT_FALSE(view.ended.has_value());
  EXPECT_EQ(dialog->NodeId, "");
  EXPECT_EQ(prompter.Boxes().size(), 1u);
  // The failed lookup leaves the wait armed and open.
  EXPECT_TRUE(form.ServicePinMode);
}

TEST_F(WaitServicePinTest, DestroyingTheWaitStopsTheRoutingAndFreesTheDataModule) {
  dialog->FormShow();
  ASSERT_TRUE(form.ServicePinMode);
  dialog.reset();
  EXPECT_FALSE(form.ServicePinMode);
  EXPECT_EQ(DatMdlWaitServicePin, nullptr);
  // With the flag set but the dialog gone, the pin must go to the status line. Clearing the flag
  // is therefore not enough; the form must also no longer call the dialog.
  form.ServicePinMode = true;  // as another user of the flag might leave it
  form.NetworkServicePinArrived(nullptr, "VELMAR01", "", "0A1B2C3D4E5F", 4, 1, 5, 0, "");
  EXPECT_EQ(shell.StatusText, "0A1B2C3D4E5F");
}

// ---- Over the simulated adapter ----------------------------------------------------------

class WaitServicePinOverTheBus : public WaitServicePinTest {
 protected:
  // The devices and the channel setting have to be in place before Connect, which needs them to
  // find the adapter.
  void SetUp() override {
    WaitServicePinTest::SetUp();
    prompter.SetDefaultAnswer(mrOk);
    first.Subnet = 1;
    first.Node = 5;
    second.Subnet = 1;
    second.Node = 6;
    third.Subnet = 2;
    third.Node = 17;
    adapter.AddDevice(first);
    adapter.AddDevice(second);
    adapter.AddDevice(third);
    // Checked first, since without a port path the channel setting below would lead nowhere.
    ASSERT_FALSE(adapter.PortPath().empty());
    WriteIniString("DataChannelConfiguration", adapter.ChannelConfiguration());
    form.SetWindow(nullptr);  // no lamp flasher: idle waits jump straight on
    // The adapter and the channel's reader answer in real time: virtual time
    // moves on only when the line between them is quiet.
    gui.SetQuietCheck([this] { return sim::FormLinesQuiet(form, {&adapter}); });
    ASSERT_TRUE(form.Connect(""));
  }
  // The form disconnects while the adapter is still alive, as the adapter belongs to this class
  // and is destroyed before the base class's form. The quiet check captures this and is removed
  // before the fixture goes.
  void TearDown() override {
    form.Disconnect();
    gui.SetQuietCheck(nullptr);
    WaitServicePinTest::TearDown();
  }

  // Lets the adapter's replies in until `done` holds (virtual time bounded).
  bool Settle(const std::function<bool()>& done) { return gui.WaitUntil(done, Millis(5000)); }

  sim::SimulatedAdapter adapter;
  // The identifiers are in lower case here, while the tests expect them back in upper case.
  sim::SimulatedDevice first{"0a1b2c3d4e5f", "VELMAR01"};
  sim::SimulatedDevice second{"0a1b2c3d4e60", "ZZZ00001"};
  sim::SimulatedDevice third{"0a1b2c3d4e61", "VELX"};
};

TEST_F(WaitServicePinOverTheBus, APressedServicePinOrAnAnnouncementEndsTheWait) {
  dialog->FormShow();
  // The arming request travels over the line in real time, so the pin is pressed only once the
  // adapter has received it.
  ASSERT_TRUE(Settle([&] { return adapter.ServicePinArmed(); }));
  ASSERT_TRUE(adapter.PressServicePin(first));
  ASSERT_TRUE(Settle([&] { return view.ended.has_value(); }));
  EXPECT_TRUE(*view.ended);
  EXPECT_EQ(dialog->NodeId, "0A1B2C3D4E5F");
  EXPECT_EQ(dialog->ProgramId, "VELMAR01");
  EXPECT_EQ(dialog->DeviceType, "VELMAR");
  dialog->FormClose();

  view = RecordingView();
  dialog->FormShow();
  // Five bytes, the code FB and four for the identifier, become "1A2B3C4D". The identifier taken
  // is the one in the message, not that of the device which sends it.
  adapter.DeliverDeviceMessage(second, {0xFB, 0x1A, 0x2B, 0x3C, 0x4D});
  ASSERT_TRUE(Settle([&] { return view.ended.has_value(); }));
  EXPECT_EQ(dialog->NodeId, "1A2B3C4D");
  EXPECT_TRUE(dialog->ShortId);
  EXPECT_EQ(dialog->ProgramId, "");
  EXPECT_EQ(dialog->DeviceType, "DOORA");
}

TEST_F(WaitServicePinOverTheBus, AScanFindsEveryNodeAndAFifthCallScansAgain) {
  // The loop makes four calls: three nodes and the empty result that closes the round.
  std::vector<Node> found;
  while (std::optional<Node> node = Next()) found.push_back(*node);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].id, "0A1B2C3D4E5F");
  EXPECT_EQ(found[0].type, "VELMAR  ");
  EXPECT_EQ(found[0].programId, "VELMAR01");
  EXPECT_EQ(found[0].subnet, 1);
  EXPECT_EQ(found[0].node, 5);
  EXPECT_EQ(found[1].id, "0A1B2C3D4E60");
  EXPECT_EQ(found[1].type, "ZZZ00001");
  EXPECT_EQ(found[2].id, "0A1B2C3D4E61");
  EXPECT_EQ(found[2].type, "VELSHORT");
  EXPECT_EQ(found[2].programId, "VELX    ");  // the program identifier's 8 bytes as reported
  EXPECT_EQ(found[2].subnet, 2);
  EXPECT_EQ(found[2].node, 17);
  // All four calls were served by a single search request to the adapter.
  EXPECT_EQ(adapter.CountRequests('f'), 1u);

  // The fifth call sends a second request and starts again from the first node.
  std::optional<Node> again = Next();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, "0A1B2C3D4E5F");
  EXPECT_EQ(adapter.CountRequests('f'), 2u);
}

// The columns are 12 for the identifier, 8 for the type, 3 each for subnet and node and 8 for the
// program identifier, 34 in all. Short values are padded on the right and "ABCDEFGH?" loses its
// question mark, as a longer text would shift the columns behind it. Case is kept, so upper case
// has to be made before the entry is built.
TEST(FoundNodeEntry, IsLaidOutInFixedColumns) {
  EXPECT_EQ(TWaitServicePinCore::MakeFoundNodeEntry("0a1b2c3d4e5f", "VELMAR", 1, 5, "VELMAR01"),
            "0a1b2c3d4e5fVELMAR  1  5  VELMAR01");
  const std::string entry =
      TWaitServicePinCore::MakeFoundNodeEntry("0A1B", "ABCDEFGH?", 255, 127, "ABCDEFGH");
  EXPECT_EQ(entry, "0A1B        ABCDEFGH255127ABCDEFGH");
  EXPECT_EQ(entry.size(), static_cast<std::size_t>(TWaitServicePinCore::kEntryWidth));
}

}  // namespace
