// Field, navigation, locate, filter, editing and hook behaviour of the
// dataset layer's tables and queries.
#include <gmock/gmock.h>

#include "DataFixture.h"

using ::testing::HasSubstr;

using FieldTest = DataTest;

// Tests how tables and queries read, move, search, edit and bind values, against a database file
// built anew for each fixture test. Rows are changed by Append or Edit, then assignments, then
// Post; the result is checked through the dataset's own fields, through Count, which asks the
// store with a separate query, or both. Walks join the identifiers into one string, so a single
// comparison covers which rows appear and in what order. The last test calls the parameter scanner
// alone, without a database.
TEST_F(FieldTest, TextLongerThanItsWidthIsCutAndEmptyTextIsStoredAsNull) {
  TTable table("Dispositivi", "TestDb");
  table.Open();
  table.Append();
  table.FieldByName("ImpCodice").SetAsInteger(1);
  table.FieldByName("DspStato").SetAsString("V");
  table.FieldByName("DspDescrizione").SetAsString("ENTRANCE PANEL NORTH");  // 20 bytes into text(16)
  table.FieldByName("DspProgramId").SetAsString("");
  table.Post();
  table.Close();

  // Opening again makes the checks read the stored row instead of the values held while inserting.
  table.Open();
  EXPECT_EQ(table.FieldByName("DspDescrizione").AsString(), "ENTRANCE PANEL N");
  EXPECT_EQ(table.FieldByName("DspDescrizione").Size(), 16);
  EXPECT_TRUE(table.FieldByName("DspProgramId").IsNull());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE DspProgramId IS NULL"), 1);
  // The store is asked for the length too: text stored whole and cut only on reading would fail
  // here.
  EXPECT_EQ(Count("SELECT LENGTH(DspDescrizione) FROM Dispositivi"), 16);
}

// A number beyond 32 bits is never cut: cut, it would be another plant's
// code. AsInteger refuses it naming the field; AsLargeInt reads it whole.
TEST_F(FieldTest, AnIntegerBeyondThirtyTwoBitsIsReadWholeOrRefusedNeverCut) {
  // The name with ".db" at its end leads to the same table as the bare "Impianti".
  TTable table("Impianti.db", "TestDb");
  table.Open();
  // 4294967297 is 2^32 + 1 and would read as 1 if cut to 32 bits. The others lie next to the
  // limits: 2147483648 and -2147483649 just outside, 2147483647 and -2147483648 just inside.
  const long long codes[] = {4294967297LL, 2147483648LL, -2147483649LL, 2147483647LL, -2147483648LL};
  for (long long code : codes) {
    SCOPED_TRACE(code);
    table.Append();
    table.FieldByName("ImpCodice").SetAsInteger(code);
    table.Post();
    TField& field = table.FieldByName("ImpCodice");
    EXPECT_EQ(field.AsLargeInt(), code);
    if (code > 2147483647LL || code < -2147483648LL) {
      try {
        field.AsInteger();
        ADD_FAILURE() << "read as " << field.AsInteger();
      } catch (const EDatabaseError& error) {
        // The quotes around the number make this exact: a cut number in the message would not
        // match.
        EXPECT_THAT(error.what(), HasSubstr("'" + std::to_string(code) + "'"));
        EXPECT_THAT(error.what(), HasSubstr("'ImpCodice'"));
      }
    } else {
      EXPECT_EQ(field.AsInteger(), code);
    }
  }
}

