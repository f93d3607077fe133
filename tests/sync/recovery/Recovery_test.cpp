// The plant structure recovery, headless: the Zq records of a block
// controller, and the rebuild of the tree from constructed device rows, on a
// temporary database made from the delivered one.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "corvida/bus/BusWait.h"
#include "corvida/sync/form/ConnectionForm.h"
#include "corvida/sync/recovery/PlantRebuild.h"
#include "corvida/sync/recovery/PlantRecovery.h"
#include "corvida/sync/recovery/RecoveryTables.h"
#include "corvida/sync/recovery/ZqRecords.h"
#include "platform/CommandLine.h"
#include "platform/DebugOutput.h"
#include "platform/GuiThread.h"
#include "platform/data/DataSet.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "tests/support/StubMainInterface.h"
#include "tests/support/host/HostHarness.h"

namespace {

using namespace recovery;

// The host's plant, kind and virtual ids; the data tables of the delivered
// device types.
class RecoveryMain : public TStubMain {
 public:
  explicit RecoveryMain(THostHarness& harness) : host_(harness.Host()) {}
  int GetPlantCode() override { return host_.GetPlantCode(); }
  std::string GetPlantKind() override { return Kind; }
  std::string GetDatabaseName() override { return host_.GetDatabaseName(); }
  std::string NewVirtualId(int unused) override { return host_.NewVirtualId(unused); }
  std::string GetDataTableName(const std::string& classId) override {
    static const std::map<std::string, std::string> kSharedTables = {
        {"Tervin", "Oldra.db"},  {"Tervix", "Oldra.db"},  {"Kemra.O", "Kemra.db"}, {"Kemra.U", "Kemra.db"},
        {"Tolma.S", "Tolma.db"}, {"Tolma.M", "Tolma.db"}, {"USER", "Utenti.db"},   {"PLANT", "Impianti.db"}};
    static const std::set<std::string> kWithout = {"BLOCKZq", "PLATEZq", "PLATEVyr", "USERS",
                                                   "MAIN",    "ACCESS",  "PORTER"};
    if (kWithout.count(classId)) return {};
    auto shared = kSharedTables.find(classId);
    return shared != kSharedTables.end() ? shared->second : classId + ".db";
  }
  std::string GetPlantName() override { return "Test plant"; }
  std::string GetData(TTreeNode* node, const std::string& name) override {
    return name == "$$IsPhysical" && node != nullptr ? "TRUE" : "";
  }
  // The Zq records each block controller hands over.
  bool ReadMemoryBackup(const std::string& id, std::string& reply) override {
    next_[id] = 0;
    const std::size_t read = TableReads[id]++;
    auto reads = ZqReads.find(id);
    if (reads != ZqReads.end() && !reads->second.empty())
      ZqRecords[id] = reads->second[std::min(read, reads->second.size() - 1)];
    return Next(id, reply);
  }
  bool ReadMemoryDataAck(const std::string& id, std::string& reply) override { return Next(id, reply); }
  std::string Kind = "Vyr";
  std::map<std::string, std::vector<std::string>> ZqRecords;
  // What each block controller hands over at each read of its table in
  // turn, the last at every read after it (ZqRecords when none), and how
  // often each table was read.
  std::map<std::string, std::vector<std::vector<std::string>>> ZqReads;
  std::map<std::string, std::size_t> TableReads;

 private:
  bool Next(const std::string& id, std::string& reply) {
    auto& records = ZqRecords[id];
    if (next_[id] >= records.size()) return false;
    reply = records[next_[id]++];
    return true;
  }
  std::map<std::string, std::size_t> next_;
  TMainInterfaceImpl& host_;
};

class RecordingUi : public TRecoveryUi {
 public:
  void AppendStatusText(const std::string& text) override { Status += text; }
  void Terminate() override { Terminated = true; }
  void ShowWait(const std::string& text) override {
    Waits.push_back(text);
    Waiting = true;
  }
  void CloseWait() override { Waiting = false; }
  bool Terminated = false;
  std::vector<std::string> Waits;
  bool Waiting = false;
  void SetStatusText(const std::string& text) override {
    Status = text;
    Statuses.push_back(text);
    if (OnStatus) OnStatus(text);
  }
  std::function<void(const std::string&)> OnStatus;
  std::vector<std::string> Statuses;
  bool KeepGoing() override { return --StepsLeft != 0; }
  int AskUserCount(int count) override {
    Asked.push_back(count);
    return UserCountAnswer ? UserCountAnswer : count;
  }
  bool WaitAborted() override { return Aborted; }
  bool Aborted = false;  // the wait window's Abort
  std::string Status;
  int StepsLeft = -1;
  int UserCountAnswer = 0;
  std::vector<int> Asked;
};

// The cores' set-up: a core in `Readable` gives its gateway's data row.
class FakeCoreSetup : public TCoreSetupReader {
 public:
  explicit FakeCoreSetup(THostHarness& harness) : harness_(harness) {}
  void ImportCoreSetup(const std::string& norvikId, const std::string& mac) override {
    if (!Readable.count(mac)) return;
    harness_.Execute(
        "INSERT INTO Norvik (ImpCodice, DspNeuronId, CfgInternalMacAddress, CfgExternalIP) VALUES (1, :id, "
        ":mac, '10.0.0.1')",
        {norvikId, mac});
  }
  std::set<std::string> Readable;

 private:
  THostHarness& harness_;
};

class RecoveryTest : public ::testing::Test {
 protected:
  THostHarness harness;
  RecoveryMain main{harness};
  RecordingUi ui;
  std::vector<std::string> trace;

  void SetUp() override {
    ASSERT_TRUE(harness.Ready());
    SetDebugOutputEnabled(true);
    SetDebugOutputSink([this](const std::string& line) { trace.push_back(line); });
  }
  void TearDown() override {
    SetDebugOutputSink({});
    SetDebugOutputEnabled(false);
  }

  // A device row as the scan stores it, and its data-table row.
  void Device(const std::string& id, const std::string& classId,
              const std::map<std::string, int>& fields = {}, int plant = 1) {
    harness.Execute(
        "INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspProgramId, DspDescrizione, DspStato) "
        "VALUES (:p, :id, :c, :c2, '#')",
        {std::to_string(plant), id, classId, classId});
    DataRow(classId, id, fields, plant);
  }
  void DataRow(const std::string& classId, const std::string& id, const std::map<std::string, int>& fields,
               int plant = 1) {
    const std::string table = main.GetDataTableName(classId);
    if (table.empty()) return;
    std::string names = "ImpCodice, DspNeuronId", values = ":p, :id";
    std::vector<std::string> params = {std::to_string(plant), id};
    for (const auto& [name, value] : fields) {
      names += ", " + name;
      values += ", :" + name;
      params.push_back(std::to_string(value));
    }
    harness.Execute(
        "INSERT INTO " + table.substr(0, table.size() - 3) + " (" + names + ") VALUES (" + values + ")",
        params);
  }
  std::string Field(const std::string& table, const std::string& id, const std::string& field) {
    return harness.Scalar("SELECT " + field + " FROM " + table + " WHERE ImpCodice = 1 AND DspNeuronId = :id",
                          {id});
  }

  // The plant tree from the stored links: class, ":" and id for a device,
  // children in braces; a node met twice is marked "!twice".
  std::string Tree() {
    TQuery q(
        "SELECT DspCodice, DspProgramId, DspNeuronId, DspCdcFiglio, DspCdcFratello FROM Dispositivi "
        "WHERE ImpCodice = 1 AND DspCodice IS NOT NULL",
        kPlantDatabaseName);
    q.Open();
    struct N {
      std::string cls, id;
      int child, sibling;
    };
    std::map<int, N> nodes;
    for (q.First(); !q.Eof(); q.Next()) {
      nodes[q.FieldByName("DspCodice").AsInteger()] = {
          q.FieldByName("DspProgramId").AsString(), q.FieldByName("DspNeuronId").AsString(),
          q.FieldByName("DspCdcFiglio").AsInteger(), q.FieldByName("DspCdcFratello").AsInteger()};
    }
    std::set<int> seen;
    std::function<std::string(int)> render = [&](int code) -> std::string {
      if (!seen.insert(code).second) return "!twice";
      const N& n = nodes.at(code);
      std::string text = n.cls + (n.id.find('$') == std::string::npos ? ":" + n.id : "");
      if (n.child == 0) return text;
      text += "{";
      for (int c = n.child; c != 0; c = nodes.at(c).sibling)
        text += render(c) + (nodes.at(c).sibling ? "," : "");
      return text + "}";
    };
    return render(1);
  }
  std::string Rows() { return Table("Dispositivi"); }
  // Every row of table `name`, field by field.
  std::string Table(const std::string& name) {
    TQuery q("SELECT * FROM " + name + " ORDER BY rowid", kPlantDatabaseName);
    q.Open();
    std::string text;
    for (q.First(); !q.Eof(); q.Next()) {
      for (int i = 0; i < q.FieldCount(); ++i) text += q.Fields(i).AsString() + "|";
      text += "\n";
    }
    return text;
  }
  bool Rebuild(std::vector<TCore>* cores = nullptr, const std::map<std::string, int>* coreDevices = nullptr) {
    TRebuildInput input;
    input.PlantName = "Test plant";
    input.Cores = cores;
    input.CoreDevices = coreDevices;
    return RebuildStructure(main, ui, input);
  }
};

// ---- Zq records ---------------------------------------------------------------

std::string Record(std::vector<int> bytes) {
  std::string hex;
  bytes.resize(30, 0);
  for (int b : bytes) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", b);
    hex += digits;
  }
  return hex;
}

TEST_F(RecoveryTest, ZqRecordsFillTheRowsOfTheirKind) {
  const std::vector<int> sample = {0x40, 0xA1, 0xB2, 0xC3, 1, 2, 2, 3, 3, 4, 5, 6, 7};
  struct Case {
    int kind;
    const char *classId, *table;
    std::vector<std::pair<const char*, int>> fields;
  } cases[] = {
      {0x40,
       "Brovina",
       "Brovina",
       {{"CfgAddr1", 258},
        {"CfgAddr2", 515},
        {"CfgAddr3", 772},
        {"CfgIntercommIndex", 5},
        {"CfgCallProgress", 1543}}},
      {0x60,
       "Brovel",
       "Brovel",
       {{"CfgAddr1", 258}, {"CfgAddr2", 515}, {"CfgAddr3", 772}, {"CfgCallProgress", 1286}}},
      {0x43, "Tervin", "Oldra", {{"CfgAddr1", 258}, {"CfgIntercommIndex", 5}}},
      {0x90, "Haskel", "Haskel", {{"CfgPabxAddrA", 258}, {"CfgPabxAddrB", 515}, {"CfgCallProgress", 1286}}},
      {0x80, "Marlo", "Marlo", {{"CfgAddr", 258}}},
  };
  for (const Case& c : cases) {
    std::vector<int> bytes = sample;
    bytes[0] = c.kind;
    ASSERT_TRUE(AddZqDevice(main, Record(bytes))) << c.classId;
    char id[9];
    std::snprintf(id, sizeof id, "%02XA1B2C3", c.kind);
    EXPECT_EQ(Field("Dispositivi", id, "DspProgramId || DspDescrizione || DspStato"),
              std::string(c.classId) + c.classId + "#");
    for (const auto& [field, value] : c.fields)
      EXPECT_EQ(Field(c.table, id, field), std::to_string(value)) << field;
  }
  // A second record of one identifier updates its two rows.
  std::vector<int> again = sample;
  again[4] = 0;
  ASSERT_TRUE(AddZqDevice(main, Record(again)));
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Dispositivi WHERE DspNeuronId = '40A1B2C3'"), "1");
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Brovina WHERE DspNeuronId = '40A1B2C3'"), "1");
  EXPECT_EQ(Field("Brovina", "40A1B2C3", "CfgAddr1"), "2");
  // A kind outside the table stores nothing and names the kind.
  EXPECT_FALSE(AddZqDevice(main, Record({0x50, 1, 2, 3})));
  EXPECT_EQ(trace.back(), "Errore: AddZqDevice: importazione da GarvoR30: id dispositivo sconosciuto: 50");
}

