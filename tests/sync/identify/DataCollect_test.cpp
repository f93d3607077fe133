// Data collect, node information and manual identifier entry without
// windows, on the real host and the door panel's plug-in, against simulated
// devices behind the simulated adapter: what each collect adds to the pool
// and refuses, the pool's order, edits, deletions and printout, the
// connection rule (gateway cores included), the call addresses the devices
// report, and the identifier masks of the manual entry.
#include "corvida/sync/identify/DataCollect.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvida/plant/CommandRunner.h"
#include "corvida/sync/identify/ManualEntry.h"
#include "corvida/sync/identify/NodeInformation.h"
#include "platform/data/WriteFaults.h"
#include "tests/sync/identify/CollectFixture.h"

namespace {

using namespace collect_test;

class RecordingCollectView : public TDataCollectView {
 public:
  void ShowDevices(const std::vector<TCollectedDevice>& rows) override {
    shown = rows;
    count = CollectedCountText(static_cast<int>(rows.size()));
  }
  void EnableCollectButtons(bool enabled) override { buttons = enabled; }
  // Abort is pressed `abortAfter` after the wait shows, when set.
  void ShowQueryWait(const std::string& text) override {
    waitText = text;
    ++waitsShown;
    if (abortAfter) Gui().StartTimer(*abortAfter, false, [this] { aborted = true; });
  }
  void CloseQueryWait() override { waitText.clear(); }
  bool QueryWaitAborted() override { return aborted && !waitText.empty(); }

  std::vector<TCollectedDevice> shown;
  std::string count;
  bool buttons = false;
  std::string waitText = "never shown";
  int waitsShown = 0;
  std::optional<Millis> abortAfter;
  bool aborted = false;
};

std::vector<std::string> Ids(const std::vector<TCollectedDevice>& rows) {
  std::vector<std::string> ids;
  for (const TCollectedDevice& row : rows) ids.push_back(row.PhysicalId);
  return ids;
}

class DataCollectTest : public CollectFixture {
 protected:
  void SetUp() override {
    CollectFixture::SetUp();
    core.FormShow();
  }
  std::string Stored(const std::string& field, const std::string& id) {
    return harness.Scalar("SELECT " + field + " FROM Dispositivi WHERE DspNeuronId = :id", {id});
  }