TEST_F(FieldTest, TruthFieldsReadTrueAndFalseAndNullReadsEmptyOrZero) {
  TTable table("Impianti.db", "TestDb");
  table.Open();
  table.Append();
  table.FieldByName("ImpCodice").SetAsInteger(5);
  table.Post();
  EXPECT_EQ(table.FieldByName("ImpMonitorFlag").AsString(), "True");  // the column's DEFAULT 1
  EXPECT_TRUE(table.FieldByName("ImpMonitorFlag").AsBoolean());

  table.Edit();
  table.FieldByName("ImpMonitorFlag").SetAsString("f");  // a beginning of "False"
  table.Post();
  EXPECT_EQ(table.FieldByName("ImpMonitorFlag").AsString(), "False");
  EXPECT_EQ(table.FieldByName("ImpMonitorFlag").AsInteger(), 0);

  TField& discover = table.FieldByName("ImpDiscover");  // truth without default: null
  EXPECT_TRUE(discover.IsNull());
  EXPECT_EQ(discover.AsString(), "");
  EXPECT_FALSE(discover.AsBoolean());
  TField& description = table.FieldByName("ImpDescrizione");
  EXPECT_EQ(description.AsString(), "");
  EXPECT_EQ(description.AsInteger(), 0);
  EXPECT_EQ(description.AsFloat(), 0.0);

  table.Edit();
  // "maybe" begins neither "True" nor "False", and "12a" only starts like a number. Both are
  // refused whole, not read in part.
  EXPECT_THROW(discover.SetAsString("maybe"), EDatabaseError);
  EXPECT_THROW(table.FieldByName("ImpNode").SetAsString("12a"), EDatabaseError);
  EXPECT_EQ(table.FieldByName("ImpNode").AsInteger(), 127);  // refused values leave the field as it was
  table.Cancel();
}

TEST_F(FieldTest, NewRowsTakeTheTableDefaultsOrTheDatasetsOwn) {
  TTable table("Impianti", "TestDb");
  // An empty TValue is a default of null that overrides the column's own. It differs from setting
  // no default, as the second table shows.
  table.SetDefault("ImpPassword", TValue());  // this dataset has no default password
  table.SetDefault("ImpNode", 64);
  table.Open();
  table.Append();
  EXPECT_TRUE(table.FieldByName("ImpPassword").IsNull());
  EXPECT_EQ(table.FieldByName("ImpNode").AsInteger(), 64);
  EXPECT_TRUE(table.FieldByName("ImpMonitorFlag").AsBoolean());
  table.Cancel();

  // Defaults set on one dataset stay with it: another table on the same columns still gets the
  // schema's values.
  TTable plain("Impianti", "TestDb");
  plain.Open();
  plain.Append();
  EXPECT_EQ(plain.FieldByName("ImpPassword").AsString(), "98076");
  EXPECT_EQ(plain.FieldByName("ImpNode").AsInteger(), 127);
}

TEST_F(FieldTest, FieldObjectsSurviveClosingAndReopening) {
  AddDevice(1, 1, "A", "V");
  TTable table("Dispositivi", "TestDb");
  table.Open();
  // Held across Close and Open, as by code that looks a field up once and keeps the reference.
  TField& state = table.FieldByName("DspStato");
  table.Close();
  EXPECT_THROW(state.AsString(), EDatabaseError);  // no row while closed
  table.Open();
  // Compares addresses, not values: a new field object with the same content would leave the held
  // reference dangling.
  EXPECT_EQ(&table.FieldByName("DspStato"), &state);
  EXPECT_EQ(state.AsString(), "V");
}

TEST_F(FieldTest, NumberTimestampAndBlobRoundTrip) {
  TTable table("Monitor", "TestDb");
  table.Open();
  table.Append();
  table.FieldByName("MntNumber").SetAsFloat(42);
  // A leap day two seconds before midnight: a slip in the calendar or in rounding the time would
  // show as another date.
  table.FieldByName("MntTimestamp").SetAsDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58));
  // The length is given because the first byte is zero; built from the bare literal, the string
  // would be empty.
  table.FieldByName("MntPicture").SetAsString(std::string("\x00\x01\xFF", 3));
  table.FieldByName("MntNotes").SetAsString(std::string(1000, 'x'));  // memo: no limit
  table.Post();
  table.Close();
  table.Open();
  // A whole number in a REAL column reads as text without a decimal part.
  EXPECT_EQ(table.FieldByName("MntNumber").AsString(), "42");
  EXPECT_EQ(table.FieldByName("MntTimestamp").AsString(), "2024-02-29 23:59:58");
  EXPECT_EQ(DateTimeToText(table.FieldByName("MntTimestamp").AsDateTime()), "2024-02-29 23:59:58");
  EXPECT_EQ(table.FieldByName("MntPicture").AsString(), std::string("\x00\x01\xFF", 3));
  EXPECT_EQ(table.FieldByName("MntNotes").AsString().size(), 1000u);
  EXPECT_EQ(table.FieldByName("MntTimestamp").Kind(), TFieldKind::Timestamp);
  EXPECT_EQ(table.FieldByName("MntPicture").Kind(), TFieldKind::Blob);
}

using NavigationTest = DataTest;