// Every Zq kind the delivered type table gives a family is stored as its
// type, in the data table the type table names.
TEST(RecoveryZqKinds, EveryZqFamilyTypeOfTheDeliveredTableIsStoredAsItsType) {
  THostHarnessOptions options;
  options.Types.clear();
  options.KeepDeliveredTypes = true;
  THostHarness harness(options);
  ASSERT_TRUE(harness.Ready());
  TQuery types(
      "SELECT DspProgramId, TipDspDataTable, TipDspModello FROM TipiDispositivo WHERE TipDspTipoId = 'A' "
      "AND TipDspFamiglia <> ''",
      kPlantDatabaseName);
  types.Open();
  int count = 0;
  for (; !types.Eof(); types.Next(), ++count) {
    const std::string type = types.FieldByName("DspProgramId").AsString();
    std::string table = types.FieldByName("TipDspDataTable").AsString();
    table = table.substr(0, table.find('.'));
    const int kind = std::stoi(types.FieldByName("TipDspModello").AsString(), nullptr, 16);
    SCOPED_TRACE(type);
    EXPECT_EQ(ZqKindClass(kind), type);
    const std::string record = Record({kind, 0x12, 0x34, 0x56, 0x01, 0x02, 0x03});
    ASSERT_EQ(StoreZqRecord(harness.Main(), record), TZqStore::Stored);
    const std::string id = record.substr(0, 8);
    EXPECT_EQ(harness.Scalar("SELECT DspProgramId FROM Dispositivi WHERE DspNeuronId = :id", {id}), type);
    EXPECT_EQ(harness.Scalar("SELECT count(*) FROM " + table + " WHERE DspNeuronId = :id", {id}), "1");
  }
  EXPECT_EQ(count, 30);
  // A kind no type has is not stored.
  EXPECT_EQ(StoreZqRecord(harness.Main(), Record({0x5F, 0, 0, 1})), TZqStore::UnknownKind);
}

TEST_F(RecoveryTest, SimbraRecordFlagsAndBlockOffset) {
  for (auto [flags, expected] : {std::pair{0x1F, "TTTTT"}, std::pair{0x05, "TFTFF"}}) {
    ASSERT_TRUE(AddZqDevice(main, Record({0xC0, 0, 0, flags, 0, 8, 0, 9, 0x00, 0x64, 5, 3, 4, flags})));
    char id[9];
    std::snprintf(id, sizeof id, "C00000%02X", flags);
    std::string bits;
    for (const char* f :
         {"CfgPlateType", "CfgButtonMode", "CfgPEMode", "CfgPorterButtonEn", "CfgPEConfigMode"})
      bits += Field("Simbra", id, f).substr(0, 1);
    EXPECT_EQ(bits, expected);
    EXPECT_EQ(Field("Simbra", id,
                    "CfgAddr || ',' || CfgLastSimbraAddr || ',' || CfgBlockUserFirst || ',' || "
                    "CfgBlockUserCount || ',' || CfgBlockCallOffset || ',' || CfgUsedButtons"),
              "8,9,100,5,103,4");
  }
}

TEST_F(RecoveryTest, KemraRecordsGatherIntoOneRowUntilAnEmptyOne) {
  const std::string id = "A0000001";
  auto add = [&](int address, int intercom) {
    return AddZqDevice(main, Record({0xA0, 0, 0, 1, address >> 8, address & 0xFF, intercom}));
  };
  ASSERT_TRUE(add(291, 0));
  ASSERT_TRUE(add(0, 5));
  EXPECT_EQ(Field("Dispositivi", id, "DspStato"), "?");
  ASSERT_TRUE(add(0, 0));
  EXPECT_EQ(Field("Dispositivi", id, "DspStato"), "#");
  ASSERT_TRUE(add(1110, 0));
  // Each record is its button: the second one's intercom index is button 2's.
  EXPECT_EQ(
      Field("Kemra", id,
            "CfgAddressKey01 || ',' || CfgAddressKey02 || ',' || CfgIntercomm01 || ',' || CfgIntercomm02"),
      "291,0,0,5");
  // Full slot lists: the address is dropped and named.
  harness.Execute("DELETE FROM Dispositivi");
  harness.Execute("DELETE FROM Kemra");
  for (int a = 1; a <= 65; ++a) ASSERT_TRUE(add(a, 0));
  EXPECT_EQ(Field("Kemra", id, "CfgAddressKey64"), "64");
  EXPECT_EQ(trace.back(), "Errore: Kemra [" + id + "]: manca lo spazio per associare l'indirizzo 65");
}

// Every key comes back on its own button: a download sends the push buttons
// that carry something (an AUX button's value and a key without user as
// all bits set), then every key from 11 on up to the last that holds a
// call, an empty one as "none"; the loader keeps each record's place.
TEST_F(RecoveryTest, KemraKeysComeBackOnTheirOwnButtons) {
  const std::string id = "A0000001";
  constexpr int kNone = 0xFFFF, kAux = 0xFF;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> records;  // address word, value byte, as the download sends them
    std::string keys;                          // keys 1 to 16: address/intercom index (buttons) or address
  };
  const Case cases[] = {
      {"key 1 and key 12",
       {{11004, kAux}, {kNone, kAux}, {11002, kAux}},
       "11004/0 0/0 0/0 0/0 0/0 0/0 0/0 0/0 0/0 0/0 0 11002 0 0 0 0"},
      {"two empty keys before a used one, two keys to one flat",
       {{11000, 3}, {kNone, 7}, {kNone, kAux}, {kNone, kAux}, {11003, kAux}, {11003, kAux}},
       "11000/3 0/7 0/0 0/0 0/0 0/0 0/0 0/0 0/0 0/0 0 0 11003 11003 0 0"},
      {"ten buttons, then key 16 alone",
       {{11000, kAux},
        {11001, 2},
        {11002, kAux},
        {11003, kAux},
        {11004, kAux},
        {11005, kAux},
        {11006, kAux},
        {11007, kAux},
        {11008, kAux},
        {11009, 9},
        {kNone, kAux},
        {kNone, kAux},
        {kNone, kAux},
        {kNone, kAux},
        {kNone, kAux},
        {11010, kAux}},
       "11000/0 11001/2 11002/0 11003/0 11004/0 11005/0 11006/0 11007/0 11008/0 11009/9 0 0 0 0 0 11010"},
      {"keys from 11 on alone",
       {{kNone, kAux}, {60000, kAux}},
       "0/0 0/0 0/0 0/0 0/0 0/0 0/0 0/0 0/0 0/0 0 60000 0 0 0 0"},
  };
  std::string keys;
  for (int key = 1; key <= 16; ++key) {
    char name[40];
    std::snprintf(name, sizeof name, "CfgAddressKey%02d", key);
    keys += std::string(key > 1 ? " || ' ' || " : "") + name;
    if (key <= 10) {
      std::snprintf(name, sizeof name, "CfgIntercomm%02d", key);
      keys += std::string(" || '/' || ") + name;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.Execute("DELETE FROM Dispositivi");
    harness.Execute("DELETE FROM Kemra");
    for (const auto& [address, value] : c.records)
      ASSERT_TRUE(AddZqDevice(main, Record({0xA0, 0, 0, 1, address >> 8, address & 0xFF, value})));
    ASSERT_TRUE(AddZqDevice(main, Record({0xA0, 0, 0, 1, 0, 0, 0})));
    EXPECT_EQ(Field("Dispositivi", id, "DspStato"), "#");
    EXPECT_EQ(Field("Kemra", id, keys), c.keys);
  }
}

// A record shorter than the bytes its kind reads is no device: nothing is
// stored for it, neither its fields as zeros nor an identifier made up of
// the bytes that came.
TEST_F(RecoveryTest, ARecordThatCameShortStoresNothing) {
  const std::vector<int> plate = {0xC0, 0, 0, 1, 0, 100, 0, 100, 0x00, 0x64, 5, 3, 4, 0x01};
  auto cut = [&](std::size_t bytes) {
    std::string hex = Record(plate).substr(0, 2 * bytes);
    return hex;
  };
  for (const std::size_t bytes : {13, 6, 3, 0}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(StoreZqRecord(main, cut(bytes)), TZqStore::Short);
    EXPECT_FALSE(AddZqDevice(main, cut(bytes)));
  }
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Dispositivi"), "0");
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Simbra"), "0");
  EXPECT_EQ(StoreZqRecord(main, cut(14)), TZqStore::Stored);
  EXPECT_EQ(Field("Simbra", "C0000001", "CfgBlockUserFirst"), "100");
  EXPECT_EQ(Field("Simbra", "C0000001", "CfgPlateType"), "True");
}

TEST(RecoveryCallCode, IndexTakesTheDigitsOfTheSpan) {
  struct {
    int prefix, address, first, last;
    const char* code;
  } cases[] = {{3, 7, 1, 50, "306"},
               {1, 4, 1, 10, "13"},
               {1, 4, 1, 11, "103"},
               {2, 5, 1, 1001, "24"},
               {2, 5, 1, 1000, "2004"}};
  for (const auto& c : cases) EXPECT_EQ(FormatUserCallCode(c.prefix, c.address, c.first, c.last), c.code);
}

// ---- Rebuild -------------------------------------------------------------------

const char kGarvo[] = "0A0000000001";

