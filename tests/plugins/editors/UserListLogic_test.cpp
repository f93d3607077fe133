// The user-list editor's logic on a temporary plant database: which users
// are listed and offered, and what Add and Remove do to the links.
#include "plugins/frame/UserListLogic.h"

#include "tests/plugins/editors/EditorFixture.h"

namespace editors_test {
namespace {

// Each test starts from the same five users and adds its own links, then checks what the logic
// lists and which link rows it leaves. Link and Links go straight to the table, so the results do
// not rest on the logic's own reading.
class UserListLogicTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Users: Anna and Bruno live, Carla's device removed, Dario without a device row.
    AddUser("000000000A01", "Anna", "11", "P11", "X");
    AddUser("000000000A02", "Bruno", "12", "P12", "I");
    AddUser("000000000A03", "Carla", "13", "P13", "C");
    AddUser("000000000A04", "Dario", "14", "P14", "");
    AddUser("000000000A05", "Elsa", "15", "P15", "X");
  }

  // The address is 100 plus the code, so code "11" gives "111" and the two columns cannot be
  // confused. An empty device state means that no device row is written, as for Dario.
  void AddUser(const std::string& id, const std::string& name, const std::string& code,
               const std::string& porterCode, const std::string& deviceState) {
    harness.Execute(
        "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, UtnCodPersonalizzato, "
        "UtnCodPersonalizzatoDronik) VALUES (1, :i, :a, :n, :c, :d)",
        {id, std::to_string(100 + std::stoi(code)), name, code, porterCode});
    if (!deviceState.empty()) AddDevice(id, "USER", deviceState);
  }

  void Link(const std::string& user, const std::string& state, int plant = 1) {
    harness.Execute(
        "INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato) "
        "VALUES (:p, :d, :u, :s)",
        {std::to_string(plant), kPanel, user, state});
  }

  // Reads the panel's links of every plant, as there is no plant condition. COALESCE is not needed
  // because the tests set both columns.
  std::vector<std::string> Links() {
    return Rows(
        "SELECT DspNeuronIdList || ':' || DspStato FROM ListaDispositivi WHERE DspNeuronId = :d "
        "ORDER BY DspNeuronIdList, DspStato",
        {kPanel});
  }

  static std::vector<std::string> Names(const std::vector<TUserListEntry>& entries) {
    std::vector<std::string> names;
    // A user offered for adding has no link state and appears as the bare name; a linked one
    // appears as "Bruno:I".
    for (const auto& entry : entries)
      names.push_back(entry.Name + (entry.State.empty() ? "" : ":" + entry.State));
    return names;
  }
};

TEST_F(UserListLogicTest, ListsLiveLinksAndOffersOnlyLiveUnlinkedUsers) {
  Link("000000000A05", "X");
  Link("000000000A02", "I");
  Link("000000000A01", "C");     // removed: not listed, offered again
  Link("000000000A01", "X", 2);  // the same panel id in another plant
  TUserListLogic logic(harness.Main(), 1, kPanel, false);
  // Elsa's link was inserted before Bruno's, so the expected order shows that the list does not
  // follow insertion.
  EXPECT_EQ(Names(logic.LinkedUsers()), (std::vector<std::string>{"Bruno:I", "Elsa:X"}));
  // Carla's device is removed and Dario has none: never offered.
  EXPECT_EQ(Names(logic.AddableUsers()), (std::vector<std::string>{"Anna"}));
  EXPECT_FALSE(logic.Modified());
}

TEST_F(UserListLogicTest, AddRevivesARemovedLinkAndAppendsNewOnes) {
  Link("000000000A01", "C");
  TUserListLogic logic(harness.Main(), 1, kPanel, false);
  logic.AddUsers(logic.AddableUsers());  // Anna, Bruno, Elsa
  EXPECT_TRUE(logic.Modified());
  // Anna's old row goes from C back to X and no second row is added for her. Bruno and Elsa had no
  // link and get new rows in state I.
  EXPECT_EQ(Links(), (std::vector<std::string>{"000000000A01:X", "000000000A02:I", "000000000A05:I"}));
  EXPECT_TRUE(logic.AddableUsers().empty());
}

TEST_F(UserListLogicTest, RemoveDeletesNewLinksAndMarksOthersRemoved) {
  Link("000000000A02", "I");
  Link("000000000A05", "X");
  TUserListLogic logic(harness.Main(), 1, kPanel, false);
  // The entries are kept in a variable because the same ones are removed a second time below, when
  // the list itself is already empty.
  const auto linked = logic.LinkedUsers();
  logic.RemoveLinks(linked);
  EXPECT_TRUE(logic.Modified());
  EXPECT_EQ(Links(), (std::vector<std::string>{"000000000A05:C"}));
  EXPECT_TRUE(logic.LinkedUsers().empty());
  // Removing links that are already gone changes nothing but still counts.
  logic.ResetModified();
  logic.RemoveLinks(linked);
  // The flag follows the request and not the number of rows changed; an empty choice, as below,
  // leaves it clear.
  EXPECT_TRUE(logic.Modified());
  EXPECT_EQ(Links(), (std::vector<std::string>{"000000000A05:C"}));
  // Nothing chosen: nothing changes.
  logic.ResetModified();
  logic.RemoveLinks({});
  logic.AddUsers({});
  EXPECT_FALSE(logic.Modified());
}

TEST_F(UserListLogicTest, CodeColumnFollowsThePorterFlag) {
  Link("000000000A01", "X");
  // The flag switches the database field and the caption together, so the heading matches the
  // codes under it: Anna shows "P11" for the porter and "11" otherwise.
  const struct {
    bool porter;
    const char* field;
    const char* caption;
    const char* code;
  } cases[] = {{true, "UtnCodPersonalizzatoDronik", "Porter user call code", "P11"},
               {false, "UtnCodPersonalizzato", "User call code", "11"}};
  for (const auto& c : cases) {
    TUserListLogic logic(harness.Main(), 1, kPanel, c.porter);
    EXPECT_STREQ(logic.CodeField(), c.field);
    EXPECT_EQ(logic.CodeCaption(), c.caption);
    const auto linked = logic.LinkedUsers();
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].CallCode, c.code);
    EXPECT_EQ(linked[0].Address, "111");
    EXPECT_EQ(linked[0].PhysicalId, "000000000A01");
  }
}

TEST_F(UserListLogicTest, IdentifiersAreDataNotSql) {
  Link("000000000A01", "X");
  // Holds both double and single quotes, so it would break out of either kind of quoting if it
  // were pasted into the SQL text.
  const std::string hostile = "x\" OR 1=1 OR \"' OR '1'='1";
  TUserListLogic logic(harness.Main(), 1, hostile, false);
  EXPECT_TRUE(logic.LinkedUsers().empty());
  // The entry's fourth field is the user's physical id. The add must store one row under the odd
  // panel id exactly as given and leave the real panel's link alone.
  logic.AddUsers({{"", "", "", "000000000A02", ""}});
  EXPECT_EQ(harness.Scalar("SELECT COUNT(*) FROM ListaDispositivi WHERE DspNeuronId = :d", {hostile}), "1");
  EXPECT_EQ(Links(), (std::vector<std::string>{"000000000A01:X"}));
}

}  // namespace
}  // namespace editors_test