TEST_F(NavigationTest, EmptyLastAndDeletedRowsSetBofAndEof) {
  TTable table("Dispositivi", "TestDb");
  table.Open();
  // With no rows both ends are true at once, and a field reads as empty instead of throwing as it
  // does while closed.
  EXPECT_TRUE(table.Bof());
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "");
  table.Edit();  // on an empty dataset Edit inserts
  EXPECT_EQ(table.State(), dsInsert);
  table.Cancel();
  table.Close();

  AddDevice(1, 1, "A", "V");
  AddDevice(1, 2, "B", "V");
  AddDevice(1, 3, "C", "V");
  table.Open();
  std::string walked;
  // Eof turns true only when Next is called on the last row, so the body still runs for "C" before
  // the loop ends.
  for (table.First(); !table.Eof(); table.Next()) walked += table.FieldByName("DspNeuronId").AsString();
  EXPECT_EQ(walked, "ABC");
  EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "C");  // Next at the last row stays there
  // Goes back from "C", where the walk stayed, to "B", and clears Eof.
  table.Prior();
  EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "B");
  EXPECT_FALSE(table.Eof());

  table.Last();
  table.Delete();  // deleting the last row ends a walk
  // The position falls back to "B", but Eof is set, so a loop that deletes as it goes stops here
  // instead of handling "B" again.
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "B");
  // Deleting at the start goes the other way: "A" is removed and the position passes to the row
  // after it, with "B" the only one left.
  table.First();
  table.Delete();
  EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "B");
  EXPECT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 1);
}

TEST_F(NavigationTest, DeleteAfterALookUpStandsOnTheNextRow) {
  AddDevice(1, 1, "A", "V");
  AddDevice(1, 2, "B", "V");
  AddDevice(1, 3, "C", "V");
  TTable table("Dispositivi", "TestDb");
  table.Open();
  ASSERT_TRUE(table.Locate("DspNeuronId", {"B"}));  // not walked: found by a look-up
  table.Delete();
  // The delete has to find the row after "B" although no walk has read it; reporting the end here
  // would make a loop miss "C".
  EXPECT_FALSE(table.Eof());
  EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "C");
  table.Close();
  table.Open();
  ASSERT_TRUE(table.Locate("DspNeuronId", {"C"}));
  // "C" is the last row and "B" went above, so Eof is set and the position falls back to "A".
  table.Delete();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "A");
  EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(NavigationTest, LocateOnTwoKeysFindsTheRowWhetherOrNotTheRowsWereRead) {
  AddDevice(3, 1, "00A1", "V");
  AddDevice(4, 2, "00B2", "I");
  AddDevice(3, 3, "00B2", "X");
  AddDevice(3, 4, "00B2", "M");  // a second match: the first in table order wins
  // Locate can be answered from the store or from rows already read. Both ways must give the same
  // row, the same position afterwards and the same errors.
  for (bool walkedFirst : {false, true}) {
    SCOPED_TRACE(walkedFirst ? "rows read" : "look-up in the store");
    TTable table("Dispositivi", "TestDb");
    table.Open();
    if (walkedFirst) {
      // Counting makes the dataset read its rows, which is what sets this pass apart from the
      // other.
      EXPECT_EQ(table.RecordCount(), 4);
    }
    ASSERT_TRUE(table.Locate("ImpCodice;DspNeuronId", {3, "00B2"}));
    EXPECT_EQ(table.FieldByName("DspStato").AsString(), "X");
    // Plant 4 and "00A1" both occur, but in different rows; the keys must match together in one.
    ASSERT_FALSE(table.Locate("ImpCodice;DspNeuronId", {4, "00A1"}));
    EXPECT_EQ(table.FieldByName("DspStato").AsString(), "X");           // unchanged by a failed Locate
    ASSERT_TRUE(table.Locate("ImpCodice;DspNeuronId", {"4", "00B2"}));  // values take the field's kind
    EXPECT_EQ(table.FieldByName("DspCodice").AsInteger(), 2);
    table.Next();  // navigation goes on from the located row
    EXPECT_EQ(table.FieldByName("DspCodice").AsInteger(), 3);
    // Too few values or an unknown field is an error, so a mistake in the call can't pass for a
    // row not found.
    EXPECT_THROW(table.Locate("ImpCodice;DspNeuronId", {3}), EDatabaseError);
    EXPECT_THROW(table.Locate("ImpCodice;Nothing", {3, "x"}), EDatabaseError);
  }
}