class RebuildTest : public RecoveryTest {
 protected:
  // A block controller with users 1-4, Vyr panels 200-210 and three Zq plate
  // slots from 100 (the middle one empty), and a device of every placing rule.
  void StorePlant() {
    Device(kGarvo, "Garvo",
           {{"CfgUserFirst", 1},
            {"CfgUserLast", 4},
            {"CfgBlockFirst", 200},
            {"CfgBlockLast", 210},
            {"CfgSimbraBase", 100},
            {"CfgSimbraMasterCount", 3}});
    Device("C0000001", "Simbra",
           {{"CfgAddr", 100}, {"CfgPlateType", 1}, {"CfgBlockUserFirst", 10}, {"CfgBlockUserCount", 2}});
    Device("C0000002", "Simbra", {{"CfgAddr", 101}, {"CfgPlateType", 0}});
    Device("C0000003", "Simbra", {{"CfgAddr", 108}, {"CfgPlateType", 1}});
    Device("0B0000000001", "Velmar", {{"CfgAddr", 205}});
    Device("0C0000000001", "Tobrin", {{"CfgAddr", 206}});
    Device("0B0000000002", "Velmar", {{"CfgAddr", 50}});
    Device("0D0000000001", "Farsel", {{"CfgAddr", 0}});
    Device("0E0000000001", "Dronik", {{"CfgAddr", 300}});
    Device("A0000001", "Kemra.O", {{"CfgAddressKey01", 3}, {"CfgAddressKey02", 3}});
    Device("A0000002", "Kemra.O", {{"CfgAddressKey01", 10}, {"CfgAddressKey05", 11}});
    Device("90000001", "Haskel", {{"CfgPabxAddrA", 1}});
    Device("40000001", "Brovina", {{"CfgAddr1", 2}});
    Device("00000001", "Brovo", {{"CfgAddr", 3}});
    Device("42000001", "Lustra", {{"CfgAddr1", 99}});
    Device("0F0000000001", "Tolma.S", {{"CfgLine1", 3}, {"CfgLine2", 5}, {"CfgPorter1", 300}});
    Device("0F0000000002", "Tolma.S", {{"CfgLine1", 3}, {"CfgLine2", 0}});
    // Another plant's copy of the relay module's id as a master plate: the
    // master-plate step must not take it for one of this plant.
    DataRow("Simbra", "0D0000000001", {{"CfgAddr", 500}, {"CfgPlateType", 1}}, 2);
  }
};

TEST_F(RebuildTest, EveryDeviceGoesWhereItsAddressesPutIt) {
  StorePlant();
  ASSERT_TRUE(Rebuild()) << ui.Status;
  EXPECT_EQ(ui.Status, "Rebuiding structure:  Done ");
  EXPECT_EQ(
      Tree(),
      "PLANT{Garvo:0A0000000001{"
      "BLOCKZq{PLATEZq{Simbra:C0000001,Simbra:C0000002},USERS{USER,USER},Kemra.U:A0000002},"
      "BLOCKZq{PLATEZq{Simbra}},"
      "BLOCKZq{PLATEZq{Simbra:C0000003}},"
      "PLATEVyr{Velmar:0B0000000001,Tobrin:0C0000000001},"
      // The PABX interface takes user 1's place; users 2 to 4 stay in the group.
      "USERS{Haskel:90000001{USER},USER{Brovina:40000001},USER{Kemra.O:A0000001{Brovo:00000001}},USER}},"
      "MAIN{ACCESS{Farsel:0D0000000001},PLATEVyr{Velmar:0B0000000002},PORTER{Dronik:0E0000000001{"
      "Tolma.S:0F0000000001}}},Tolma.S:0F0000000002}");
  // What fits nowhere keeps "#"; the placeholder plate has its Simbra row.
  EXPECT_EQ(Field("Dispositivi", "42000001", "DspStato || ifnull(DspCodice, '-')"), "#-");
  EXPECT_EQ(harness.Scalar("SELECT CfgAddr || CfgLastSimbraAddr FROM Simbra WHERE DspNeuronId LIKE '%$%'"),
            "104104");
  EXPECT_EQ(harness.Scalar("SELECT UtnCodPersonalizzato FROM Utenti WHERE UtnIndirizzoVyr = 3"), "12");
  EXPECT_EQ(
      harness.Scalar("SELECT group_concat(DspDescrizione) FROM Dispositivi WHERE DspProgramId = 'BLOCKZq'"),
      "Zq block 1,Zq block 2,Zq block 3");
  // Descriptions keep the field's 16 characters.
  EXPECT_EQ(harness.Scalar("SELECT DspDescrizione FROM Dispositivi WHERE DspNeuronId LIKE '%$%' AND "
                           "DspProgramId = 'Simbra'"),
            "Lenvo,Jasko,Mura");
  // The progress of the inner rows names both devices.
  for (const char* progress :
       {"2b. Garvo: Rebuiding structure: Analyzing device 0A0000000001 -> Simbra C0000001",
        "2c. Garvo: Rebuiding structure: Analyzing device 0A0000000001 -> Velmar 0B0000000001",
        "2c. Garvo: Rebuiding structure: Analyzing device 0A0000000001 -> Tobrin 0C0000000001",
        "2d. Simbra: Rebuiding structure: Analyzing device C0000001 -> Simbra C0000002"}) {
    EXPECT_NE(std::find(ui.Statuses.begin(), ui.Statuses.end(), progress), ui.Statuses.end()) << progress;
  }
}

TEST_F(RebuildTest, ATableThatCannotBeOpenedIsNamed) {
  TTable missing("NoSuchTable", kPlantDatabaseName);
  EXPECT_FALSE(OpenRecoveryTable(missing));
  ASSERT_EQ(harness.Prompter().Boxes().size(), 1u);
  EXPECT_EQ(harness.Prompter().Boxes().back().text, "Cannot open the tableNoSuchTable");
}

TEST_F(RebuildTest, AFailureLeavesEveryRowAsItWas) {
  StorePlant();
  // A master plate in the middle slot whose device row is gone: the users
  // of its block are made before its step fails.
  DataRow("Simbra", "C0000009",
          {{"CfgAddr", 104}, {"CfgPlateType", 1}, {"CfgBlockUserFirst", 20}, {"CfgBlockUserCount", 1}});
  const std::string before = Rows();
  EXPECT_FALSE(Rebuild());
  EXPECT_NE(ui.Status.find(" FAIL! "), std::string::npos);
  EXPECT_NE(ui.Status.find("C0000009"), std::string::npos) << ui.Status;
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Utenti"), "0");
  // The continue test turning false ends the run the same way.
  harness.Execute("DELETE FROM Simbra WHERE DspNeuronId = 'C0000009'");
  const std::string sound = Rows();
  ui.StepsLeft = 5;
  EXPECT_FALSE(Rebuild());
  EXPECT_EQ(Rows(), sound);
}

// A master plate that no slot of a controller takes stays among the
// collected devices; the rest of the plant is rebuilt around it.
TEST_F(RebuildTest, AMasterPlateNoSlotTakesStaysAmongTheCollectedDevices) {
  StorePlant();
  Device("C0000009", "Simbra", {{"CfgAddr", 102}, {"CfgPlateType", 1}, {"CfgBlockUserFirst", 20}});
  ASSERT_TRUE(Rebuild()) << ui.Status;
  EXPECT_EQ(Field("Dispositivi", "C0000009", "DspStato || ifnull(DspCodice, '-')"), "#-");
  EXPECT_EQ(Field("Dispositivi", "C0000001", "DspStato"), "X");
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Utenti WHERE UtnIndirizzoVyr = 20"), "0");
}

TEST_F(RebuildTest, AUserOfTwoBlocksIsLinkedOnce) {
  Device(kGarvo, "Garvo", {{"CfgSimbraBase", 100}, {"CfgSimbraMasterCount", 2}});
  Device("C0000001", "Simbra",
         {{"CfgAddr", 100}, {"CfgPlateType", 1}, {"CfgBlockUserFirst", 10}, {"CfgBlockUserCount", 2}});
  Device("C0000002", "Simbra",
         {{"CfgAddr", 104}, {"CfgPlateType", 1}, {"CfgBlockUserFirst", 11}, {"CfgBlockUserCount", 2}});
  ASSERT_TRUE(Rebuild()) << ui.Status;
  EXPECT_EQ(Tree(),
            "PLANT{Garvo:0A0000000001{BLOCKZq{PLATEZq{Simbra:C0000001},USERS{USER,USER}},"
            "BLOCKZq{PLATEZq{Simbra:C0000002},USERS{USER}}}}");
}

TEST_F(RebuildTest, ALongUserRangeTakesTheCountTheUserGives) {
  Device(kGarvo, "Garvo", {{"CfgUserFirst", 1}, {"CfgUserLast", 250}});
  ui.UserCountAnswer = 3;
  ASSERT_TRUE(Rebuild());
  EXPECT_EQ(ui.Asked, std::vector<int>{250});
  EXPECT_EQ(Tree(), "PLANT{Garvo:0A0000000001{USERS{USER,USER,USER}}}");
}

TEST_F(RebuildTest, VuskCoresGetNorvikNodes) {
  main.Kind = "Vusk";
  Device(kGarvo, "Garvo");
  Device("0D0000000001", "Farsel");
  Device("0F0000000002", "Tolma.S", {{"CfgLine1", 3}, {"CfgLine2", 0}});
  Device("0B0000000001", "Velmar", {{"CfgAddr", 50}});
  std::vector<TCore> cores = {{"00AA00000001"}, {"00AA00000002"}, {"00AA00000003"}};
  // The panel came through no core the scan knew.
  const std::map<std::string, int> coreDevices = {{kGarvo, 1}, {"0D0000000001", 0}, {"0F0000000002", 1}};
  FakeCoreSetup setup(harness);
  setup.Readable = {"00AA00000001", "00AA00000002"};
  TRebuildInput input;
  input.PlantName = "Test plant";
  input.Cores = &cores;
  input.CoreDevices = &coreDevices;
  input.CoreSetup = &setup;
  ASSERT_TRUE(RebuildStructure(main, ui, input));
  // The third core's set-up gave no data row: a gateway node without its MAC
  // and address would lose the core, so it is left out and named. What
  // stands behind a core stands under its gateway, where programming reaches
  // it; only what came through no core goes to the main group.
  EXPECT_EQ(Tree(),
            "PLANT{Norvik{Garvo:0A0000000001,Tolma.S:0F0000000002},Norvik{ACCESS{Farsel:0D0000000001}},"
            "MAIN{PLATEVyr{Velmar:0B0000000001}}}");
  EXPECT_EQ(cores[1].NodeCode, 3);
  EXPECT_EQ(cores[0].NodeCode, 4);
  EXPECT_EQ(cores[2].NodeCode, -1);
  EXPECT_EQ(input.GatewaysLeftOut, std::vector<std::string>{"00AA00000003"});
  EXPECT_EQ(
      harness.Scalar("SELECT count(*) FROM Dispositivi d JOIN Norvik n ON n.DspNeuronId = d.DspNeuronId "
                     "WHERE d.DspProgramId = 'Norvik'"),
      "2");
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Dispositivi WHERE DspProgramId = 'Norvik'"), "2");
  EXPECT_NE(std::find(ui.Statuses.begin(), ui.Statuses.end(), "2f. MAIN: Analyzing device "),
            ui.Statuses.end());
}

// ---- Scan and command ------------------------------------------------------------