  RecordingCollectView view;
  TDataCollectCore core{harness.Host(), form, waits, view};
};

TEST_F(DataCollectTest, AnAutomaticCollectTakesEveryDeviceOfAKnownTypeFromTheBus) {
  EXPECT_EQ(view.count, "       0");
  EXPECT_EQ(core.NextNumber, 1);
  core.AutomaticCollect();

  EXPECT_EQ(Ids(view.shown), (std::vector<std::string>{"0A1B2C3D4E01", "0A1B2C3D4E02"}));
  EXPECT_EQ(view.count, "       2");
  EXPECT_EQ(view.shown[0].ProgramId, "Velmar");
  EXPECT_EQ(view.shown[0].Description, "VELMAR01");
  EXPECT_EQ(view.shown[1].Code, "2");
  EXPECT_EQ(Stored("DspStato", "0A1B2C3D4E02"), "#");
  EXPECT_EQ(core.NextNumber, 3);
  // The device whose program identifier fits no type is dropped silently.
  EXPECT_EQ(Stored("DspStato", "0A1B2C3D4E09"), "");
  // The scan ran once, the wait dialog went, and the connection the collect
  // opened is closed again.
  EXPECT_EQ(adapter.CountRequests('f'), 1u);
  EXPECT_EQ(view.waitText, "");
  EXPECT_EQ(waits.opened, waits.closed);
  EXPECT_FALSE(form.PlantConnected());
  EXPECT_FALSE(core.Busy);
  EXPECT_TRUE(view.buttons);

  // Collected again: nothing is added twice; a connection that was open stays.
  ASSERT_TRUE(form.Connect(""));
  core.AutomaticCollect();
  EXPECT_EQ(view.shown.size(), 2u);
  EXPECT_EQ(core.NextNumber, 3);
  EXPECT_TRUE(form.PlantConnected());
}

TEST_F(DataCollectTest, AServicePinCollectTakesOneAnnouncementAfterAnotherUntilCancelled) {
  int shown = 0;
  waits.OnModal = [&](TWaitServicePinCore& wait) {
    switch (++shown) {
      case 1:
        PressServicePin(second);
        break;
      case 2:
        adapter.DeliverDeviceMessage(caller, {0xFB, 0x1A, 0x2B, 0x3C, 0x4D});
        break;
      case 3:
        PressServicePin(stranger);  // unknown type: passed over
        break;
      default:
        wait.BtnClick();
    }
  };
  core.ServicePinCollect();

  EXPECT_EQ(shown, 4);
  EXPECT_EQ(Ids(view.shown), (std::vector<std::string>{"0A1B2C3D4E02", "1A2B3C4D"}));
  EXPECT_EQ(view.shown[0].Description, "VELMAR02");
  EXPECT_EQ(view.shown[1].ProgramId, "Brovo");
  EXPECT_EQ(view.shown[1].Description, "Brovo");  // no program identifier: the type is the note
  EXPECT_EQ(waits.opened, 1);
  EXPECT_EQ(waits.closed, 1);
  EXPECT_FALSE(form.PlantConnected());
  EXPECT_FALSE(form.ServicePinMode);
}

TEST_F(DataCollectTest, AnIdentifierIsAddedOnlyWhenItFitsAKnownTypeAndIsNew) {
  Row(7, "Velmar", "0A0A0A0A0A07", "#");
  Row(3, "Velmar", "0B0B0B0B0B0B", "I");  // in the tree
  core.FormShow();
  EXPECT_EQ(core.NextNumber, 8);

  // Each refusal names its own cause.
  struct Case {
    std::string id, type;
    bool answer;
    bool added;
    std::string refusal;
  } cases[] = {
      {"0c0c0c0c0c01", "Velmar  ", true, true, ""},  // upper-cased; the type's padding dropped
      {"1a000001", "Brovo", true, true, ""},
      {"0C0C0C0C0C0G", "Velmar", false, false,  // not hexadecimal
       "The S/N or Id code \"0C0C0C0C0C0G\" is not 8 or 12 hexadecimal digits"},
      {"0C0C0C0C0C", "Velmar", false, false,  // 10 characters
       "The S/N or Id code \"0C0C0C0C0C\" is not 8 or 12 hexadecimal digits"},
      {"0C0C0C0C0C02", "ZZZ0001?", true, false, ""},   // unknown type: passed over
      {"0C0C0C0C0C03", "Velmar123", true, false, ""},  // longer than a type
      {"0C0C0C0C0C04", "Nothing", false, false, "The device type \"Nothing\" is not in the database"},
      {"2B000001", "Brovo", false, false,  // not the model's identifiers
       "The Id 2B000001 doesn't match device type Brovo"},
      {"0C0C0C0C0C05", "Brovo", false, false,  // 12 digits for an 8-character type
       "The Id 0C0C0C0C0C05 doesn't match device type Brovo"},
      {"0B0B0B0B0B0B", "Velmar", false, false,  // already in the tree
       "Duplicated device Id: the plant already has 0B0B0B0B0B0B"},
      {"0A0A0A0A0A07", "Velmar", false, false,  // already collected
       "Duplicated device Id: the plant already has 0A0A0A0A0A07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + c.type);
    const int before = core.NextNumber;
    EXPECT_EQ(core.AddCollectedDevice(c.id, c.type, "a note that is longer than sixteen"), c.answer);
    EXPECT_EQ(core.NextNumber, before + (c.added ? 1 : 0));
    EXPECT_EQ(core.Refusal(), c.refusal);
  }
  EXPECT_EQ(Stored("DspCodice", "0C0C0C0C0C01"), "8");
  EXPECT_EQ(Stored("DspProgramId", "0C0C0C0C0C01"), "Velmar");
  EXPECT_EQ(Stored("DspDescrizione", "1A000001"), "a note that is l");
  EXPECT_EQ(view.count, "       3");
  // Only plant 0 keeps a row in the type's data table.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Velmar WHERE DspNeuronId = '0C0C0C0C0C01'"), "0");
}

TEST_F(DataCollectTest, OnPlantZeroACollectedDeviceAlsoGetsItsDataTableRow) {
  harness.Shell().Code = 0;
  core.FormShow();
  EXPECT_TRUE(core.AddCollectedDevice("0C0C0C0C0C01", "Velmar", ""));
  EXPECT_EQ(
      harness.Scalar("SELECT COUNT(*) FROM Velmar WHERE ImpCodice = 0 AND DspNeuronId = '0C0C0C0C0C01'"),
      "1");
  // "Delete &all" takes it away again, with the rows of virtual identifiers.
  Row(9, "Velmar", "000001$00002", "#", "", 0);
  core.DeleteAll();
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE ImpCodice = 0"), "0");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Velmar WHERE ImpCodice = 0"), "0");
  EXPECT_EQ(view.count, "       0");
}