TEST_F(NavigationTest, LocateMatchesEmptyTextWithNullAndHonoursItsOptions) {
  AddDevice(1, 1, "AbCdEf", "V");
  AddDevice(1, 2, "", "V");
  struct Case {
    std::string key;
    // The first flag ignores case, the second accepts a beginning of the stored value: "abc" needs
    // both to find "AbCdEf".
    TLocateOptions options;
    int found;  // DspCodice of the row found, 0 for none
  } cases[] = {
      {"", {}, 2},    {"abcdef", {}, 0},         {"abcdef", {true, false}, 1},
      {"AbC", {}, 0}, {"AbC", {false, true}, 1}, {"abc", {true, true}, 1},
  };
  TTable table("Dispositivi", "TestDb");
  table.Open();
  ASSERT_TRUE(table.Locate("DspNeuronId", {""}));  // the look-up in the store, before any row was read
  EXPECT_EQ(table.FieldByName("DspCodice").AsInteger(), 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Each case starts from the same row, whatever the one before it found.
    table.First();
    bool found = table.Locate("DspNeuronId", {c.key}, c.options);
    EXPECT_EQ(found, c.found != 0);
    if (found) {
      EXPECT_EQ(table.FieldByName("DspCodice").AsInteger(), c.found);
    }
  }
}

TEST_F(NavigationTest, FilterKeepsOnlyMatchingRowsUntilSwitchedOff) {
  AddDevice(0, 1, "A", "#", "Velmar");
  AddDevice(1, 2, "B", "V", "Velmar");
  AddDevice(1, 3, "C", "#", "Tolma");
  AddDevice(2, 4, "D", "X", "Tolma");
  // The rows are the identifiers expected, in table order. In the precedence case, grouping OR
  // first would keep no row, since neither number 2 nor number 3 has state "X".
  struct Case {
    std::string filter;
    std::string rows;
  } cases[] = {
      {"DspStato<>'#'", "BD"},
      {"ImpCodice = 0 or DspProgramId = 'Tolma'", "ACD"},
      {"ImpCodice > 0 and DspProgramId = 'Tolma'", "CD"},
      {"NOT (DspStato = '#') AND ImpCodice >= 2", "D"},
      {"DspCodice=2 OR DspCodice=3 AND DspStato='X'", "B"},  // AND binds tighter than OR
      {"DspNeuronId = \"C\"", "C"},
      {"ImpCodice = 'x'", ""},  // a text that is no number never equals a number
  };
  TTable table("Dispositivi", "TestDb");
  table.Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    table.SetFilter(c.filter);
    table.SetFiltered(true);
    std::string rows;
    for (table.First(); !table.Eof(); table.Next()) rows += table.FieldByName("DspNeuronId").AsString();
    EXPECT_EQ(rows, c.rows);
    // RecordCount counts the rows in view, not those stored: 2 while "DspStato<>'#'" is on, 4
    // again once it is off.
    EXPECT_EQ(table.RecordCount(), static_cast<int>(c.rows.size()));
    table.SetFiltered(false);
    EXPECT_EQ(table.RecordCount(), 4);
  }
  // Only "B" is both "Velmar" and "V", which gives the count of 1 at the end of the test.
  table.SetFilter("DspProgramId = 'Velmar' AND DspStato = 'V'");
  table.SetFiltered(true);
  try {
    // The comparison lacks its right side. SetFilter itself throws, so the error comes where the
    // text is set and not later, while rows are read.
    table.SetFilter("DspStato = ");
    FAIL() << "a broken filter was accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("DspStato = "));
  }
  EXPECT_THROW(table.SetFilter("Nothing = 1"), EDatabaseError);
  EXPECT_EQ(table.RecordCount(), 1);  // the last good filter still holds
}