// The bus: the nodes each core (or the plant, core 0) answers with.
class FakeLink : public TRecoveryLink {
 public:
  bool IsConnected() override { return connected_; }
  bool Connect() override {
    core_ = 0;
    nexts_ = 0;
    connected_ = Reachable;
    // The connection tells why it failed, as the program's does.
    if (!connected_ && !Why.empty()) TConnectionRun::ReportFailure(Why);
    return connected_;
  }
  void Disconnect() override {
    connected_ = false;
    ++Disconnects;
  }
  bool IsModemInterface() override { return false; }
  std::vector<std::string> CoreList() override { return Cores; }
  bool ConnectCore(const std::string& mac) override {
    core_ = static_cast<std::size_t>(std::find(Cores.begin(), Cores.end(), mac) - Cores.begin());
    return connected_ = Reachable && !Down.count(mac);
  }
  bool NextFoundNode(TFoundNode& node) override {
    if (OnNext) OnNext(nexts_++);
    auto& nodes = Nodes[core_];
    if (nodes.empty()) return false;
    node = nodes.front();
    nodes.erase(nodes.begin());
    return true;
  }
  TScanOutcome ScanOutcome() override {
    return Outcomes.count(core_) ? Outcomes[core_] : TScanOutcome::Complete;
  }
  bool CancelRequested() override { return Cancel; }
  bool TableEndAcknowledged() override { return TablesEnd; }
  void ResetPlant() override { ++Resets; }
  bool Reachable = true;
  std::string Why;        // what the connection says when it fails
  bool Cancel = false;    // the scan window's Cancel
  bool TablesEnd = true;  // a block controller's table ends with its acknowledgement
  std::vector<std::string> Cores;
  std::set<std::string> Down;  // cores that do not connect
  // How the scan of each core (0 for a plant without cores) ends.
  std::map<std::size_t, TScanOutcome> Outcomes;
  std::map<std::size_t, std::vector<TFoundNode>> Nodes;
  int Disconnects = 0, Resets = 0;
  // Called before each answer of the scan, with how many came before.
  std::function<void(std::size_t)> OnNext;

 private:
  std::size_t nexts_ = 0;
  bool connected_ = false;
  std::size_t core_ = 0;
};

// The plant editor: a flat tree of the stored physical devices, and
// read-backs that answer as told without ever setting the read state.
class FakeTree : public TRecoveryTree {
 public:
  explicit FakeTree(const std::string& database) : database_(database) {}
  ~FakeTree() override { Clear(); }
  std::vector<TTreeNode*> LoadPhysicalDevices(int plantCode) override {
    Clear();
    TQuery rows(
        "SELECT DspProgramId, DspNeuronId, DspStato FROM Dispositivi WHERE ImpCodice = :p ORDER BY rowid",
        database_);
    rows.ParamByName("p").SetAsInteger(plantCode);
    rows.Open();
    std::vector<TTreeNode*> nodes;
    for (; !rows.Eof(); rows.Next()) {
      if (rows.FieldByName("DspNeuronId").AsString().find('$') != std::string::npos) continue;
      auto* record = new TTreeNodeDeviceData;
      record->ProgramId = rows.FieldByName("DspProgramId").AsString();
      record->PhysicalId = rows.FieldByName("DspNeuronId").AsString();
      record->State = rows.FieldByName("DspStato").AsString();
      nodes.push_back(tree_.AddChild(nullptr, "Read " + record->PhysicalId, record));
    }
    return nodes;
  }
  bool ReadDevice(TTreeNode* node) override {
    const std::string id = static_cast<TTreeNodeDeviceData*>(node->Data())->PhysicalId;
    ++Reads[id];
    if (OnRead) OnRead(id);
    return !Dead.count(id);
  }
  std::map<std::string, int> Reads;
  std::set<std::string> Dead;
  std::function<void(const std::string&)> OnRead;

 private:
  void Clear() {
    for (TTreeNode* n = tree_.GetFirstNode(); n != nullptr; n = n->GetNext())
      delete static_cast<TTreeNodeDeviceData*>(n->Data());
    tree_.Clear();
  }
  std::string database_;
  TTreeNodes tree_;
};

class ScanTest : public RecoveryTest {
 protected:
  FakeLink link;
  FakeTree tree{kPlantDatabaseName};

  void SetUp() override {
    RecoveryTest::SetUp();
    for (const char* type : {"Garvo", "Velmar", "Farsel", "Simbra", "Brovina", "Gostel", "USER"}) {
      harness.Execute("INSERT INTO TipiDispositivo (DspProgramId, TipDspDataTable) VALUES (:t, :d)",
                      {type, main.GetDataTableName(type)});
    }
    SetCommandLine(std::vector<std::string>{});
  }
  void TearDown() override {
    SetCommandLine(std::vector<std::string>{});
    RecoveryTest::TearDown();
  }
  static TFoundNode Found(const std::string& id, const std::string& type) {
    return {id, type + std::string(8 - type.size(), ' '), type + " here", 1, 5};
  }
  std::string Messages() {
    std::string text;
    for (const auto& m : harness.Prompter().Boxes()) text += m.text + "\n";
    return text;
  }
};

TEST_F(ScanTest, FoundNodesAreStoredOnceReadOnceAndRebuilt) {
  link.Nodes[0] = {Found("0a0000000001", "Garvo"), Found("0B0000000001", "Velmar"),
                   Found("0A0000000001", "Garvo")};
  // The block controller hands over a plate and a receiver.
  main.ZqRecords["0A0000000001"] = {Record({0xC0, 0, 0, 1, 0, 100, 0, 100, 0, 0, 0, 0, 4, 0}),
                                    Record({0x40, 0, 0, 1, 0, 7})};
  DataRow("Garvo", "preset", {});  // another device's row is left alone
  const TRecoverOutcome outcome = RecoverStructure(main, link, tree, ui);
  ASSERT_TRUE(outcome.Recovered()) << ui.Status;
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Dispositivi WHERE DspNeuronId = '0A0000000001'"), "1");
  EXPECT_EQ(Field("Velmar", "0B0000000001", "CfgSubnet || '/' || CfgNode"), "1/5");
  // The read-backs never set "X", and still each device is read once.
  EXPECT_EQ(tree.Reads, (std::map<std::string, int>{{"0A0000000001", 1}, {"0B0000000001", 1}}));
  EXPECT_EQ(Tree(), "PLANT{Garvo:0A0000000001,MAIN{PLATEVyr{Velmar:0B0000000001}}}");
  EXPECT_EQ(Field("Dispositivi", "0B0000000001", "DspDescrizione"), "Read 0B000000000");
  EXPECT_EQ(Field("Simbra", "C0000001", "CfgAddr"), "100");
  // The receiver fits nowhere: the closing box names it.
  EXPECT_EQ(Field("Brovina", "40000001", "CfgAddr1"), "7");
  EXPECT_EQ(outcome.Box,
            " Done \n\nThese devices found no place in the tree and stay among the collected devices:\n"
            "- C0000001 (Simbra)\n- 40000001 (Brovina)");
  EXPECT_EQ(link.Resets, 1);
  EXPECT_EQ(link.Disconnects, 1);  // it was not connected before
  // The wait window stood while the recovery ran.
  EXPECT_EQ(ui.Waits, std::vector<std::string>{"Rebuilding plant. Wait, please ..."});
  EXPECT_FALSE(ui.Waiting);
}

TEST_F(ScanTest, ADeviceWithTwoRowsIsReadOnce) {
  Device("0D0000000001", "Farsel");            // kept from before, as with "test-import"
  harness.Prompter().SetDefaultAnswer(mrYes);  // its read names it otherwise
  link.Nodes[0] = {Found("0D0000000001", "Farsel")};
  ASSERT_TRUE(RecoverStructure(main, link, tree, ui).Recovered()) << ui.Status << Messages();
  EXPECT_EQ(tree.Reads["0D0000000001"], 1);
}