// The collected row and its data row are one change: the second write
// refused (busy, as another program's lock would) is a failure that leaves
// neither and keeps the next number; the addition made again goes through.
TEST_F(DataCollectTest, OnPlantZeroARefusedDataRowAddsNothing) {
  harness.Shell().Code = 0;
  core.FormShow();
  const int next = core.NextNumber;
  ArmStatementRefusal(2, SQLITE_BUSY);
  EXPECT_FALSE(core.AddCollectedDevice("0C0C0C0C0C01", "Velmar", "Eingang S\xFC" "d"));
  ArmStatementRefusal(0, 0);
  // The refusal is the database's, named as such.
  EXPECT_EQ(core.Refusal().rfind("The device 0C0C0C0C0C01 was not stored: ", 0), 0u) << core.Refusal();
  EXPECT_NE(core.Refusal().find(sqlite3_errstr(SQLITE_BUSY)), std::string::npos) << core.Refusal();
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspNeuronId = '0C0C0C0C0C01'"), "0");
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Velmar WHERE DspNeuronId = '0C0C0C0C0C01'"), "0");
  EXPECT_EQ(core.NextNumber, next);
  EXPECT_EQ(view.count, "       0");

  EXPECT_TRUE(core.AddCollectedDevice("0C0C0C0C0C01", "Velmar", "Eingang S\xFC" "d"));
  EXPECT_EQ(Stored("DspCodice", "0C0C0C0C0C01"), std::to_string(next));
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Velmar WHERE DspNeuronId = '0C0C0C0C0C01'"), "1");
}