TEST_F(NavigationTest, BookmarkOfAFilteredLocateLeadsBackAfterTheFilterIsOff) {
  AddDevice(1, 1, "A", "#");
  AddDevice(1, 1, "B", "V");  // the same number: only the row outside "#" belongs to the tree
  AddDevice(1, 2, "C", "V");
  TTable table("Dispositivi", "TestDb");
  table.Open();
  table.SetFilter("DspStato<>'#'");
  table.SetFiltered(true);
  // "A" and "B" share plant and number; the filter hides "A", so the search lands on "B".
  ASSERT_TRUE(table.Locate("ImpCodice;DspCodice", {1, 1}));
  TBookmark mark = table.GetBookmark();
  table.SetFiltered(false);
  table.SetFilter("");
  // Dropping the filter does not keep the position: the dataset stands on the first row, so a
  // caller needs the bookmark to get back to "B".
  EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "A");
  table.GotoBookmark(mark);
  EXPECT_EQ(table.FieldByName("DspNeuronId").AsString(), "B");

  table.Delete();
  // A bookmark stands for a row, not a place in the order: with "B" deleted it does not slide to a
  // neighbour.
  EXPECT_FALSE(table.BookmarkValid(mark));
  EXPECT_THROW(table.GotoBookmark(mark), EDatabaseError);

  // The same steps on a table whose rows were never read: look-ups only.
  AddDevice(1, 1, "D", "V");
  TTable fresh("Dispositivi", "TestDb");
  fresh.Open();
  fresh.SetFilter("DspStato<>'#'");
  fresh.SetFiltered(true);
  // Of the rows with plant 1 and number 1, "A" is hidden by its state and "B" was deleted above,
  // which leaves "D".
  ASSERT_TRUE(fresh.Locate("ImpCodice;DspCodice", {1, 1}));
  mark = fresh.GetBookmark();
  fresh.SetFiltered(false);
  fresh.SetFilter("");
  fresh.GotoBookmark(mark);
  EXPECT_EQ(fresh.FieldByName("DspNeuronId").AsString(), "D");
  fresh.SetFilter("DspStato='X'");
  fresh.SetFiltered(true);
  EXPECT_FALSE(fresh.BookmarkValid(mark));  // outside the filter
  EXPECT_THROW(fresh.GotoBookmark(mark), EDatabaseError);
}

TEST_F(NavigationTest, RangeOnIndexFieldsKeepsTheirOrder) {
  AddDevice(2, 9, "A", "V");
  AddDevice(1, 5, "B", "V");
  AddDevice(1, 2, "C", "V");
  AddDevice(3, 1, "D", "V");
  TTable table("Dispositivi", "TestDb");
  table.SetIndexFieldNames("ImpCodice;DspCodice");
  table.Open();
  std::string rows;
  for (table.First(); !table.Eof(); table.Next()) rows += table.FieldByName("DspNeuronId").AsString();
  // Ordered by plant, then number: C (1,2), B (1,5), A (2,9), D (3,1).
  EXPECT_EQ(rows, "CBAD");
  // The bounds may name just the first index field, and both ends are included: plants 1 and 2
  // stay, whatever their numbers.
  table.SetRange({1}, {2});
  rows.clear();
  for (table.First(); !table.Eof(); table.Next()) rows += table.FieldByName("DspNeuronId").AsString();
  EXPECT_EQ(rows, "CBA");
  EXPECT_FALSE(table.Locate("DspNeuronId", {"D"}));  // outside the range
  table.CancelRange();
  EXPECT_EQ(table.RecordCount(), 4);
  TTable plain("Dispositivi", "TestDb");
  plain.Open();
  EXPECT_THROW(plain.SetRange({1}, {2}), EDatabaseError);  // a range needs index fields
}

TEST_F(NavigationTest, RangeOfOneValueKeepsRowOrder) {
  // The identifier index would give these rows in the order "ABC".
  AddDevice(1, 9, "C", "V");
  AddDevice(2, 1, "D", "V");
  AddDevice(1, 5, "A", "V");
  AddDevice(1, 2, "B", "V");
  TTable table("Dispositivi", "TestDb");
  // Only the plant sets the order, so rows of one plant tie, and ties must come out as they were
  // added: "C", "A", "B".
  table.SetIndexFieldNames("ImpCodice");
  table.Open();
  table.SetRange({1}, {1});
  std::string rows;
  for (table.First(); !table.Eof(); table.Next()) rows += table.FieldByName("DspNeuronId").AsString();
  EXPECT_EQ(rows, "CAB");
}