// Over an existing plant, a recovery that did not read the whole of what it
// found keeps the plant unless the installer agrees to lose what is missing,
// and one box names each missing piece.
TEST_F(ScanTest, AMissingPieceLeavesThePlantAsItWasUnlessTheInstallerAgrees) {
  const std::string kGarvoId = "0A0000000001";
  link.Nodes[0] = {Found(kGarvoId, "Garvo"), Found("0B0000000001", "Velmar"),
                   Found("0D0000000001", "Farsel")};
  main.ZqRecords[kGarvoId] = {Record({0xC0, 0, 0, 1, 0, 100, 0, 100, 0, 0, 0, 0, 4, 0})};
  ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered());
  const std::string plant = Rows() + Table("Velmar") + Table("Simbra");

  const std::string failed = "Plant recovering failed\n\n";
  const std::string kept = "\n\nThe plant was left as it was.";
  const std::string missing = "The recovery did not read the whole plant. Missing:\n- ";
  // A question names the missing piece first, and what Yes would cost after it.
  const std::string question = "\n\nReplace the plant by what was read?";
  struct Case {
    const char* name;
    std::function<void()> bus;
    std::string box;
  } cases[] = {
      {"scan timed out", [&] { link.Outcomes[0] = TScanOutcome::TimedOut; },
       failed + "Nothing of the plant was read:\n- the scan of the bus: no end-of-scan answer in time" +
           kept},
      {"scan cancelled",
       [&] {
         link.Nodes[0] = {Found("0D0000000001", "Farsel")};
         link.Outcomes[0] = TScanOutcome::Cancelled;
       },
       failed + "The scan of the bus was cancelled." + kept},
      {"empty bus", [] {}, failed + "No device answered the scan." + kept},
      {"unknown device type",
       [&] {
         link.Nodes[0] = {Found("0D0000000001", "Farsel"), Found("0C0000000001", "QZX00001")};
       },
       missing + "device 0C0000000001: unknown device type \"QZX00001\""},
      {"device deaf to its read",
       [&] {
         link.Nodes[0] = {Found("0B0000000001", "Velmar"), Found("0D0000000001", "Farsel")};
         tree.Dead = {"0B0000000001"};
       },
       missing + "device 0B0000000001 (Velmar): its read did not come whole; its settings and its place in "
                 "the tree"},
      {"unknown Zq kind first in the table",
       [&] {
         link.Nodes[0] = {Found(kGarvoId, "Garvo")};
         main.ZqRecords[kGarvoId] = {Record({0x5F, 0, 0, 1, 0, 7}), Record({0xC0, 0, 0, 1, 0, 100})};
       },
       missing + "Zq device 5F000001 of block controller 0A0000000001: unknown kind 5F"},
      {"Vusk core down",
       [&] {
         main.Kind = "Vusk";
         link.Cores = {"00AA00000001", "00AA00000002"};
         link.Down = {"00AA00000002"};
         link.Nodes[0] = {Found("0D0000000001", "Farsel")};
       },
       missing + "core 00AA00000002: no connection; its gateway and the devices behind it"},
      {"block controller silent after its first record",
       [&] {
         link.Nodes[0] = {Found(kGarvoId, "Garvo")};
         link.TablesEnd = false;
       },
       missing + "block controller 0A0000000001: no answer after record 1 of its Zq device table; all its Zq "
                 "devices"},
      {"a record repeated after the next request left",
       [&] {
         link.Nodes[0] = {Found(kGarvoId, "Garvo")};
         const std::string receiver = Record({0x40, 0, 0, 1, 0, 7});
         main.ZqRecords[kGarvoId] = {receiver, receiver, Record({0xA0, 0, 0, 1, 0x2A, 0xF9, 0})};
       },
       missing + "block controller 0A0000000001: record 2 of its Zq device table repeated the one before "
                 "(40000001); all its Zq devices"},
      {"a key list that reads otherwise at every look",
       [&] {
         link.Nodes[0] = {Found(kGarvoId, "Garvo")};
         const std::string key = Record({0xA0, 0, 0, 1, 0x2A, 0xF9, 0xFF});
         const std::string none = Record({0xA0, 0, 0, 1, 0xFF, 0xFF, 0xFF});
         const std::string end = Record({0xA0, 0, 0, 1, 0, 0, 0});
         main.ZqReads[kGarvoId] = {{key, key, end}, {none, none, end}, {key, key, none, end}};
       },
       missing + "block controller 0A0000000001: its Zq device table did not read the same twice (records "
                 "alike in a row); all its Zq devices"},
      {"block controller deaf to the first request for its table",
       [&] {
         link.Nodes[0] = {Found(kGarvoId, "Garvo")};
         main.ZqRecords[kGarvoId].clear();
         link.TablesEnd = false;
       },
       missing + "block controller 0A0000000001: no answer to the request for its Zq device table; all its "
                 "Zq devices"},
  };
  auto quietBus = [&] {
    link.Nodes.clear();
    link.Outcomes.clear();
    link.Cores.clear();
    link.Down.clear();
    tree.Dead.clear();
    link.TablesEnd = true;
    main.Kind = "Vyr";
    main.ZqRecords[kGarvoId] = {Record({0xC0, 0, 0, 1, 0, 100, 0, 100, 0, 0, 0, 0, 4, 0})};
    main.ZqReads.clear();
    main.TableReads.clear();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quietBus();
    c.bus();
    harness.Prompter().ClearRecord();
    harness.Prompter().QueueAnswer(mrNo);  // a question is declined
    const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
    EXPECT_FALSE(outcome.Recovered());
    EXPECT_EQ(Rows() + Table("Velmar") + Table("Simbra"), plant);
    ShowRecoverOutcome(outcome);
    const std::string text = Messages();
    if (c.box.rfind(missing, 0) == 0) {
      EXPECT_EQ(text.substr(0, c.box.size()), c.box);
      EXPECT_EQ(text.substr(text.size() - question.size() - 1), question + "\n") << text;
    } else {
      EXPECT_EQ(text, c.box + "\n");
    }
    EXPECT_NE(ui.Status.find(" FAIL! "), std::string::npos) << ui.Status;
  }
  quietBus();

  // Agreed, the part that was read replaces the plant; a record of an
  // unknown kind was acknowledged and the reading went on.
  link.Nodes[0] = {Found(kGarvoId, "Garvo")};
  main.ZqRecords[kGarvoId] = {Record({0x5F, 0, 0, 1, 0, 7}),
                              Record({0xC0, 0, 0, 2, 0, 100, 0, 100, 0, 0, 0, 0, 4, 0})};
  harness.Prompter().ClearRecord();
  harness.Prompter().QueueAnswer(mrYes);
  const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
  ASSERT_TRUE(outcome.Recovered()) << outcome.Box;
  // The closing box names what was not recovered: the record of an unknown
  // kind, and the devices of the plant before that the bus did not give back.
  EXPECT_EQ(outcome.Box,
            "The plant was replaced by what was read. Not recovered:\n"
            "- Zq device 5F000001 of block controller 0A0000000001: unknown kind 5F\n"
            "- device 0D0000000001 (Farsel) under Main / Accessories\n"
            "- device 0B0000000001 (Velmar) under Main / Plate Vyr\n"
            "- device C0000001 (Simbra)\n\n"
            "These devices found no place in the tree and stay among the collected devices:\n"
            "- C0000002 (Simbra)");
  EXPECT_EQ(Tree(), "PLANT{Garvo:0A0000000001}");
  EXPECT_EQ(Field("Simbra", "C0000002", "CfgAddr"), "100");
  EXPECT_EQ(
      harness.Scalar("SELECT count(*) FROM Dispositivi WHERE DspNeuronId IN ('0B0000000001', '5F000001')"),
      "0");
}

TEST_F(ScanTest, DevicesThatCouldNotBeReadAreNamedAndTheOthersStillRead) {
  link.Nodes[0] = {Found("0B0000000001", "Velmar"), Found("0B0000000002", "Velmar"),
                   Found("0D0000000001", "Farsel")};
  tree.Dead = {"0B0000000001", "0B0000000002"};
  EXPECT_FALSE(RecoverStructure(main, link, tree, ui).Recovered());
  EXPECT_EQ(tree.Reads["0B0000000001"], 2);
  EXPECT_EQ(tree.Reads["0D0000000001"], 1);
  EXPECT_NE(Messages().find(
                "- device 0B0000000001 (Velmar): its read did not come whole; its settings and its place in "
                "the tree\n- device 0B0000000002 (Velmar)"),
            std::string::npos)
      << Messages();
}

// Agreed to go on, a device that did not answer its read is not stored as
// read: it stays among the collected devices without a place, and the
// closing box names it.
TEST_F(ScanTest, AnUnreadDeviceStaysWithoutAPlaceAfterYes) {
  link.Nodes[0] = {Found("0A0000000001", "Garvo"), Found("0B0000000001", "Velmar"),
                   Found("0D0000000001", "Farsel")};
  tree.Dead = {"0A0000000001", "0B0000000001"};
  harness.Prompter().QueueAnswer(mrYes);
  const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
  ASSERT_TRUE(outcome.Recovered()) << outcome.Box;
  EXPECT_EQ(Tree(), "PLANT{MAIN{ACCESS{Farsel:0D0000000001}}}");
  for (const char* id : {"0A0000000001", "0B0000000001"})
    EXPECT_EQ(Field("Dispositivi", id, "DspStato || ifnull(DspCodice, '-')"), "#-") << id;
  EXPECT_EQ(
      outcome.Box,
      "The plant was replaced by what was read. Not recovered:\n"
      "- device 0A0000000001 (Garvo): its read did not come whole; its settings and its place in the tree\n"
      "- device 0B0000000001 (Velmar): its read did not come whole; its settings and its place in the tree"
      "\n\nThese devices did not answer their read and stay among the collected devices, "
      "without a place:\n- 0A0000000001 (Garvo)\n- 0B0000000001 (Velmar)");
}

// Cancel after the scan, during the reads or the rebuild, ends the recovery
// at once and keeps nothing: no further read, no retry of the read under
// way, no reset of the plant, and every bus wait under the recovery sees it.
TEST_F(ScanTest, CancelAfterTheScanKeepsNothing) {
  link.Nodes[0] = {Found("0D0000000001", "Farsel")};
  ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered());
  const std::string plant = Rows();
  const int resets = link.Resets;
  bool busWaitsEnd = false;
  struct Case {
    const char* name;
    std::function<void()> arm;
    std::map<std::string, int> reads;
  } cases[] = {
      {"during the read of a device that does not answer",
       [&] {
         tree.Dead = {"0B0000000001"};
         tree.OnRead = [&](const std::string& id) {
           if (id != "0B0000000001") return;
           link.Cancel = true;
           busWaitsEnd = BusCancelRequested();
         };
       },
       {{"0B0000000001", 1}}},
      {"during the rebuild",
       [&] {
         ui.OnStatus = [&](const std::string& text) {
           if (text.rfind("3a. ", 0) == 0) link.Cancel = true;
         };
       },
       {{"0B0000000001", 1}, {"0B0000000002", 1}, {"0D0000000001", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    link.Cancel = false;
    link.Nodes[0] = {Found("0B0000000001", "Velmar"), Found("0B0000000002", "Velmar"),
                     Found("0D0000000001", "Farsel")};
    tree.Reads.clear();
    c.arm();
    harness.Prompter().ClearRecord();
    const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
    tree.OnRead = nullptr;
    ui.OnStatus = nullptr;
    tree.Dead.clear();
    EXPECT_FALSE(outcome.Recovered());
    EXPECT_EQ(outcome.Box, "Plant recovering failed\n\nStopped by the user\n\nThe plant was left as it was.");
    EXPECT_EQ(Rows(), plant);
    EXPECT_EQ(tree.Reads, c.reads);
    EXPECT_EQ(link.Resets, resets);
    EXPECT_TRUE(harness.Prompter().Boxes().empty());
  }
  EXPECT_TRUE(busWaitsEnd);
  EXPECT_FALSE(BusCancelRequested());  // the recovery's scope ended with it
}

// With "read-plant-only" the program ends after the scan; a scan that did
// not end whole leaves the plant as it was, and says why.
TEST_F(ScanTest, ReadPlantOnlyKeepsThePlantWhenTheScanDidNotEndWhole) {
  Device("0B0000000009", "Velmar");  // the plant before
  const std::string plant = Rows();
  SetCommandLine(std::vector<std::string>{"--read-plant-only"});
  const std::string failed = "Plant recovering failed\n\n";
  const std::string kept = "\n\nThe plant was left as it was.";
  const struct {
    TScanOutcome end;
    std::string box;
  } cases[] = {
      {TScanOutcome::TimedOut,
       failed + "Nothing of the plant was read:\n- the scan of the bus: no end-of-scan answer in time" +
           kept},
      {TScanOutcome::Cancelled, failed + "The scan of the bus was cancelled." + kept},
  };
  for (const auto& c : cases) {
    // Neither scan hands out a node, as the scan window does.
    link.Nodes.clear();
    link.Outcomes[0] = c.end;
    ui.Terminated = false;
    const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
    EXPECT_EQ(outcome.End, TRecoverOutcome::TEnd::ProgramEnds);
    EXPECT_FALSE(outcome.Keep);
    EXPECT_TRUE(ui.Terminated);
    EXPECT_EQ(outcome.Box, c.box);
    EXPECT_EQ(Rows(), plant);
  }
}

// The one box that ends the command names the line and why it failed, as the
// connection told it (no box of the connection's own comes first).
TEST_F(ScanTest, AnUnreachablePlantIsReportedAndTheCommandChangesNothing) {
  Device("0B0000000009", "Velmar");
  const std::string before = Rows();
  link.Reachable = false;
  const std::string cannot = "Cannot connect remote plant.\nCheck cables and communication parameters.";
  const std::string line = cannot + "\n\nThe adapter on serial port /dev/ttyS0 did not answer.";
  for (const std::string& why : {std::string(), line}) {
    link.Why = why;
    harness.Prompter().ClearRecord();
    const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
    EXPECT_FALSE(outcome.Recovered());
    EXPECT_EQ(outcome.Box, "Plant recovering failed\n\n" + (why.empty() ? cannot : why) +
                               "\n\nThe plant was left as it was.");
    EXPECT_TRUE(harness.Prompter().Boxes().empty());
    EXPECT_EQ(Rows(), before);
    EXPECT_FALSE(RecoveringStructure);
  }
  // Reached, the command replaces the old rows by what the bus tells, once
  // the installer agrees to lose the device the bus did not give back and to
  // take the one the plant never had.
  link.Reachable = true;
  link.Nodes[0] = {Found("0D0000000001", "Farsel")};
  harness.Prompter().ClearRecord();
  harness.Prompter().QueueAnswer(mrYes);
  ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered());
  EXPECT_EQ(Messages(),
            "The recovery did not find the whole plant.\n\nYes would lose:\n- device 0B0000000009 (Velmar)"
            "\n\nYes would add:\n- device 0D0000000001 (Farsel) under Main / Accessories"
            "\n\nReplace the plant by what was read?\n");
  EXPECT_EQ(Tree(), "PLANT{MAIN{ACCESS{Farsel:0D0000000001}}}");
  EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Velmar"), "0");
}

TEST_F(ScanTest, ReadPlantOnlyEndsTheProgramWithTheRowsTheScanStored) {
  Device("0B0000000009", "Velmar");  // the plant before
  SetCommandLine(std::vector<std::string>{"--read-plant-only"});
  link.Nodes[0] = {Found("0D0000000001", "Farsel")};
  const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
  EXPECT_EQ(outcome.End, TRecoverOutcome::TEnd::ProgramEnds);
  EXPECT_EQ(outcome.Box, "");
  EXPECT_TRUE(ui.Terminated);
  EXPECT_EQ(tree.Reads["0D0000000001"], 1);
  EXPECT_EQ(link.Resets, 0);
  // No rebuild: the scanned device as stored, without number; the old rows gone.
  EXPECT_EQ(
      harness.Scalar("SELECT group_concat(DspNeuronId || ':' || DspStato || ':' || ifnull(DspCodice, '-')) "
                     "FROM Dispositivi"),
      "0D0000000001:#:-");
  EXPECT_EQ(Field("Farsel", "0D0000000001", "CfgSubnet || '/' || CfgNode"), "1/5");
}

TEST_F(ScanTest, TestImportRebuildsOverThePlantsOwnRows) {
  link.Nodes[0] = {Found("0D0000000001", "Farsel"), Found("0B0000000001", "Velmar")};
  ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered());
  const std::string tree1 = Tree();
  SetCommandLine(std::vector<std::string>{"--test-import=1"});
  link.Nodes[0] = {Found("0D0000000001", "Farsel"), Found("0B0000000001", "Velmar")};
  const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
  ASSERT_TRUE(outcome.Recovered()) << outcome.Box;
  EXPECT_EQ(Tree(), tree1);
  EXPECT_EQ(harness.Scalar("SELECT group_concat(n) FROM (SELECT count(*) AS n FROM Dispositivi GROUP BY "
                           "DspProgramId ORDER BY DspProgramId)"),
            "1,1,1,1,1,1");  // ACCESS, Farsel, MAIN, PLANT, PLATEVyr, Velmar
  EXPECT_EQ(tree.Reads["0D0000000001"], 2);
}