// The addition stopped at each of its steps (a kill): the program that
// reads the database next finds the device collected with its data row, or
// neither.
TEST_F(DataCollectTest, OnPlantZeroAnAdditionStoppedAtAnyStepLeavesBothRowsOrNeither) {
  harness.Shell().Code = 0;
  core.FormShow();
  auto rows = [this] {
    return harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspNeuronId = '0C0C0C0C0C01'") + "|" +
           harness.Scalar("SELECT COUNT(*) FROM Velmar WHERE DspNeuronId = '0C0C0C0C0C01'");
  };
  bool stopped = true;
  for (int step = 1; stopped; ++step) {
    SCOPED_TRACE("stopped at step " + std::to_string(step));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ArmStop(step);
      ::_exit(core.AddCollectedDevice("0C0C0C0C0C01", "Velmar", "Eingang") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    stopped = WEXITSTATUS(status) == kStoppedExitStatus;
    ASSERT_TRUE(stopped || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    const std::string found = rows();
    EXPECT_TRUE(found == "0|0" || found == "1|1") << found;
    if (!stopped) EXPECT_EQ(found, "1|1");
    if (found == "1|1") core.DeleteAll();
  }
}

TEST_F(DataCollectTest, ThePoolIsListedAndPrintedInTheChosenOrderWithoutVirtualIdentifiers) {
  Row(10, "Velmar", "0A0A0A0A0A10", "#", "beta");
  Row(9, "Brovo", "1A000009", "#", "Alpha");
  Row(2, "Velmar", "0A0A0A0A0A02", "#", "NULL");
  Row(4, "Velmar", "000001$00002", "#", "virtual");
  Row(5, "Velmar", "0A0A0A0A0A05", "I", "in the tree");
  Row(6, "Velmar", "0A0A0A0A0A06", "#", "other plant", 2);

  struct Case {
    int order;
    std::vector<std::string> ids;
  } cases[] = {
      {0, {"0A0A0A0A0A02", "1A000009", "0A0A0A0A0A10"}},  // numbers as numbers: 9 before 10
      {1, {"0A0A0A0A0A02", "0A0A0A0A0A10", "1A000009"}},
      {2, {"1A000009", "0A0A0A0A0A02", "0A0A0A0A0A10"}},  // one type: by number
      {3, {"1A000009", "0A0A0A0A0A10", "0A0A0A0A0A02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    harness.Shell().Order = c.order;
    core.FillDeviceList();
    EXPECT_EQ(Ids(view.shown), c.ids);
  }

  harness.Shell().Order = 0;
  const std::vector<std::string> lines = ReadDeviceListPrintLines(harness.Host(), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"     2:  Velmar    0A0A0A0A0A02  ",
                                             "     9:  Brovo     1A000009      Alpha",
                                             "    10:  Velmar    0A0A0A0A0A10  beta"}));
  EXPECT_EQ(ReadDeviceListPrintLines(harness.Host(), 3).front(), "     9:  Brovo     1A000009      Alpha");

  // The report's line source ends after the last line and then starts again.
  auto source = DeviceListPrintLine(lines);
  std::string line;
  bool more = false;
  for (int i = 0; i < 3; ++i) source(line, more);
  EXPECT_TRUE(more);
  EXPECT_EQ(line, lines[2]);
  source(line, more);
  EXPECT_FALSE(more);
  source(line, more);
  EXPECT_TRUE(more);
  EXPECT_EQ(line, lines[0]);
}

TEST_F(DataCollectTest, EditingAndDeletingTouchOnlyTheCollectedRowOfThisPlant) {
  Row(1, "Velmar", "0A0A0A0A0A01", "#", "old");
  Row(2, "Velmar", "0A0A0A0A0A01", "#", "other plant", 2);
  Row(3, "Velmar", "0A0A0A0A0A03", "I", "in the tree");
  EXPECT_TRUE(core.EditDescription("0A0A0A0A0A01", "new"));
  EXPECT_EQ(harness.Scalar("SELECT DspDescrizione FROM Dispositivi WHERE ImpCodice = 1 AND DspCodice = 1"),
            "new");
  EXPECT_EQ(harness.Scalar("SELECT DspDescrizione FROM Dispositivi WHERE ImpCodice = 2"), "other plant");
  EXPECT_FALSE(core.EditDescription("0A0A0A0A0A03", "x"));
  EXPECT_FALSE(core.DeleteDevice("0A0A0A0A0A03"));
  EXPECT_TRUE(core.DeleteDevice("0A0A0A0A0A01"));
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi"), "2");
  EXPECT_TRUE(view.shown.empty());
}

TEST_F(DataCollectTest, AManualEntryRemembersItsTypeAndAddsTheMaskedIdentifier) {
  const std::vector<TEntryType> types = ReadEntryTypes(harness.Host());
  ASSERT_EQ(types.size(), 2u);  // "Hidden" has no family
  EXPECT_EQ(types[0].ProgramId, "Velmar");
  EXPECT_EQ(types[1].Text, "Brovo    Call module");
  EXPECT_EQ(EntryTypeIndex(types, kDefaultEntryType), 1);
  EXPECT_EQ(EntryTypeIndex(types, "Velmar  "), 0);
  EXPECT_EQ(EntryTypeIndex(types, "Gone"), 0);
  EXPECT_EQ(EntryIdentifierMask(types[0]), kNeuronIdMask);
  EXPECT_EQ(EntryIdentifierMask(types[1]), "\\1\\Aaaaaaa;1;_");
  EXPECT_EQ(EntryCaretPosition(types[0]), 0u);
  EXPECT_EQ(EntryCaretPosition(types[1]), 2u);

  TIdentifierMask mask(EntryIdentifierMask(types[1]));
  std::size_t cursor = 0;
  for (char c : std::string("b0-0001")) mask.TypeChar(c, cursor);  // "-" is refused
  EXPECT_EQ(mask.EditText(), "1AB00001");
  EXPECT_TRUE(core.ManualEntry(types[1].Text, mask.Text(), "hall"));
  EXPECT_EQ(core.LastDeviceType, "Brovo");
  EXPECT_EQ(Stored("DspDescrizione", "1AB00001"), "hall");
  // The same identifier again is refused.
  EXPECT_FALSE(core.ManualEntry(types[1].Text, mask.Text(), "hall"));
}

TEST(IdentifierMask, TakesLettersAndDigitsAroundItsFixedCharacters) {
  TIdentifierMask twelve(kNeuronIdMask);
  EXPECT_EQ(twelve.EditText(), "____________");
  twelve.SetText("0a1b2c3d4e5f");
  EXPECT_EQ(twelve.Text(), "0A1B2C3D4E5F");
  std::size_t cursor = 12;
  EXPECT_TRUE(twelve.Backspace(cursor));
  EXPECT_EQ(cursor, 11u);
  EXPECT_EQ(twelve.Text(), "0A1B2C3D4E5");  // an empty position gives nothing
  cursor = 12;
  EXPECT_FALSE(twelve.TypeChar('7', cursor));  // past the end

  // Fixed characters that are not kept stay out of the value; a value that
  // carries them is put in around them.
  TIdentifierMask kept("\\1\\Aaaaaaa;1;_");
  kept.SetText("1A2B3C4D");
  EXPECT_EQ(kept.Text(), "1A2B3C4D");
  kept.SetText("2B3C4D5E");
  EXPECT_EQ(kept.EditText(), "1A2B3C4D");  // the first six characters fill the free positions
  TIdentifierMask dropped("\\Xaa;0;*");
  EXPECT_EQ(dropped.EditText(), "X**");
  cursor = 0;
  EXPECT_TRUE(dropped.TypeChar('q', cursor));
  EXPECT_EQ(cursor, 2u);
  EXPECT_EQ(dropped.Text(), "Q");
  dropped.ClearRange(0, 3);
  EXPECT_EQ(dropped.EditText(), "X**");
}

// A Brovo's box has the fixed prefix "00": the identifier kept is the one
// typed or pasted, a prefix typed whole is taken as the prefix, and what
// does not fit is refused with its reason, never dropped unseen or shifted.
TEST(IdentifierMask, AnIdentifierIsKeptOnlyAsTypedAroundAFixedPrefix) {
  TEntryType brovo;
  brovo.ProgramId = "Brovo";
  brovo.IdLength = 8;
  brovo.Model = "00";
  const std::string mask = EntryIdentifierMask(brovo);
  ASSERT_EQ(mask, "\\0\\0aaaaaa;1;_");
  struct Case {
    const char* name;
    std::size_t caret;
    bool paste;
    const char* input;
    std::string kept;     // the identifier the box gives
    std::string refused;  // the first refusal said, "" for none
  };
  const std::string full = "The S/N or Id code has 8 characters: \"C\" was not taken.";
  const std::string prefix =
      "The S/N or Id code of this device kind begins with \"00\": \"1\" was not taken.";
  const std::string pasted = "The pasted text was not taken.\n";
  const Case cases[] = {
      {"typed in the free part", 2, false, "12ABCD", "0012ABCD", ""},
      {"typed whole after Home", 0, false, "0012ABCD", "0012ABCD", ""},
      {"typed after Home without the prefix", 0, false, "12abcd", "0012ABCD", ""},
      {"typed whole in the free part", 2, false, "0012ABCD", "000012AB", full},
      {"another prefix after Home", 0, false, "0112ABCD", "00", prefix},
      {"pasted whole", 2, true, "0012ABCD", "0012ABCD", ""},
      {"pasted with blanks around", 2, true, " 0012abcd ", "0012ABCD", ""},
      {"pasted without the prefix", 2, true, "12ABCD", "0012ABCD", ""},
      {"pasted after Home", 0, true, "0012ABCD", "0012ABCD", ""},
      {"pasted too long", 2, true, "0012ABCDE", "00",
       pasted + "The S/N or Id code has 8 characters: \"E\" was not taken."},
      {"pasted with another prefix", 2, true, "0112ABCD", "00", pasted + prefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIdentifierMask box(mask);
    std::size_t caret = c.caret;
    std::vector<std::string> refusals;
    std::string why;
    if (c.paste) {
      if (!box.Paste(c.input, caret, caret, caret, &why)) refusals.push_back(why);
    } else {
      for (const char* key = c.input; *key; ++key) {
        if (!box.TypeChar(*key, caret, &why)) refusals.push_back(why);
      }
    }
    EXPECT_EQ(box.Text(), c.kept);
    EXPECT_EQ(refusals.empty() ? std::string() : refusals.front(), c.refused);
  }
}

// ---- Gateway cores ------------------------------------------------------------------

TEST_F(DataCollectTest, ThroughGatewaysEachCoreThatConnectsIsCollectedWithItsName) {
  harness.Shell().Kind = "Vusk";
  std::vector<std::string> tried;
  form.ConnectCore = [&](const std::string& core) {
    tried.push_back(core);
    return core != "00:0B:BAD" && form.ConnectSerial();
  };
  core.CoreList = [] { return std::vector<std::string>{"00:0B:BAD", "00:0C:01"}; };
  core.AutomaticCollect();

  EXPECT_EQ(tried, (std::vector<std::string>{"00:0B:BAD", "00:0C:01"}));
  ASSERT_EQ(view.shown.size(), 2u);
  EXPECT_EQ(view.shown[0].Description, "VELMAR01 (00:0C:");  // cut to the field's 16 characters
  EXPECT_EQ(adapter.CountRequests('f'), 1u);
  EXPECT_FALSE(form.PlantConnected());

  // Without a core nothing is scanned, and the installer is told why.
  core.CoreList = [] { return std::vector<std::string>{}; };
  harness.Execute("DELETE FROM Dispositivi");
  harness.Prompter().ClearRecord();
  harness.Prompter().QueueAnswer(mrOk);
  core.AutomaticCollect();
  EXPECT_EQ(adapter.CountRequests('f'), 1u);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi"), "0");
  ASSERT_EQ(harness.Prompter().Boxes().size(), 1u);
  EXPECT_EQ(harness.Prompter().LastBox().text, "No gateway of the plant was found: no device was collected");
}

// Gateway cores that never welcome: Abort in the wait window ends the
// attempt on the first core within a second or two, no further core is
// tried, nothing is scanned or collected, and nothing is left open. The
// service-pin collect's connection waits under the same Abort.
TEST_F(DataCollectTest, AbortEndsACollectWhoseCoresDoNotAnswer) {
  harness.Shell().Kind = "Vusk";
  std::vector<std::string> tried;
  form.ConnectCore = [&](const std::string& core) {
    tried.push_back(core);
    // The core's welcome, awaited on the connection's one time-out.
    form.StartTimeout(30000);
    gui.WaitUntil([&] { return form.TimedOut(); }, Millis(31000));
    form.StopTimeout();
    return false;
  };
  core.CoreList = [] { return std::vector<std::string>{"00:0B:01", "00:0B:02", "00:0B:03"}; };
  view.abortAfter = Millis(1000);
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"automatic", [&] { core.AutomaticCollect(); }},
      {"service pin", [&] { core.ServicePinCollect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tried.clear();
    view.aborted = false;
    const int shown = view.waitsShown;
    const Millis start = gui.Now();
    c.run();
    EXPECT_LE(gui.Now() - start, Millis(3000));
    EXPECT_EQ(view.waitsShown, shown + 1);
    EXPECT_EQ(tried.size(), 1u);
    EXPECT_TRUE(view.waitText.empty());
    EXPECT_TRUE(view.buttons);
    EXPECT_FALSE(core.Busy);
  }
  EXPECT_EQ(waits.opened, 0);
  EXPECT_EQ(adapter.CountRequests('f'), 0u);
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspStato = '#'"), "0");
  EXPECT_FALSE(form.PlantConnected());
  EXPECT_TRUE(harness.Prompter().Boxes().empty());
}

// A service-pin collect on a plant reached through gateways connects to the
// first of its cores that answers, by its address, never to a gateway
// without one; a plant without any core is told so.
TEST_F(DataCollectTest, AServicePinCollectThroughGatewaysGoesToAGatewayByItsAddress) {
  harness.Shell().Kind = "Vusk";
  std::vector<std::string> tried;
  form.ConnectCore = [&](const std::string& core) {
    tried.push_back(core);
    return core != "00:0B:BAD" && form.ConnectSerial();
  };
  core.CoreList = [] { return std::vector<std::string>{"00:0B:BAD", "00:0C:01", "00:0C:02"}; };
  int shown = 0;
  waits.OnModal = [&](TWaitServicePinCore& wait) {
    if (++shown == 1) {
      PressServicePin(second);
    } else {
      wait.BtnClick();
    }
  };
  harness.Prompter().ClearRecord();
  core.ServicePinCollect();
  EXPECT_EQ(tried, (std::vector<std::string>{"00:0B:BAD", "00:0C:01"}));
  EXPECT_EQ(Ids(view.shown), std::vector<std::string>{"0A1B2C3D4E02"});
  EXPECT_FALSE(form.PlantConnected());

  core.CoreList = [] { return std::vector<std::string>{}; };
  tried.clear();
  harness.Prompter().ClearRecord();
  core.ServicePinCollect();
  EXPECT_TRUE(tried.empty());
  ASSERT_EQ(harness.Prompter().Boxes().size(), 1u);
  EXPECT_EQ(harness.Prompter().LastBox().text, "No gateway of the plant was found: no device was collected");
}

// What the installer enters in Data collect while another command runs (a
// recovery that may yet roll its work back) is never stored inside that
// command's work: each entry is refused with a box, and the collects do not
// start. Once the command has ended the same entry is stored.
TEST_F(DataCollectTest, WhatIsEnteredWhileAnotherCommandRunsIsRefusedWithAWord) {
  Row(4, "Velmar", "0A0A0A0A0A04", "#", "kept");
  core.FillDeviceList();
  const char kType[] = "Brovo    Call module";
  const std::string note =
      "Flur S\xfc"
      "d";
  {
    const TCommandRun recovery;
    ASSERT_TRUE(recovery.Started());
    harness.Prompter().ClearRecord();
    EXPECT_TRUE(core.ManualEntry(kType, "1A12ABCD", note));  // told, not stored
    EXPECT_FALSE(core.EditDescription("0A0A0A0A0A04", "new"));
    EXPECT_FALSE(core.DeleteDevice("0A0A0A0A0A04"));
    core.DeleteAll();
    core.AutomaticCollect();
    core.ServicePinCollect();
    std::vector<std::string> boxes;
    for (const auto& box : harness.Prompter().Boxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, std::vector<std::string>(4, CommandRefusedText()));
    EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi WHERE DspNeuronId = '1A12ABCD'"), "0");
    EXPECT_EQ(Stored("DspDescrizione", "0A0A0A0A0A04"), "kept");
    EXPECT_EQ(view.waitsShown, 0);
    EXPECT_EQ(waits.opened, 0);
    EXPECT_EQ(adapter.CountRequests('f'), 0u);
    EXPECT_FALSE(form.PlantConnected());
  }
  EXPECT_TRUE(core.ManualEntry(kType, "1A12ABCD", note));
  EXPECT_EQ(Stored("DspDescrizione", "1A12ABCD"), note);
  EXPECT_EQ(Ids(view.shown).size(), 2u);
}

// ---- Node information ---------------------------------------------------------------

class RecordingNodeView : public TNodeInformationView {
 public:
  void ShowRows(const std::vector<TNodeInfoRow>& shown) override { rows = shown; }
  std::vector<TNodeInfoRow> rows;
};

class NodeInformationTest : public CollectFixture {
 protected:
  RecordingNodeView view;
  TNodeInformationCore core{harness.Host(), form, waits, view};
};

TEST_F(NodeInformationTest, AScanListsTheBusDevicesWithTheCallAddressesTheyHold) {
  core.FormShow();
  core.AutomaticScan();
  ASSERT_EQ(view.rows.size(), 3u);
  struct Expected {
    std::string number, id, type, programId, note;
  } expected[] = {
      {"1", "0A1B2C3D4E01", "Velmar", "VELMAR01", "System Address 120"},
      {"2", "0A1B2C3D4E02", "Velmar", "VELMAR02", "System Address 300"},
      {"3", "0A1B2C3D4E09", "ZZZ00001", "ZZZ00001", ""},  // no plug-in: no address
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view.rows[i].Number, expected[i].number);
    EXPECT_EQ(view.rows[i].Id, expected[i].id);
    EXPECT_EQ(view.rows[i].DeviceType, expected[i].type);
    EXPECT_EQ(view.rows[i].ProgramId, expected[i].programId);
    EXPECT_EQ(view.rows[i].Note, expected[i].note);
  }
  // The temporary nodes are gone, the tables untouched, the connection closed.
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM Dispositivi"), "0");
  EXPECT_FALSE(form.ServicePinMode);
  EXPECT_FALSE(form.PlantConnected());
  EXPECT_FALSE(core.Busy);
}

TEST_F(NodeInformationTest, AServicePinListsOneDeviceAndACancelledWaitNone) {
  waits.OnModal = [&](TWaitServicePinCore&) { PressServicePin(second); };
  core.ServicePinScan();
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].Id, "0A1B2C3D4E02");
  EXPECT_EQ(view.rows[0].Note, "System Address 300");

  waits.OnModal = [&](TWaitServicePinCore& wait) { wait.BtnClick(); };
  core.ServicePinScan();
  EXPECT_TRUE(view.rows.empty());
}

TEST_F(NodeInformationTest, WithTwoCoresTheSecondAddressPassAsksTheFirstCoresDevicesAgain) {
  harness.Shell().Kind = "Vusk";
  form.ConnectCore = [&](const std::string&) { return form.ConnectSerial(); };
  core.CoreList = [] { return std::vector<std::string>{"00:0C:01", "00:0C:02"}; };
  adapter.RemoveDevice(second);
  adapter.RemoveDevice(stranger);
  core.AutomaticScan();
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[1].Number, "2");
  EXPECT_EQ(view.rows[0].Note, "System Address 120System Address 120");
}

}  // namespace