// The rows handed over by TakeRows are the rows a walk of the dataset reads,
// in its order and under its filter and range, and stay as they were taken.
TEST_F(NavigationTest, TakenRowsAreTheRowsInViewAndStayAsTaken) {
  AddDevice(2, 9, "A", "V");
  AddDevice(1, 5, "B", "#");
  AddDevice(1, 2, "C", "V");
  AddDevice(1, 7, "", "X");
  AddDevice(3, 1, "D", "V");
  TTable table("Dispositivi", "TestDb");
  table.SetIndexFieldNames("ImpCodice;DspCodice");
  table.Open();
  // The range drops "D" and the filter drops "B". In index order that leaves C (1,2), the row
  // without an identifier (1,7) and A (2,9).
  table.SetRange({1}, {2});
  table.SetFilter("DspStato<>'#'");
  table.SetFiltered(true);
  // Stands on the last row in view, so the count of 3 below also shows that the taking starts from
  // the first row and not from the current one.
  ASSERT_TRUE(table.Locate("DspNeuronId", {"A"}));
  table.Edit();
  table.FieldByName("DspDescrizione").SetAsString("edited");  // posted by the taking
  TRowSet rows;
  table.TakeRows(rows);
  ASSERT_EQ(rows.RowCount(), 3);
  // Column names are found without regard to case; an unknown one gives -1 instead of throwing.
  const int id = rows.ColumnIndex("dspneuronid");
  const int number = rows.ColumnIndex("DspCodice");
  ASSERT_GE(id, 0);
  EXPECT_EQ(rows.ColumnIndex("Nothing"), -1);
  EXPECT_EQ(rows.Columns().size(), static_cast<size_t>(table.FieldCount()));
  std::string taken;
  for (int row = 0; row < rows.RowCount(); ++row)
    taken += rows.Text(row, id) + "/" + rows.Text(row, number) + " ";
  EXPECT_EQ(taken, "C/2 /7 A/9 ");
  EXPECT_TRUE(rows.Value(1, id).IsNull());
  EXPECT_EQ(rows.Text(2, rows.ColumnIndex("DspDescrizione")), "edited");
  EXPECT_THROW(rows.Value(3, id), std::out_of_range);
  // DspCdcFratello is the last column of the table, so one more is the first index out of range.
  EXPECT_THROW(rows.Value(0, rows.ColumnIndex("DspCdcFratello") + 1), std::out_of_range);

  // The dataset reads its rows again; the rows taken keep what they held.
  db.ExecuteDirect("UPDATE Dispositivi SET DspNeuronId = 'Z' WHERE DspNeuronId = 'C'");
  std::string walked;
  for (table.First(); !table.Eof(); table.Next()) walked += table.FieldByName("DspNeuronId").AsString();
  // There are still three rows in the walk; the one without an identifier adds nothing to the
  // string.
  EXPECT_EQ(walked, "ZA");
  EXPECT_EQ(rows.Text(0, id), "C");
}

using EditingTest = DataTest;

TEST_F(EditingTest, RequiredFieldRefusesThePostAndKeepsTheRowBeingInserted) {
  TTable table("Dispositivi", "TestDb");
  table.Open();
  table.Append();
  table.FieldByName("ImpCodice").SetAsInteger(1);
  try {
    table.Post();
    FAIL() << "a row without its required state was posted";
  } catch (const EDatabaseError& e) {
    EXPECT_THAT(e.what(), HasSubstr("DspStato"));
    EXPECT_THAT(e.what(), HasSubstr("Dispositivi"));
  }
  // The refused row stays open with its plant number set, so filling in the state and posting
  // again is enough.
  EXPECT_EQ(table.State(), dsInsert);
  table.FieldByName("DspStato").SetAsString("V");
  table.Post();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 1);
}

TEST_F(EditingTest, BeforePostHookAndValidatorRefuseWithoutWriting) {
  AddDevice(1, 1, "A", "X");
  TTable table("Dispositivi", "TestDb");
  // Runs inside Post, before anything is written; throwing from it stops the post and leaves the
  // dataset in its editing state.
  table.BeforePost = [](TDataSet& ds) {
    if (ds.FieldByName("DspDescrizione").AsString() == "FORBIDDEN")
      throw EDatabaseError("refused by the hook");
  };
  // Runs at the assignment, so earlier than the hook. It reads the new value through the field,
  // and when it throws the field gets its old value back.
  table.SetValidator("DspStato", [](TField& field) {
    if (field.AsString() == "Q") throw EDatabaseError("state not allowed");
  });
  table.Open();
  table.Edit();
  EXPECT_THROW(table.FieldByName("DspStato").SetAsString("Q"), EDatabaseError);
  EXPECT_EQ(table.FieldByName("DspStato").AsString(), "X");
  table.FieldByName("DspDescrizione").SetAsString("FORBIDDEN");
  EXPECT_THROW(table.Post(), EDatabaseError);
  EXPECT_EQ(table.State(), dsEdit);
  table.Cancel();
  EXPECT_EQ(table.FieldByName("DspDescrizione").AsString(), "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE DspDescrizione IS NOT NULL"), 0);
}