// What no read returns comes back from the plant the installer had, each
// matched by its identifier, and a recovery that reads what the plant holds
// asks nothing; what a read gives otherwise is named before it replaces.
TEST_F(ScanTest, WhatTheBusCannotTellIsKeptFromTheInstallersPlant) {
  const std::string kGarvoId = "0A0000000001", kPanel = "0B0000000001";
  int panelAddress = 50;
  auto bus = [&] {
    link.Nodes[0] = {Found(kGarvoId, "Garvo"), Found(kPanel, "Velmar")};
    // A master plate with users 1 and 2, a receiver and a door-open module
    // of user 2.
    main.ZqRecords[kGarvoId] = {Record({0xC0, 0, 0, 1, 0, 100, 0, 100, 0, 1, 2, 0, 4, 1}),
                                Record({0x40, 0, 0, 1, 0, 2}), Record({0x81, 0, 0, 1, 0, 2})};
  };
  // The reads give what the devices hold: the controller's ranges, the
  // panel's address and a page whose lines the panel holds fitted to its
  // width.
  tree.OnRead = [&](const std::string& id) {
    if (id == kGarvoId)
      harness.Execute(
          "UPDATE Garvo SET CfgUserFirst = 1, CfgUserLast = 2, CfgSimbraBase = 100, CfgSimbraMasterCount = "
          "1");
    if (id != kPanel) return;
    harness.Execute("UPDATE Velmar SET CfgAddr = :a", {std::to_string(panelAddress)});
    harness.Execute(
        "INSERT INTO Testi (ImpCodice, DspNeuronId, TstTipo, TstPagina, FntCodice, TstMessaggioLinea1, "
        "TstMessaggioLinea2, TstStato) VALUES (1, :id, 2, 1, 1, '     PORTA      ', '     APERTA', 'X')",
        {kPanel});
  };
  bus();
  ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered()) << ui.Status;
  // The installer names his nodes, sets what no device returns and types
  // his own blanks.
  const std::string user1 = "(SELECT DspNeuronId FROM Utenti WHERE UtnIndirizzoVyr = 1)";
  const std::string user2 = "(SELECT DspNeuronId FROM Utenti WHERE UtnIndirizzoVyr = 2)";
  harness.Execute(
      "UPDATE Dispositivi SET DspDescrizione = 'Zq block stair A' WHERE DspProgramId = 'BLOCKZq'");
  harness.Execute("UPDATE Dispositivi SET DspDescrizione = 'North entrance' WHERE DspProgramId = 'MAIN'");
  harness.Execute("UPDATE Dispositivi SET DspDescrizione = 'Receiver flat 1' WHERE DspNeuronId = '40000001'");
  harness.Execute("UPDATE Dispositivi SET DspDescrizione = 'Smith flat 1' WHERE DspNeuronId = " + user1);
  harness.Execute("UPDATE Utenti SET UtnChgPersonalizzato = 'TRUE' WHERE UtnIndirizzoVyr = 2");
  harness.Execute("UPDATE Gostel SET CfgDoorOpenTime = 9");
  harness.Execute("UPDATE Testi SET TstMessaggioLinea1 = '     PORTA ', TstMessaggioLinea2 = '     APERTA '");

  bus();
  harness.Prompter().ClearRecord();
  const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
  ASSERT_TRUE(outcome.Recovered()) << outcome.Box;
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(outcome.Box, " Done ");
  EXPECT_EQ(harness.Scalar("SELECT group_concat(DspDescrizione, '|') FROM (SELECT DspDescrizione FROM "
                           "Dispositivi WHERE DspProgramId IN ('BLOCKZq', 'MAIN') OR DspNeuronId IN "
                           "('40000001', " +
                           user1 + ") ORDER BY DspProgramId)"),
            "Zq block stair A|Receiver flat 1|North entrance|Smith flat 1");
  EXPECT_EQ(harness.Scalar("SELECT UtnChgPersonalizzato FROM Utenti WHERE DspNeuronId = " + user2), "TRUE");
  EXPECT_EQ(Field("Gostel", "81000001", "CfgDoorOpenTime"), "9");
  EXPECT_EQ(Field("Testi", kPanel, "TstMessaggioLinea1 || '|' || TstMessaggioLinea2"),
            "     PORTA |     APERTA ");

  // The panel says another address than the plant holds: the question names
  // it, and No keeps the plant.
  panelAddress = 51;
  const std::string recovered = Rows() + Table("Utenti") + Table("Gostel") + Table("Testi");
  bus();
  harness.Prompter().ClearRecord();
  harness.Prompter().QueueAnswer(mrNo);
  EXPECT_FALSE(RunRecoverCommand(main, link, tree, ui).Recovered());
  EXPECT_NE(Messages().find("Yes would change:\n- device 0B0000000001 (Velmar): CfgAddr \"50\" -> \"51\""),
            std::string::npos)
      << Messages();
  EXPECT_EQ(Rows() + Table("Utenti") + Table("Gostel") + Table("Testi"), recovered);
}