TEST_F(EditingTest, MovingPostsAChangedRowAndCancelsAnUntouchedOne) {
  AddDevice(1, 1, "A", "V");
  TTable table("Dispositivi", "TestDb");
  table.Open();
  table.Append();  // nothing assigned: dropped by the move
  table.First();
  EXPECT_EQ(table.RecordCount(), 1);
  table.Edit();
  table.FieldByName("DspStato").SetAsString("M");
  // With a single row Next has nowhere to go, yet it still posts the change.
  table.Next();  // posts
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE DspStato = 'M'"), 1);
  table.Edit();
  table.FieldByName("DspStato").SetAsString("X");
  table.Close();  // drops the change
  // The "M" posted before must still be there: had Close posted like a move, the row would hold
  // "X" and the count would be 0.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE DspStato = 'M'"), 1);
}

TEST_F(EditingTest, EditStartsFromTheStoredRowSoOtherChangesAreKept) {
  AddDevice(1, 1, "A", "V");
  TTable first("Dispositivi", "TestDb");
  TTable second("Dispositivi", "TestDb");
  first.Open();
  second.Open();
  ASSERT_EQ(second.FieldByName("DspStato").AsString(), "V");  // read before the other change
  first.Edit();
  first.FieldByName("DspStato").SetAsString("X");
  first.Post();
  // Edit takes the row from the store again. Built on the "V" read earlier, this row would show
  // the old state and could write it back over the "X".
  second.Edit();
  second.FieldByName("DspDescrizione").SetAsString("HALL");
  second.Post();
  EXPECT_EQ(second.FieldByName("DspStato").AsString(), "X");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi WHERE DspStato = 'X' AND DspDescrizione = 'HALL'"), 1);
}

TEST_F(EditingTest, RestrictedFieldsLeaveTheOtherColumnsToTheirDefaults) {
  TTable table("Impianti", "TestDb");
  table.SetFieldNames({"ImpPassword", "ImpCodice", "ImpStato"});
  table.Open();
  EXPECT_EQ(table.FieldCount(), 3);
  // A column left out counts as unknown: FindField answers with a null pointer, FieldByName
  // throws.
  EXPECT_EQ(table.FindField("ImpNode"), nullptr);
  EXPECT_THROW(table.FieldByName("ImpNode"), EDatabaseError);
  table.Append();
  table.FieldByName("ImpCodice").SetAsInteger(7);
  table.Post();
  // The insert has to leave ImpNode out for the store to fill in 127; writing null instead would
  // break the column's NOT NULL.
  EXPECT_EQ(Count("SELECT ImpNode FROM Impianti WHERE ImpCodice = 7"), 127);
}

TEST_F(EditingTest, QueriesAreReadOnly) {
  AddDevice(1, 1, "A", "V");
  TQuery query("SELECT * FROM Dispositivi", "TestDb");
  query.Open();
  // Even a plain select of one whole table can't be edited; rows are changed through a TTable or
  // ExecSQL.
  EXPECT_THROW(query.Edit(), EDatabaseError);
  EXPECT_THROW(query.Append(), EDatabaseError);
  EXPECT_THROW(query.Delete(), EDatabaseError);
}

using QueryTest = DataTest;

TEST_F(QueryTest, ParametersAreBoundNeverPasted) {
  AddDevice(1, 1, "A", "V");
  AddDevice(1, 2, "O'B\"--", "V");
  AddDevice(2, 3, "A", "V");
  TQuery query("SELECT DspCodice FROM Dispositivi WHERE ImpCodice = :Plant AND DspNeuronId = :Id", "TestDb");
  // The names are known as soon as the text is given, so values can be set before Open.
  ASSERT_EQ(query.Params().Count(), 2);
  query.ParamByName("plant").SetAsInteger(1);  // names without regard to case
  // A leading colon is accepted in the name. The value holds both kinds of quote and a comment
  // mark, which would upset the statement if pasted into it.
  query.ParamByName(":ID").SetAsString("O'B\"--");
  query.Open();
  ASSERT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.FieldByName("DspCodice").AsInteger(), 2);
  query.Close();

  // Pasted, this would add OR '1'='1' and match all rows; bound, it is merely an identifier that
  // no row has.
  query.ParamByName("Id").SetAsString("A' OR '1'='1");
  query.Open();
  EXPECT_EQ(query.RecordCount(), 0);
  query.Close();

  // Values of parameters that keep their name survive a new text.
  query.SetSQL("SELECT COUNT(*) AS N FROM Dispositivi WHERE ImpCodice = :plant AND DspNeuronId <> ':Id'");
  // The quoted ':Id' is plain text, so only :plant is left, still holding its 1. Both rows of
  // plant 1 differ from that text, which makes N 2.
  ASSERT_EQ(query.Params().Count(), 1);
  query.Open();
  EXPECT_EQ(query.FieldByName("N").AsInteger(), 2);
  query.Close();

  TQuery unbound("SELECT * FROM Dispositivi WHERE ImpCodice = :Plant", "TestDb");
  // A parameter that was given no value is an error, not a null that would quietly match nothing,
  // and the query stays closed.
  EXPECT_THROW(unbound.Open(), EDatabaseError);
  EXPECT_FALSE(unbound.Active());
  EXPECT_THROW(unbound.ParamByName("Other"), EDatabaseError);
}

TEST_F(QueryTest, ExecSqlChangesRowsAndRefusesASecondStatement) {
  AddDevice(1, 1, "A", "V");
  AddDevice(1, 2, "B", "C");
  TQuery query("DELETE FROM Dispositivi WHERE ImpCodice = :Plant AND DspStato = :State", "TestDb");
  query.ParamByName("Plant").SetAsInteger(1);
  query.ParamByName("State").SetAsString("C");
  query.ExecSQL();
  EXPECT_EQ(query.RowsAffected(), 1);
  TQuery twice("DELETE FROM Dispositivi; DROP TABLE Impianti", "TestDb");
  // Refused as a whole: the first DELETE must not run either, as the row left in Dispositivi
  // shows.
  EXPECT_THROW(twice.ExecSQL(), EDatabaseError);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Dispositivi"), 1);
  EXPECT_TRUE(db.TableExists("Impianti"));
}

TEST_F(QueryTest, ExpressionColumnOnNoRowsIsNullAndReadsZero) {
  TQuery query("Select Max(ImpCodice) + 1 as CodiceLibero From Impianti", "TestDb");
  query.Open();
  // Max over no rows still gives one row, holding null, and null + 1 stays null; read as a number
  // it is 0.
  EXPECT_TRUE(query.FieldByName("CodiceLibero").IsNull());
  EXPECT_EQ(query.FieldByName("CodiceLibero").AsInteger(), 0);
  query.Close();
  TTable table("Impianti", "TestDb");
  table.Open();
  table.Append();
  table.FieldByName("ImpCodice").SetAsInteger(8);
  table.Post();
  // Opening again runs the statement anew, so it sees plant 8 and gives 8 + 1 = 9.
  query.Open();
  EXPECT_EQ(query.FieldByName("CodiceLibero").AsInteger(), 9);
  EXPECT_EQ(query.FieldByName("codicelibero").Kind(), TFieldKind::Integer);
}

TEST(ParamScan, SkipsQuotesCommentsAndRepeats) {
  // Colons within quotes, brackets and comments start no name. Of :A, :b and :a two names remain:
  // the last differs from the first only in case, and the first spelling is kept, in order of
  // appearance.
  EXPECT_EQ(
      ScanParamNames("SELECT ':x', \":y\", [:z] FROM t -- :c\n WHERE a = :A AND b = :b /* :d */ OR a = :a"),
      (std::vector<std::string>{"A", "b"}));
  // A double colon is skipped whole; taking its second half as a start would invent a parameter
  // named "text".
  EXPECT_EQ(ScanParamNames("SELECT CAST(x AS TEXT)::text"), std::vector<std::string>{});
}