// What the installer set follows the flat and the Zq block it belongs to,
// not their address or slot: after flats swapped, a flat removed or Zq
// blocks reordered since the last download, Yes puts every label and "typed
// by hand" mark on the flat or block the bus shows holding what it held
// (names, receivers, typed codes, plates), and the question names no user
// the installer removed.
TEST_F(ScanTest, WhatTheInstallerSetFollowsTheFlatAndTheBlockNotTheirPlace) {
  const std::string kGarvoId = "0A0000000001", kPanel = "0B0000000001";
  const char* const kNames[] = {"Smith", "M\xFCller", "\xD8rsted", "Dvo\xF8\xE1k"};
  const char* const kCodes[] = {"1001", "1002", "715", "1004"};
  auto bus = [&] {
    link.Nodes[0] = {Found(kGarvoId, "Garvo"), Found(kPanel, "Velmar")};
    // Two master plates, each of its own Zq block, with users 1-2 and 3-4;
    // a receiver of user 2 and one of user 4.
    main.ZqRecords[kGarvoId] = {Record({0xC0, 0, 0, 1, 0, 100, 0, 100, 0, 1, 2, 0, 4, 1}),
                                Record({0xC0, 0, 0, 2, 0, 104, 0, 104, 0, 3, 2, 0, 4, 1}),
                                Record({0x40, 0, 0, 1, 0, 2}), Record({0x40, 0, 0, 2, 0, 4})};
  };
  // The controller's read gives its ranges; the panel's its users, each with
  // its names and its code, as the last download left them.
  tree.OnRead = [&](const std::string& id) {
    if (id == kGarvoId)
      harness.Execute(
          "UPDATE Garvo SET CfgUserFirst = 1, CfgUserLast = 4, CfgSimbraBase = 100, CfgSimbraMasterCount = "
          "2");
    if (id != kPanel) return;
    for (int user = 1; user <= 4; ++user) {
      const std::string virtualId = "$U00000" + std::to_string(user);
      harness.Execute(
          "INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspProgramId, DspDescrizione, DspStato) VALUES "
          "(1, :id, 'USER', :name, '#')",
          {virtualId, std::string("User") + std::to_string(user)});
      harness.Execute(
          "INSERT INTO Utenti (ImpCodice, DspNeuronId, UtnIndirizzoVyr, UtnNomeLinea1, UtnCodPersonalizzato) "
          "VALUES (1, :id, :address, :name, :code)",
          {virtualId, std::to_string(user), kNames[user - 1], kCodes[user - 1]});
    }
  };
  // Each user as address=label/mark, in address order; each Zq block as
  // label=its plates.
  auto users = [&] {
    return harness.Scalar(
        "SELECT group_concat(a, ' ') FROM (SELECT u.UtnIndirizzoVyr || '=' || d.DspDescrizione || '/' || "
        "ifnull(u.UtnChgPersonalizzato, '-') AS a FROM Utenti u JOIN Dispositivi d ON d.ImpCodice = "
        "u.ImpCodice AND d.DspNeuronId = u.DspNeuronId WHERE u.ImpCodice = 1 AND u.UtnIndirizzoVyr > 0 AND "
        "d.DspStato <> 'C' ORDER BY u.UtnIndirizzoVyr)");
  };
  auto blocks = [&] {
    std::map<int, std::pair<int, int>> links;  // code: child, sibling
    std::map<int, std::string> ids, descriptions;
    std::vector<int> blockCodes;
    TQuery q("SELECT * FROM Dispositivi WHERE ImpCodice = 1 AND DspCodice IS NOT NULL", kPlantDatabaseName);
    q.Open();
    for (; !q.Eof(); q.Next()) {
      const int code = q.FieldByName("DspCodice").AsInteger();
      links[code] = {q.FieldByName("DspCdcFiglio").AsInteger(), q.FieldByName("DspCdcFratello").AsInteger()};
      ids[code] = q.FieldByName("DspNeuronId").AsString();
      descriptions[code] = q.FieldByName("DspDescrizione").AsString();
      if (q.FieldByName("DspProgramId").AsString() == "BLOCKZq") blockCodes.push_back(code);
    }
    std::function<std::string(int)> plates = [&](int code) {
      std::string text;
      for (int c = links[code].first; c != 0; c = links[c].second)
        text += (ids[c].rfind("C0", 0) == 0 ? ids[c] + " " : "") + plates(c);
      return text;
    };
    std::set<std::string> seen;
    for (int code : blockCodes) seen.insert(descriptions[code] + "=" + plates(code));
    return seen;
  };
  bus();
  ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered()) << ui.Status;
  // The installer's labels, one typed code, his names of the Zq blocks.
  const char* const kLabels[] = {"Smith flat 1", "M\xFCller flat 2", "\xD8rsted flat 3",
                                 "Dvo\xF8\xE1k flat 4"};
  for (int user = 1; user <= 4; ++user)
    harness.Execute(
        "UPDATE Dispositivi SET DspDescrizione = :label WHERE DspNeuronId = (SELECT DspNeuronId FROM Utenti "
        "WHERE UtnIndirizzoVyr = :address)",
        {kLabels[user - 1], std::to_string(user)});
  harness.Execute("UPDATE Utenti SET UtnChgPersonalizzato = 'TRUE' WHERE UtnIndirizzoVyr = 3");
  const std::set<std::string> named = {"Stair A=C0000001 ", "Stair B=C0000002 "};
  {
    const std::set<std::string> rebuilt = blocks();
    ASSERT_EQ(rebuilt.size(), 2u) << Tree();
    ASSERT_EQ(rebuilt.begin()->substr(rebuilt.begin()->find('=')), "=C0000001 ");
  }
  harness.Execute(
      "UPDATE Dispositivi SET DspDescrizione = 'Stair A' WHERE DspProgramId = 'BLOCKZq' AND DspCodice = "
      "(SELECT "
      "MIN(DspCodice) FROM Dispositivi WHERE DspProgramId = 'BLOCKZq')");
  harness.Execute(
      "UPDATE Dispositivi SET DspDescrizione = 'Stair B' WHERE DspProgramId = 'BLOCKZq' AND DspCodice = "
      "(SELECT "
      "MAX(DspCodice) FROM Dispositivi WHERE DspProgramId = 'BLOCKZq')");
  ASSERT_EQ(blocks(), named) << Tree() << Rows();
  const std::string asDownloaded =
      "1=Smith flat 1/False 2=M\xFCller flat 2/False 3=\xD8rsted flat 3/TRUE 4=Dvo\xF8\xE1k flat 4/False";
  ASSERT_EQ(users(), asDownloaded);

  auto execute = [&](const std::string& statements) {
    for (std::size_t at = 0, end; at < statements.size(); at = end + 1) {
      end = std::min(statements.find(';', at), statements.size());
      harness.Execute(statements.substr(at, end - at));
    }
  };
  struct Case {
    const char* name;
    std::function<void()> edit;  // the installer's edit since the last download
    std::string after;
  };
  const Case cases[] = {
      {"flats 1 and 2 swapped (their names and receivers with them)",
       [&] {
         execute("UPDATE Utenti SET UtnIndirizzoVyr = 3 - UtnIndirizzoVyr WHERE UtnIndirizzoVyr IN (1, 2)");
       },
       asDownloaded},
      {"flat 2 removed, the flats after it moved down",
       [&] {
         execute(
             "UPDATE Dispositivi SET DspStato = 'C' WHERE DspNeuronId IN ('$U000002', '40000001');"
             "UPDATE Utenti SET UtnIndirizzoVyr = -1 WHERE DspNeuronId = '$U000002';"
             "UPDATE Utenti SET UtnIndirizzoVyr = UtnIndirizzoVyr - 1 WHERE UtnIndirizzoVyr > 2");
       },
       // The bus still holds flat 2: it comes back as the bus tells it.
       "1=Smith flat 1/False 2=User2/False 3=\xD8rsted flat 3/TRUE 4=Dvo\xF8\xE1k flat 4/False"},
      {"Zq blocks reordered",
       [&] {
         // The second block with what it holds first, the first after it.
         const std::string first =
             harness.Scalar("SELECT MIN(DspCodice) FROM Dispositivi WHERE DspProgramId = 'BLOCKZq'");
         const std::string second =
             harness.Scalar("SELECT MAX(DspCodice) FROM Dispositivi WHERE DspProgramId = 'BLOCKZq'");
         const std::string parent =
             harness.Scalar("SELECT DspCodice FROM Dispositivi WHERE DspCdcFiglio = :c", {first});
         ASSERT_EQ(harness.Scalar("SELECT DspCdcFratello FROM Dispositivi WHERE DspCodice = :c", {first}),
                   second);
         const std::string after = harness.Scalar(
             "SELECT ifnull(DspCdcFratello, 0) FROM Dispositivi WHERE DspCodice = :c", {second});
         harness.Execute("UPDATE Dispositivi SET DspCdcFiglio = :s WHERE DspCodice = :p", {second, parent});
         harness.Execute("UPDATE Dispositivi SET DspCdcFratello = :f WHERE DspCodice = :s", {first, second});
         harness.Execute("UPDATE Dispositivi SET DspCdcFratello = NULLIF(:a, '0') WHERE DspCodice = :f",
                         {after, first});
       },
       asDownloaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.edit();
    bus();
    harness.Prompter().ClearRecord();
    harness.Prompter().QueueAnswer(mrYes);
    const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
    ASSERT_TRUE(outcome.Recovered()) << outcome.Box;
    EXPECT_EQ(users(), c.after);
    EXPECT_EQ(blocks(), named);
    EXPECT_EQ(Messages().find("user M\xFCller flat 2"), std::string::npos) << Messages();
    // Back to the plant as it was before the edit, for the next case.
    harness.Execute("DELETE FROM Dispositivi");
    harness.Execute("DELETE FROM Utenti");
    bus();
    harness.Prompter().QueueAnswer(mrYes);
    ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered());
    for (int user = 1; user <= 4; ++user)
      harness.Execute(
          "UPDATE Dispositivi SET DspDescrizione = :label WHERE DspNeuronId = (SELECT DspNeuronId FROM "
          "Utenti "
          "WHERE UtnIndirizzoVyr = :address)",
          {kLabels[user - 1], std::to_string(user)});
    harness.Execute("UPDATE Utenti SET UtnChgPersonalizzato = 'TRUE' WHERE UtnIndirizzoVyr = 3");
    harness.Execute(
        "UPDATE Dispositivi SET DspDescrizione = 'Stair A' WHERE DspProgramId = 'BLOCKZq' AND DspCodice = "
        "(SELECT MIN(DspCodice) FROM Dispositivi WHERE DspProgramId = 'BLOCKZq')");
    harness.Execute(
        "UPDATE Dispositivi SET DspDescrizione = 'Stair B' WHERE DspProgramId = 'BLOCKZq' AND DspCodice = "
        "(SELECT MAX(DspCodice) FROM Dispositivi WHERE DspProgramId = 'BLOCKZq')");
    ASSERT_EQ(users(), asDownloaded);
  }
}

// An interface's key list may hold two records alike (two empty keys before
// a used one, two keys calling one flat): the table is read whole, and the
// Zq devices after the interface are stored.
TEST_F(ScanTest, AKeyListMayHoldTwoRecordsAlike) {
  const std::string kGarvoId = "0A0000000001";
  link.Nodes[0] = {Found(kGarvoId, "Garvo")};
  auto key = [](int address, int value) {
    return Record({0xA0, 0, 0, 1, address >> 8, address & 0xFF, value});
  };
  main.ZqRecords[kGarvoId] = {key(11000, 0xFF),
                              key(0xFFFF, 0xFF),
                              key(0xFFFF, 0xFF),
                              key(11003, 0xFF),
                              key(11003, 0xFF),
                              key(0, 0),
                              Record({0x40, 0, 0, 1, 0, 7})};
  const TRecoverOutcome outcome = RecoverStructure(main, link, tree, ui);
  ASSERT_TRUE(outcome.Recovered()) << outcome.Box;
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(
      Field("Kemra", "A0000001",
            "CfgAddressKey01 || ' ' || CfgAddressKey02 || ' ' || CfgAddressKey11 || ' ' || CfgAddressKey12 "
            "|| ' ' || CfgAddressKey13 || ' ' || CfgAddressKey14"),
      "11000 0 0 0 11003 11003");
  EXPECT_EQ(Field("Brovina", "40000001", "CfgAddr1"), "7");
}

// Every difference Yes would make is named before it replaces the plant: a
// second node of one identifier, which the rebuilt plant cannot hold, and a
// device the plant never had. No keeps the plant; after Yes the closing box
// names the node that went.
TEST_F(ScanTest, ASecondNodeOfOneIdentifierAndADeviceThePlantNeverHadAreNamed) {
  const std::string kPanel = "0B0000000001", kModule = "0D0000000001";
  link.Nodes[0] = {Found(kPanel, "Velmar")};
  ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered());
  ASSERT_EQ(Tree(), "PLANT{MAIN{PLATEVyr{Velmar:" + kPanel + "}}}");
  // A second node of the panel's identifier beside it, as an older plant
  // may hold one.
  const std::string code = harness.Scalar("SELECT max(DspCodice) + 1 FROM Dispositivi");
  harness.Execute(
      "INSERT INTO Dispositivi (ImpCodice, DspCodice, DspNeuronId, DspProgramId, DspDescrizione, DspStato) "
      "VALUES (1, :code, :id, 'Velmar', 'Second panel', 'X')",
      {code, kPanel});
  harness.Execute(
      "UPDATE Dispositivi SET DspCdcFratello = :code WHERE DspNeuronId = :id AND DspCodice <> :code",
      {code, kPanel});
  ASSERT_EQ(Tree(), "PLANT{MAIN{PLATEVyr{Velmar:" + kPanel + ",Velmar:" + kPanel + "}}}");
  const std::string plant = Rows() + Table("Velmar");
  const std::string second =
      "device " + kPanel + " (Velmar), a second node of this identifier under Main / Plate Vyr";
  const std::string added = "device " + kModule + " (Farsel) under Main / Accessories";
  for (const int answer : {mrNo, mrYes}) {
    link.Nodes[0] = {Found(kPanel, "Velmar"), Found(kModule, "Farsel")};
    harness.Prompter().ClearRecord();
    harness.Prompter().QueueAnswer(answer);
    const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
    EXPECT_EQ(Messages().substr(0, Messages().find("\n\nReplace")),
              "The recovery did not find the whole plant.\n\nYes would lose:\n- " + second +
                  "\n\nYes would add:\n- " + added);
    if (answer == mrNo) {
      EXPECT_FALSE(outcome.Recovered());
      EXPECT_EQ(Rows() + Table("Velmar"), plant);
    } else {
      ASSERT_TRUE(outcome.Recovered());
      EXPECT_EQ(outcome.Box, "The plant was replaced by what was read. Not recovered:\n- " + second);
      EXPECT_EQ(Tree(), "PLANT{MAIN{PLATEVyr{Velmar:" + kPanel + "},ACCESS{Farsel:" + kModule + "}}}");
    }
  }
}

// A Zq device table is stored only once it is accepted: read whole with no
// two records of a key list alike in a row, or read the same twice. A late
// copy of a key record is never taken for the next key: a later look that
// does not show it is taken. A table that reads otherwise at every look, or
// does not come whole, stores none of its Zq devices, which the question
// names, and Yes keeps none of them.
TEST_F(ScanTest, OnlyATableReadWholeAndTheSameIsStored) {
  const std::string kGarvoId = "0A0000000001";
  auto key = [](int address, int value) {
    return Record({0xA0, 0, 0, 1, address >> 8, address & 0xFF, value});
  };
  const std::string first = key(40000, 0xFF), none = key(0xFFFF, 0xFF), thirteenth = key(60000, 0xFF),
                    end = key(0, 0), receiver = Record({0x40, 0, 0, 1, 0x9C, 0x41});
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> reads;  // what each look at the table gives
    bool ends;                                    // the controller acknowledges the end of its list
    std::string keys;                             // keys 1, 2, 11, 12, 13; "" when nothing is stored
    std::size_t looks;
  };
  const Case cases[] = {
      {"a late copy of key 1 at the first look",
       {{first, first, end, receiver}, {first, end, receiver}},
       true,
       "40000 0 0 0 0",
       2},
      {"two empty keys alike, the same at the second look",
       {{first, none, none, thirteenth, end, receiver}},
       true,
       "40000 0 0 0 60000",
       2},
      {"a late copy of key 1 beside two empty keys alike",
       {{first, first, none, none, thirteenth, end, receiver},
        {first, none, none, thirteenth, end, receiver}},
       true,
       "40000 0 0 0 60000",
       3},
      {"otherwise at every look",
       {{first, first, end, receiver}, {none, none, end, receiver}, {first, first, none, end, receiver}},
       true,
       "",
       3},
      {"silent after its second record", {{first, end}}, false, "", 3},
      {"its second record cut short", {{first, end.substr(0, 10), receiver}}, true, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    harness.Execute("DELETE FROM Dispositivi");
    harness.Execute("DELETE FROM Kemra");
    harness.Execute("DELETE FROM Brovina");
    harness.Prompter().ClearRecord();
    harness.Prompter().SetDefaultAnswer(mrYes);
    link.Nodes[0] = {Found(kGarvoId, "Garvo")};
    link.TablesEnd = c.ends;
    main.ZqReads[kGarvoId] = c.reads;
    main.TableReads.clear();
    const TRecoverOutcome outcome = RecoverStructure(main, link, tree, ui);
    ASSERT_TRUE(outcome.Recovered()) << outcome.Box;
    EXPECT_EQ(main.TableReads[kGarvoId], c.looks);
    if (!c.keys.empty()) {
      EXPECT_EQ(Messages(), "");
      EXPECT_EQ(Field("Kemra", "A0000001",
                      "CfgAddressKey01 || ' ' || CfgAddressKey02 || ' ' || CfgAddressKey11 || ' ' || "
                      "CfgAddressKey12 || ' ' || CfgAddressKey13"),
                c.keys);
      EXPECT_EQ(Field("Brovina", "40000001", "CfgAddr1"), "40001");
    } else {
      EXPECT_NE(Messages().find("block controller " + kGarvoId), std::string::npos) << Messages();
      EXPECT_NE(Messages().find("; all its Zq devices\n"), std::string::npos) << Messages();
      EXPECT_NE(outcome.Box.find("; all its Zq devices"), std::string::npos) << outcome.Box;
      EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Dispositivi WHERE length(DspNeuronId) = 8"), "0");
      EXPECT_EQ(harness.Scalar("SELECT count(*) FROM Kemra") + harness.Scalar("SELECT count(*) FROM Brovina"),
                "00");
    }
  }
}

// The wait window's Abort at any answer of the node scan ends the scan's
// wait as its time-out would: the recovery reports the installer's stop,
// never a scan without its end, and keeps the plant.
TEST_F(ScanTest, AbortAtEveryAnswerOfTheScanIsTheInstallersStop) {
  auto nodes = [&] { link.Nodes[0] = {Found("0B0000000001", "Velmar"), Found("0D0000000001", "Farsel")}; };
  nodes();
  ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered());
  const std::string plant = Rows();
  for (std::size_t at = 0; at <= 2; ++at) {
    SCOPED_TRACE(at);
    nodes();
    link.Outcomes.clear();
    ui.Aborted = false;
    link.OnNext = [&](std::size_t answer) {
      if (answer != at) return;
      // The Abort ends the scan's wait: no further node, no end-of-scan answer.
      ui.Aborted = true;
      link.Nodes[0].clear();
      link.Outcomes[0] = TScanOutcome::TimedOut;
    };
    const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
    link.OnNext = nullptr;
    EXPECT_FALSE(outcome.Recovered());
    EXPECT_EQ(outcome.Box, "Plant recovering failed\n\nStopped by the user\n\nThe plant was left as it was.");
    EXPECT_EQ(Rows(), plant);
  }
  ui.Aborted = false;
}

TEST_F(ScanTest, AVuskPlantIsWalkedCoreByCore) {
  main.Kind = "Vusk";
  link.Cores = {"00AA00000001", "00AA00000002"};
  link.Nodes[0] = {Found("0A0000000001", "Garvo")};
  link.Nodes[1] = {Found("0D0000000001", "Farsel")};
  FakeCoreSetup setup(harness);
  setup.Readable = {"00AA00000001", "00AA00000002"};
  ASSERT_TRUE(RecoverStructure(main, link, tree, ui, &setup).Recovered()) << ui.Status;
  EXPECT_EQ(tree.Reads, (std::map<std::string, int>{{"0A0000000001", 1}, {"0D0000000001", 1}}));
  // The relay module stands under the gateway of the core it answered through.
  EXPECT_EQ(Tree(), "PLANT{Norvik{Garvo:0A0000000001},Norvik{ACCESS{Farsel:0D0000000001}}}");
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "IMPORT: Info: skipped, belongs to Norvik 0 but I'm working on Norvik 1"),
            trace.end());
}

// Two devices that answer the scan with one identifier: the first is stored
// and read once, the second is named in the question and in the closing box,
// never dropped without a word; the same answer twice is one device.
TEST_F(ScanTest, ASecondDeviceWithOneIdentifierIsNamed) {
  const std::string second =
      "device 0B0000000001: a second device (Farsel) answered with this identifier; not stored";
  for (const int answer : {mrNo, mrYes}) {
    link.Nodes[0] = {Found("0B0000000001", "Velmar"), Found("0B0000000001", "Velmar"),
                     Found("0B0000000001", "Farsel"), Found("0D0000000001", "Farsel")};
    tree.Reads.clear();
    harness.Prompter().ClearRecord();
    harness.Prompter().QueueAnswer(answer);
    const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
    ASSERT_EQ(harness.Prompter().Boxes().size(), 1u);
    EXPECT_EQ(harness.Prompter().Boxes().front().text,
              "The recovery did not read the whole plant. Missing:\n- " + second +
                  "\n\nReplace the plant by what was read?");
    EXPECT_EQ(outcome.Recovered(), answer == mrYes);
  }
  EXPECT_EQ(tree.Reads, (std::map<std::string, int>{{"0B0000000001", 1}, {"0D0000000001", 1}}));
  EXPECT_EQ(Field("Dispositivi", "0B0000000001", "DspProgramId"), "Velmar");
}

// A Cancel the window hears while the plant is rebuilt ends the rebuild
// there, and the plant stays as it was: the rebuild lets the window's events
// through at each step.
TEST_F(ScanTest, ACancelDuringTheRebuildIsHeardThere) {
  link.Nodes[0] = {Found("0A0000000001", "Garvo"), Found("0B0000000001", "Velmar"),
                   Found("0D0000000001", "Farsel")};
  ASSERT_TRUE(RunRecoverCommand(main, link, tree, ui).Recovered());
  const std::string plant = Rows();
  link.Nodes[0] = {Found("0A0000000001", "Garvo"), Found("0B0000000001", "Velmar"),
                   Found("0D0000000001", "Farsel")};
  // The installer's click reaches the window as an event, while the
  // rebuild places the block controllers.
  bool clicked = false;
  std::vector<std::string> afterClick;
  ui.OnStatus = [&](const std::string& text) {
    if (clicked) afterClick.push_back(text);
    if (!clicked && text.rfind("2a. ", 0) == 0) {
      clicked = true;
      Gui().Post([&] { link.Cancel = true; });
    }
  };
  const TRecoverOutcome outcome = RunRecoverCommand(main, link, tree, ui);
  ui.OnStatus = nullptr;
  link.Cancel = false;
  EXPECT_EQ(outcome.Box, "Plant recovering failed\n\nStopped by the user\n\nThe plant was left as it was.");
  EXPECT_EQ(Rows(), plant);
  for (const std::string& text : afterClick) EXPECT_EQ(text.find("3a. "), std::string::npos) << text;
}

TEST_F(RecoveryTest, UserCountPrompt) {
  ScriptedPrompter& prompter = harness.Prompter();
  prompter.QueueAnswer(mrYes);
  EXPECT_EQ(AskUserCount(250), 250);
  for (const char* text : {"0", "251"}) {
    prompter.QueueAnswer(mrNo);
    prompter.QueueText(text);
  }
  prompter.QueueAnswer(mrOk);  // the errors
  prompter.QueueAnswer(mrOk);
  prompter.QueueAnswer(mrNo);
  prompter.QueueCancel();
  prompter.QueueAnswer(mrNo);
  prompter.QueueText("120");
  prompter.ClearRecord();
  EXPECT_EQ(AskUserCount(250), 120);
  EXPECT_EQ(prompter.Boxes().at(1).text, "Illegal value. Please write a value between '1' and '250'");
  EXPECT_EQ(prompter.PendingAnswers(), 0u);
  prompter.QueueAnswer(mrNo);
  prompter.QueueText("many");
  EXPECT_EQ(AskUserCount(250), 250);
}

TEST(RecoveryOptions, TestImportAndReadPlantOnly) {
  struct {
    std::vector<std::string> args;
    int testImport;
    bool readOnly;
  } cases[] = {{{}, 0, false},
               {{"--test-import", "--read-plant-only"}, 1, true},
               {{"--test-import=abc", "--read-plant-only=0"}, 0, false},
               {{"--test-import=12x", "--read-plant-only=2"}, 12, true}};
  for (const auto& c : cases) {
    SetCommandLine(c.args);
    EXPECT_EQ(TestImportOption(), c.testImport);
    EXPECT_EQ(ReadPlantOnlyOption(), c.readOnly);
  }
  SetCommandLine(std::vector<std::string>{});
}

}  // namespace
