// Tests of project archives and the restore of backups, on a database made
// from the delivered schema: a plant reads back identical under another code,
// archives of older versions are patched, and hostile or broken archives are
// refused with nothing written.
#include "corvida/plant/ProjectArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DeliveredDatabaseFixture.h"
#include "corvida/plant/DataModules.h"
#include "corvida/plant/DatabaseFolder.h"
#include "corvida/plant/ProjectMembers.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"
#include "platform/data/DataSet.h"

namespace fs = std::filesystem;

namespace {

// Held as a std::string so that it can be joined to literals with +. kPlantRow and kDeviceRow
// below are built from it during static initialisation, which runs in order of definition, so it
// has to stay above them. An import puts the target plant code in its place.
const std::string P = kProjectPlaceholder;
const std::string kSeparator = kProjectStatementSeparator;

// Replaces whatever the file held. Binary mode keeps "\r\n", zero bytes and bytes above 0x7F
// exactly as given, which the byte-for-byte comparisons of notes and archives need.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// ---------------------------------------------------------------------------
// Tar files made and read by hand, so that a test can write any member.

struct TarMember {
  // The defaults make {"name", "data"} a regular file, while a link or folder names its type and,
  // for links, the target. In the initialiser list the inner name is the parameter and the outer
  // one the member.
  TarMember(std::string name, std::string data, char type = '0', std::string link = {})
      : name(std::move(name)), data(std::move(data)), type(type), link(std::move(link)) {}
  std::string name;
  std::string data;
  char type;  // '0' file, '2' symbolic link, '1' hard link, '5' folder
  std::string link;
};

// Fills the field with width - 1 octal digits, padded with zeros, and a closing zero byte: 0644 in
// a field of 8 becomes "0000644". A value with more digits than that would lose its last ones, as
// snprintf cuts at the width.
void PutOctal(char* field, std::size_t width, unsigned long long value) {
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

// Lays out each member as a 512-byte ustar header followed by its data, padded to a full block. No
// name, type or link target is checked, so that a test can build archives a normal tar program
// would not make.
std::string BuildTar(const std::vector<TarMember>& members) {
  std::string tar;
  for (const TarMember& member : members) {
    char header[512] = {};
    // The name field holds 100 bytes and the header starts zeroed, so shorter names end in zeros.
    // Longer names are cut, as the ustar prefix field is not filled.
    std::memcpy(header, member.name.data(), std::min<std::size_t>(member.name.size(), 100));
    PutOctal(header + 100, 8, 0644);
    PutOctal(header + 108, 8, 0);
    PutOctal(header + 116, 8, 0);
    // Only regular files get data blocks below, so every other type must declare size 0. Otherwise
    // a reader would skip blocks that are not there and lose its place.
    PutOctal(header + 124, 12, member.type == '0' ? member.data.size() : 0);
    PutOctal(header + 136, 12, 1700000000);
    header[156] = member.type;
    std::memcpy(header + 157, member.link.data(), std::min<std::size_t>(member.link.size(), 100));
    // Six bytes, so the closing zero of the literal is copied too. The version after it is two
    // digits without one.
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    // The tar checksum counts its own field as eight blanks, so they have to be in place before
    // the sum is taken. The snprintf after the loop then overwrites seven of them with six octal
    // digits and a zero byte, and the last blank stays.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    // Summed as unsigned char: with a signed char, a name holding bytes above 0x7F would lower the
    // sum and give a wrong checksum.
    for (unsigned char c : header) sum += c;
    std::snprintf(header + 148, 8, "%06o", sum);
    tar.append(header, 512);
    if (member.type == '0') {
      tar += member.data;
      // Pads to the next multiple of 512. 700 bytes leave 188 in the last block, so 324 zeros
      // follow. The outer remainder turns a padding of 512 into 0 when the data already fills its
      // blocks.
      tar.append((512 - member.data.size() % 512) % 512, '\0');
    }
  }
  // Two blocks of zeros mark the end of a tar file. ReadTar stops at the first of them.
  tar.append(1024, '\0');
  return tar;
}

// The regular members of a ustar file: name and data, in order.
std::vector<std::pair<std::string, std::string>> ReadTar(const std::string& tar) {
  std::vector<std::pair<std::string, std::string>> members;
  std::size_t at = 0;
  // A header starts with the member's name, so a zero byte there means the end blocks. The length
  // check also ends the loop on a file without them.
  while (at + 512 <= tar.size() && tar[at] != '\0') {
    // Reads up to the first zero byte. A name of the full 100 characters has none and would run on
    // into the mode field, which is why it is cut to 100 below.
    const std::string name(tar.c_str() + at);
    const std::size_t size = std::stoull(tar.substr(at + 124, 12), nullptr, 8);
    members.emplace_back(name.substr(0, 100), tar.substr(at + 512, size));
    // Moves past the header and the data rounded up to whole blocks: for 700 bytes, (700 + 511) /
    // 512 is 2, so the step is 512 + 1024 = 1536.
    at += 512 + (size + 511) / 512 * 512;
  }
  return members;
}

// An empty version or creator leaves out its whole line instead of writing an empty value, which
// is how the tests make headers of older archives. The Project line is written in every case.
std::string Header(const std::string& version = "4", const std::string& creator = "Corvida",
                   const std::string& project = "Sample") {
  std::string header = "# Ostrel Corvida exported project archive\r\n";
  if (!version.empty()) header += "Version=" + version + "\r\n";
  if (!creator.empty()) header += "Creator=" + creator + "\r\n";
  return header + "Project=" + project + "\r\n";
}

// The separator follows every statement, the last one included. An empty list gives an empty text.
std::string Statements(const std::vector<std::string>& statements) {
  std::string text;
  for (const std::string& statement : statements) text += statement + kSeparator;
  return text;
}

// Two sound statements: the plant row and one device.
const std::string kPlantRow =
    "INSERT INTO \"Impianti.db\" (\r\n ImpCodice, ImpDescrizione, ImpStato\r\n) VALUES (\r\n " + P +
    ", \"Sample\", \"V\"\r\n)";
// The prefix 000001$ in the identifier need not match the target plant: an import under code 12
// stores 000012$00001.
const std::string kDeviceRow =
    "INSERT INTO \"Dispositivi.db\" ( ImpCodice, DspCodice, DspNeuronId, DspStato ) VALUES ( " + P +
    ", 1, \"000001$00001\", \"V\" )";

// The old wide Tolma row: 16 kept values, then 16 blocks of 7.
std::string OldTolmaStatement(const std::string& code) {
  // Columns copied one to one from the wide row. The first two get special values below, the
  // others their own position as the value, so that each can be told apart.
  const char* kept[] = {"ImpCodice",  "DspNeuronId", "CfgSubnet",  "CfgNode",    "CfgLine1",   "CfgLine2",
                        "CfgLine3",   "CfgLine4",    "CfgPorter1", "CfgPorter2", "CfgPorter3", "CfgPorter4",
                        "CfgPorter5", "CfgPorter6",  "CfgPorter7", "CfgPorter8"};
  const char* block[] = {"CfgDeviceLine", "CfgUserFirst",  "CfgUserLast",   "CfgBlockFirst",
                         "CfgBlockLast",  "CfgSimbraBase", "CfgSimbraCount"};
  std::string columns, values;
  // 16 kept columns and 16 blocks of 7 make 128. Block names count from 1 while the block index
  // counts from 0: i = 37 gives (37 - 16) / 7 = 3 and remainder 0, so its column is
  // CfgDeviceLine4, the start of block 3.
  for (int i = 0; i < 128; ++i) {
    const bool isKept = i < 16;
    columns += (i ? ", " : "") +
               (isKept ? std::string(kept[i]) : block[(i - 16) % 7] + std::to_string((i - 16) / 7 + 1));
    // The code goes in unquoted, so a caller may pass the placeholder or a plain number such as 3,
    // which makes the row belong to a foreign plant.
    std::string value = i == 0 ? code : i == 1 ? "\"000001$00007\"" : std::to_string(i);
    if (!isKept && (i - 16) % 7 == 0) value = (i - 16) / 7 == 3 ? "0" : "1";  // block 3 has no device line
    values += (i ? ", " : "") + value;
  }
  return "INSERT INTO \"Tolma.db\" (" + columns + ") VALUES (" + values + ")";
}

// Gives each test its own copy of the delivered database, bound to main_, and helpers that fill
// and read it with plain SQL, apart from the export and import code under test.
class ProjectArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = NewTestFolder("archive");
    // The database gets a folder of its own below root_, so that archives, restore targets and
    // files that escape the data folder land beside it and can be looked for there.
    folder_ = root_ / "Data";
    CopyDeliveredDatabase(folder_);
    ASSERT_TRUE(WriteIniString("DirectoryDB", folder_.string()));
    main_ = OpenMainModule(folder_);
    prompter_.SetDefaultAnswer(mrOk);
  }
  void TearDown() override {
    // The module goes first, so that nothing is still bound to the database when its folder is
    // removed. A test that has already reset it is fine, since resetting an empty pointer does
    // nothing.
    main_.reset();
    fs::remove_all(root_);
  }

  // Tests pass several statements in one call, separated by semicolons.
  void Sql(const std::string& sql) { main_->DB.ExecuteDirect(sql); }

  // Inserts one row with its values bound (texts as bytes, blobs as bytes).
  void Insert(const std::string& table, const std::vector<std::pair<std::string, TValue>>& values,
              const std::string& blobColumn = {}, const std::string& blob = {}) {
    // Column names and parameter marks come from the same list, so they stay in step: ImpCodice
    // and CfgAddr give "ImpCodice, CfgAddr" and ":ImpCodice, :CfgAddr". The names go into the SQL
    // as they are; only the values are bound, so quotes, backslashes and raw bytes need no
    // escaping. The list must not be empty, since the blob column is added after a comma.
    std::string names, marks;
    for (const auto& [name, value] : values) {
      names += (names.empty() ? "" : ", ") + name;
      marks += (marks.empty() ? ":" : ", :") + name;
    }
    if (!blobColumn.empty()) {
      names += ", " + blobColumn;
      marks += ", :" + blobColumn;
    }
    TQuery query("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", kPlantDatabaseName);
    for (const auto& [name, value] : values) query.ParamByName(name).SetValue(value);
    if (!blobColumn.empty()) query.ParamByName(blobColumn).SetAsBlob(blob);
    query.ExecSQL();
  }

  // Copies the whole result into memory with each value's own type, so NULL stays distinct from an
  // empty text and rows can be compared after the query is gone.
  std::vector<std::vector<TValue>> Values(const std::string& sql) {
    TQuery query(sql, kPlantDatabaseName);
    query.Open();
    std::vector<std::vector<TValue>> rows;
    for (; !query.Eof(); query.Next()) {
      std::vector<TValue> row;
      for (int i = 0; i < query.FieldCount(); ++i) row.push_back(query.Fields(i).Value());
      rows.push_back(std::move(row));
    }
    return rows;
  }
  // The first column of the first row as text. "~" stands both for no row and for NULL, so a test
  // expecting "~" does not tell the two apart.
  std::string Text(const std::string& sql) {
    auto rows = Values(sql);
    return rows.empty() || rows[0][0].IsNull() ? "~" : ValueToText(rows[0][0], TFieldKind::Text);
  }
  // Meant for COUNT(*), which gives one row even for an empty table. A query without rows would
  // yield "~", on which std::stoi throws.
  int Count(const std::string& sql) { return std::stoi(Text(sql)); }

  // Every row of plant `code` in every per-plant table.
  int PlantRows(int code) {
    // Listed tables that are not in the database are passed over, since some tests drop one and
    // still count. The list itself is read from TabelleInDB, so that table must be there.
    int rows = 0;
    for (const std::string& table : PlantTables())
      if (main_->DB.TableExists(table))
        rows += Count("SELECT COUNT(*) FROM \"" + TDatabase::NormalizeTableName(table) +
                      "\" WHERE ImpCodice = " + std::to_string(code));
    return rows;
  }

  // Takes the tables from the database's own list, leaving out those whose description is NULL or
  // starts with '*'. An empty description counts as a plant table, as its first character reads as
  // zero.
  std::vector<std::string> PlantTables() {
    std::vector<std::string> tables;
    for (const auto& row : Values("SELECT TblNome, TblDescrizione FROM TabelleInDB ORDER BY rowid"))
      if (!row[1].IsNull() && row[1].Text()[0] != '*') tables.push_back(row[0].Text());
    return tables;
  }

  // With the default name each call overwrites the archive of the call before. A test that makes
  // two must finish with the first before making the second, or pass another name.
  fs::path WriteArchive(const std::vector<TarMember>& members, const std::string& name = "test.tar") {
    const fs::path path = root_ / name;
    WriteText(path, BuildTar(members));
    return path;
  }
  // Takes text already joined by Statements(), not a single bare statement. The header goes first,
  // as in an exported archive.
  fs::path ProjectArchive(const std::string& statements, const std::string& header = Header()) {
    return WriteArchive({{"ProjectInfo.txt", header}, {"ProjectData.sql", statements}});
  }

  // The plant of the round trip: devices in every state, users, panels with
  // time bands, display pages with device bytes and pictures, user lists and
  // Tolma blocks, with virtual and real identifiers; and a row of another
  // plant in the same tables.
  void MakePlant(int code) {
    // Code 7 gives "000007$". With five more digits a virtual identifier has 12 characters, the
    // same length as the real ones below, so only the '$' tells them apart.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%06d$", code);
    const std::string v = prefix;
    // The description carries quotes and a backslash, which an export has to write so that the
    // import reads the same text back.
    Insert("Impianti", {{"ImpCodice", code},
                        {"ImpDescrizione", "Palazzo \"Sole\" \\ nord"},
                        {"ImpMonitorFlag", 1},
                        {"ImpTelefono", "0039P12,T3"},
                        {"ImpPassword", "98076"},
                        {"ImpStato", "X"},
                        {"ImpProgramId", "Vyr"},
                        {"ImpDomain", "17"},
                        {"ImpGroup", 3},
                        {"ImpDiscover", 0}});
    const char* states = "?VIMXC#";
    // One device per state. Even positions get virtual identifiers and odd ones real ones, ending
    // in 1, 3 and 5, which the later tables refer to. Device 1 names 2 in DspCdcFiglio, and
    // DspCdcFratello leads from 2 to 3, 4 and 5; the other devices are NULL in both columns, so
    // NULLs take part in the round trip too. The last code, 1000000, breaks the sequence.
    for (int i = 0; i < 7; ++i) {
      const bool real = i % 2 == 1;
      Insert("Dispositivi",
             {{"ImpCodice", code},
              {"DspCodice", i == 6 ? 1000000 : i + 1},
              {"DspDescrizione", std::string("Dev\x80\xE9 ") + states[i]},
              {"DspProgramId", "Velmar"},
              {"DspNeuronId", real ? "04A1B7C3D9E" + std::to_string(i) : v + "0000" + std::to_string(i)},
              {"DspStato", std::string(1, states[i])},
              {"DspCdcFiglio", i == 0 ? TValue(2) : TValue()},
              {"DspCdcFratello", i > 0 && i < 4 ? TValue(i + 2) : TValue()}});
    }
    // Mixes values that matter only as a time of day, set on 1899-12-30, with a date at midnight,
    // and number-like texts such as "1252", which must come back as text.
    Insert("Velmar", {{"ImpCodice", code},
                      {"DspNeuronId", v + "00000"},
                      {"CfgAddr", 1},
                      {"CfgModeDCon1", 1},
                      {"CfgModeDCon2", 0},
                      {"CfgLu_Start", "1899-12-30 08:30:00"},
                      {"CfgLu_Stop", "1899-12-30 18:00:05"},
                      {"CfgMa_Start", "2008-03-15 00:00:00"},
                      {"CfgCodePage", "1252"},
                      {"UtnDefaultCodSegreto1", "1234"}});
    // Identifiers end in 00100 to 00102; the first is the one the virtual row of ListaDispositivi
    // names. The names hold a single byte above 0x7F that is not valid UTF-8, and the second line
    // a line break inside the value.
    for (int u = 0; u < 3; ++u)
      Insert("Utenti", {{"ImpCodice", code},
                        {"DspNeuronId", v + "0010" + std::to_string(u)},
                        {"UtnIndirizzoVyr", u + 10},
                        {"FntCodice", 1},
                        {"UtnNomeLinea1", std::string("M\xFCller ") + std::to_string(u)},
                        {"UtnNomeLinea2", "line\r\nbreak"},
                        {"UtnCodPersonalizzato", "10" + std::to_string(u)},
                        {"UtnDisplayOnPlate", 1},
                        {"UtnChgPersonalizzato", "TRUE"},
                        {"DspStato", u == 2 ? "C" : "V"},
                        {"UtnNomeAlias1", "Alias"}});
    // All 256 byte values in order as a picture, so that zero bytes, quotes, line ends and high
    // bytes each have to survive the text form of the archive.
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    const std::string deviceBytes = std::string("\x18 up \x19 down \xFE") + "\x80\x9F\xA0\xFF";
    Insert("Testi",
           {{"ImpCodice", code},
            {"DspNeuronId", v + "00000"},
            {"TstTipo", 1},
            {"TstPagina", 1},
            {"FntCodice", 1},
            {"TstMessaggioLinea1", deviceBytes},
            {"TstMessaggioLinea2", "say \"hi\""},
            {"TstStato", "M"}},
           "TstImmagine", everyByte);
    // The picture starts with zero bytes, so its length is given. Without the 3 the string would
    // end at the first zero and the picture would be empty.
    Insert("Testi",
           {{"ImpCodice", code},
            {"DspNeuronId", v + "00000"},
            {"TstTipo", 6},
            {"TstPagina", 2},
            {"FntCodice", 0},
            {"TstStato", "#"}},
           "TstImmagine", std::string("\0\0\x01", 3));
    Insert("ListaDispositivi", {{"ImpCodice", code},
                                {"DspNeuronId", v + "00000"},
                                {"DspNeuronIdList", v + "00100"},
                                {"DspStato", "X"}});
    Insert("ListaDispositivi", {{"ImpCodice", code},
                                {"DspNeuronId", "04A1B7C3D9E1"},
                                {"DspNeuronIdList", "04A1B7C3D9E3"},
                                {"DspStato", "?"}});
    Insert("Tolma",
           {{"ImpCodice", code}, {"DspNeuronId", "04A1B7C3D9E3"}, {"CfgLine1", 1}, {"Software", "T 1.2"}});
    Insert("TolmaBlocks", {{"ImpCodice", code},
                           {"DspNeuronId", "04A1B7C3D9E3"},
                           {"CfgIndex", 0},
                           {"CfgDeviceLine", 2},
                           {"CfgBlock", "A1"},
                           {"CfgUserFirst", 1},
                           {"CfgUserLast", 20}});
  }

  // Rows of plant `code` in `table` with the plant code and the plant part of
  // virtual identifiers taken out.
  std::vector<std::vector<TValue>> Comparable(const std::string& table, int code) {
    // Rows come in rowid order, so two plants compare equal only if the import inserted the rows
    // in the order the export read them.
    TQuery query("SELECT * FROM \"" + TDatabase::NormalizeTableName(table) +
                     "\" WHERE ImpCodice = :Code ORDER BY rowid",
                 kPlantDatabaseName);
    query.ParamByName("Code").SetAsInteger(code);
    query.Open();
    std::vector<std::vector<TValue>> rows;
    for (; !query.Eof(); query.Next()) {
      std::vector<TValue> row;
      for (int i = 0; i < query.FieldCount(); ++i) {
        TValue value = query.Fields(i).Value();
        const std::string& name = query.Fields(i).FieldName();
        if (name == "ImpCodice") value = TValue("code");
        if ((name == "DspNeuronId" || name == "DspNeuronIdList") && value.IsText() &&
            value.Text().find('$') != std::string::npos) {
          // Checks the prefix before it is dropped: 7 expects "000007$" and 12 expects "000012$".
          // The padding covers one- and two-digit codes only, so codes must stay below 100.
          EXPECT_EQ(value.Text().substr(0, 7), (code < 10 ? "00000" : "0000") + std::to_string(code) + "$");
          // Keeps the text from the '$' on, so 000007$00100 and 000012$00100 both become $00100.
          // Real identifiers hold no '$' and are compared whole.
          value = TValue(value.Text().substr(6));
        }
        row.push_back(value);
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  fs::path root_, folder_;
  // Tests may reset it to work without an open main module. Sql and PlantRows go through it and
  // must not be called until it is set again.
  std::unique_ptr<TDatMdlMain> main_;
  ScriptedPrompter prompter_;
};

// ---------------------------------------------------------------------------
// Export and import

TEST_F(ProjectArchiveTest, APlantReadsBackIdenticalUnderAnotherCode) {
  MakePlant(7);
  // A second plant in the same tables shows whether the export picks rows by plant code and the
  // import leaves other plants alone.
  MakePlant(8);
  WriteText(folder_ / "PlantNotes7.txt", "Notes of the plant\r\n\x80\x18");
  const fs::path archive = root_ / "Palazzo.tar";
  std::string error;
  ASSERT_TRUE(ExportProject(folder_.string(), archive.string(), 7, "Palazzo", &error)) << error;
  EXPECT_EQ(GetArchiveProjectName(archive.string()), "Palazzo");

  const auto members = ReadTar(ReadText(archive));
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "ProjectInfo.txt");
  EXPECT_EQ(
      members[0].second,
      "# Ostrel Corvida exported project archive\r\nVersion=4\r\nCreator=Corvida\r\nProject=Palazzo\r\n");
  EXPECT_EQ(members[1].first, "ProjectData.sql");
  EXPECT_EQ(members[2].first, "ProjectNotes.txt");

  std::string message;
  // The archive was made from plant 7, so every virtual identifier has to change its prefix on the
  // way to 12, while the real ones stay as they are.
  ASSERT_TRUE(ImportProject(folder_.string(), archive.string(), 12, message, {"Vyr"})) << message;
  EXPECT_EQ(message, "");
  int compared = 0;
  for (const std::string& table : PlantTables()) {
    const auto original = Comparable(table, 7);
    EXPECT_EQ(Comparable(table, 12), original) << table;
    compared += static_cast<int>(original.size());
  }
  // 18 rows, in the order plant, devices, Velmar, users, pages, user lists, Tolma and its block.
  // Without this sum the loop would also pass if every table came back empty. A row added to
  // MakePlant has to be added here.
  EXPECT_EQ(compared, 1 + 7 + 1 + 3 + 2 + 2 + 1 + 1);
  EXPECT_EQ(PlantRows(8), compared);  // the other plant was neither exported nor touched
  EXPECT_EQ(ReadText(folder_ / "PlantNotes12.txt"), "Notes of the plant\r\n\x80\x18");
}

TEST_F(ProjectArchiveTest, APlantWithoutNotesKeepsTheNotesOfTheTargetCode) {
  MakePlant(7);
  const fs::path archive = root_ / "p.tar";
  ASSERT_TRUE(ExportProject(folder_.string(), archive.string(), 7, "P"));
  const auto members = ReadTar(ReadText(archive));
  // MakePlant writes no notes file, so the archive holds only the header and the statements.
  EXPECT_EQ(members.size(), 2u);
  WriteText(folder_ / "PlantNotes12.txt", "keep");
  // Without the main database on that folder the archive uses one of its own.
  main_.reset();
  std::string message;
  ASSERT_TRUE(ImportProject(folder_.string(), archive.string(), 12, message)) << message;
  EXPECT_EQ(ReadText(folder_ / "PlantNotes12.txt"), "keep");
  // PlantRows works through main_, which is null since the reset above.
  main_ = std::make_unique<TDatMdlMain>();
  main_->DB.SetFolder(folder_.string());
  EXPECT_EQ(PlantRows(12), PlantRows(7));
}

TEST_F(ProjectArchiveTest, AMissingTableIsRecordedAndTheArchiveIsNeverImported) {
  MakePlant(7);
  Sql("DROP TABLE Gostel");
  const fs::path archive = root_ / "p.tar";
  std::string error;
  // The export reports failure but still leaves an archive behind, with the rows it could read and
  // a ProjectError.txt naming what it missed. That member is what makes the later import refuse
  // the archive.
  EXPECT_FALSE(ExportProject(folder_.string(), archive.string(), 7, "P", &error));
  EXPECT_NE(error.find("Gostel.db"), std::string::npos) << error;
  const auto members = ReadTar(ReadText(archive));
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1].first, "ProjectData.sql");
  EXPECT_NE(members[1].second.find("INSERT INTO \"Utenti.db\""), std::string::npos);
  EXPECT_EQ(members[2],
            std::make_pair(std::string("ProjectError.txt"), (folder_ / "Gostel.db").string() + ": missed"));
  EXPECT_EQ(GetArchiveProjectName(archive.string()), "");
  std::string message;
  EXPECT_FALSE(ImportProject(folder_.string(), archive.string(), 12, message));
  EXPECT_NE(message, "");
  EXPECT_EQ(PlantRows(12), 0);
}

TEST_F(ProjectArchiveTest, ExportWithoutTheTableListWritesNothing) {
  Sql("DROP TABLE TabelleInDB");
  const fs::path archive = root_ / "p.tar";
  std::string error;
  EXPECT_FALSE(ExportProject(folder_.string(), archive.string(), 7, "P", &error));
  EXPECT_NE(error.find("TabelleInDB"), std::string::npos) << error;
  // Differs from a single missing plant table, where a marked archive is written.
  EXPECT_FALSE(fs::exists(archive));
}

TEST_F(ProjectArchiveTest, HeadersDecideWhetherAndHowAnArchiveIsRead) {
  // Made to show each patch: the second code is NULL and the alias holds two blanks. UtnNomeAlias3
  // is not named at all, so unless a patch fills it, it reads back as NULL.
  const std::string user =
      "INSERT INTO \"Utenti.db\" (ImpCodice, DspNeuronId, UtnCodPersonalizzato, "
      "UtnCodPersonalizzatoDronik, UtnNomeAlias1) VALUES (" +
      P + ", \"000001$00100\", \"123\", NULL, \"  \")";
  // Written in lower case and placed twice in the archive without a version, so that removing
  // these statements must not depend on the case of keywords or table names.
  const std::string ulvan = "insert into \"ulvan.db\" (ImpCodice) VALUES (" + P + ")";
  struct Case {
    const char* what;
    std::vector<TarMember> members;
    // Being accepted and having a readable name are separate: an archive by another creator or
    // with empty statements still gives "Sample" but is refused. The last two fields are read for
    // accepted archives only.
    bool accepted;
    const char* name;        // GetArchiveProjectName
    const char* dronikCode;  // after the import
    bool aliasesPatched;
  };
  const std::string data = Statements({kPlantRow, user});
  const Case cases[] = {
      {"current", {{"ProjectInfo.txt", Header()}, {"ProjectData.sql", data}}, true, "Sample", "~", false},
      {"version 3, no creator",
       {{"ProjectInfo.txt", Header("3", "")}, {"ProjectData.sql", data}},
       true,
       "Sample",
       "~",
       true},
      {"no version: every patch",
       {{"ProjectInfo.txt", Header("")}, {"ProjectData.sql", Statements({ulvan, kPlantRow, ulvan, user})}},
       true,
       "Sample",
       "123",
       true},
      {"version 5", {{"ProjectInfo.txt", Header("5")}, {"ProjectData.sql", data}}, false, "", "~", false},
      {"another creator",
       {{"ProjectInfo.txt", Header("4", "Other")}, {"ProjectData.sql", data}},
       false,
       "Sample",
       "~",
       false},
      {"no header", {{"ProjectData.sql", data}}, false, "", "~", false},
      {"empty statements",
       {{"ProjectInfo.txt", Header()}, {"ProjectData.sql", ""}},
       false,
       "Sample",
       "~",
       false},
      {"error member",
       {{"ProjectInfo.txt", Header()}, {"ProjectData.sql", data}, {"ProjectError.txt", "x: missed"}},
       false,
       "",
       "~",
       false},
  };
  std::vector<std::string> traces;
  SetDebugOutputEnabled(true);
  // The sink keeps a reference to traces, so it is taken out again before the test ends and the
  // vector goes away.
  SetDebugOutputSink([&](const std::string& text) { traces.push_back(text); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what an accepted case left behind. The checks below read Utenti without a plant code
    // and would otherwise see the row of an earlier case.
    Sql("DELETE FROM Impianti; DELETE FROM Utenti;");
    const fs::path archive = WriteArchive(c.members);
    std::string message;
    EXPECT_EQ(ImportProject(folder_.string(), archive.string(), 12, message), c.accepted) << message;
    EXPECT_EQ(GetArchiveProjectName(archive.string()), c.name);
    if (!c.accepted) {
      EXPECT_NE(message, "");
      EXPECT_EQ(PlantRows(12), 0);
      continue;
    }
    EXPECT_EQ(Text("SELECT UtnCodPersonalizzatoDronik FROM Utenti"), c.dronikCode);
    // The patch gives 80 blanks. It applies to version 3 and to no version, while copying "123"
    // into the second code happens only without a version.
    EXPECT_EQ(Text("SELECT UtnNomeAlias3 FROM Utenti"), c.aliasesPatched ? std::string(80, ' ') : "~");
  }
  SetDebugOutputSink({});
  SetDebugOutputEnabled(false);
  // Exactly one trace over all cases: only the archive without a version is patched this way, and
  // its two ulvan statements are the ones counted.
  EXPECT_EQ(std::count(traces.begin(), traces.end(),
                       "INFO: PatchTarVersion1: TAR Version 1 patched, 2 SQL statement(s) removed"),
            1);
}

TEST_F(ProjectArchiveTest, HostileStatementsRefuseTheWholeArchive) {
  const std::string values = " VALUES (" + P + ", \"x\", \"V\")";
  // Each entry breaks one rule: another kind of statement, a fixed plant code, a table that holds
  // no plant rows, a system table, a subquery, a second statement, an unclosed list or text, an
  // unknown column, a NULL state, or a blob literal where a text belongs.
  const char* hostile[] = {
      "DELETE FROM \"Impianti.db\"",
      "INSERT INTO \"Impianti.db\" (ImpCodice, ImpDescrizione, ImpStato) VALUES (3, \"x\", \"V\")",
      "INSERT INTO \"TipiDispositivo.db\" (DspProgramId) VALUES (\"Evil\")",
      "INSERT INTO \"Monitor.db\" (MntMessage) VALUES (\"x\")",
      "INSERT INTO sqlite_master (ImpCodice) VALUES (%%%%%_ImpCodice_%%%%%)",
      "INSERT INTO \"Dispositivi.db\" (ImpCodice, DspNeuronId) VALUES (%%%%%_ImpCodice_%%%%%, (SELECT 1))",
      "INSERT INTO \"Dispositivi.db\" (ImpCodice, DspStato) VALUES (%%%%%_ImpCodice_%%%%%, \"V\"); DROP "
      "TABLE x",
      "INSERT INTO \"Dispositivi.db\" (ImpCodice, DspStato, DspCodice) VALUES (%%%%%_ImpCodice_%%%%%, \"V\"",
      "INSERT INTO \"Dispositivi.db\" (ImpCodice, DspStato) VALUES (%%%%%_ImpCodice_%%%%%, \"V",
      "INSERT INTO \"Dispositivi.db\" (ImpCodice, DspStato, NoSuchColumn) VALUES (%%%%%_ImpCodice_%%%%%, "
      "\"V\", 1)",
      "INSERT INTO \"Dispositivi.db\" (ImpCodice, DspStato) VALUES (%%%%%_ImpCodice_%%%%%, NULL)",
      "INSERT INTO \"Dispositivi.db\" (ImpCodice, DspStato) VALUES (%%%%%_ImpCodice_%%%%%, X'00')",
  };
  for (const std::string statement : hostile) {
    SCOPED_TRACE(statement);
    // The bad statement stands third, after two sound ones, so a refusal must also leave those two
    // unwritten. The repeated device row at the end would be refused as a duplicate, so the
    // message must name statement 3 to show the right cause.
    const fs::path archive = ProjectArchive(Statements({kPlantRow, kDeviceRow, statement, kDeviceRow}));
    std::string message;
    EXPECT_FALSE(ImportProject(folder_.string(), archive.string(), 12, message));
    EXPECT_NE(message.find("Statement 3"), std::string::npos) << message;
    EXPECT_EQ(PlantRows(12), 0);
    // Counts all plants, not only 12, since one of the statements tries to write plant 3.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Impianti"), 0);
  }
  EXPECT_TRUE(main_->DB.TableExists("TipiDispositivo"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TipiDispositivo WHERE DspProgramId = 'Evil'"), 0);
}

TEST_F(ProjectArchiveTest, BrokenOrHostileTarFilesAreRefusedWithNothingWritten) {
  const fs::path escape = root_ / "escaped";
  const std::string data = Statements({kPlantRow, kDeviceRow});
  // Sound header and statements with one bad member each: a path upwards, an absolute path, a
  // symbolic link, a hard link and a folder. Even the hard link to a member of the same archive is
  // refused.
  const std::vector<std::vector<TarMember>> archives = {
      {{"ProjectInfo.txt", Header()}, {"ProjectData.sql", data}, {"../x", "x"}},
      {{"ProjectInfo.txt", Header()}, {"ProjectData.sql", data}, {escape.string(), "x"}},
      {{"ProjectInfo.txt", Header()},
       {"ProjectData.sql", data},
       {"ProjectNotes.txt", "", '2', escape.string()}},
      {{"ProjectInfo.txt", Header()},
       {"ProjectData.sql", data},
       {"ProjectNotes.txt", "", '1', "ProjectInfo.txt"}},
      {{"ProjectInfo.txt", Header()}, {"sub", "", '5'}, {"ProjectData.sql", data}},
  };
  for (const auto& members : archives) {
    SCOPED_TRACE(members.back().name);
    const fs::path archive = WriteArchive(members);
    std::string message;
    EXPECT_FALSE(ImportProject(folder_.string(), archive.string(), 12, message));
    EXPECT_NE(message, "");
    EXPECT_EQ(GetArchiveProjectName(archive.string()), "");
  }
  // A tar cut inside its statements.
  const std::string whole =
      BuildTar({{"ProjectInfo.txt", Header()}, {"ProjectData.sql", data + std::string(2000, ' ')}});
  // The first 1024 bytes are the header member with its one data block. Of the next 700, 512 are
  // the tar header of ProjectData.sql, leaving 188 bytes of statements where over 2000 are
  // declared.
  WriteText(root_ / "cut.tar", whole.substr(0, 1024 + 700));
  std::string message;
  EXPECT_FALSE(ImportProject(folder_.string(), (root_ / "cut.tar").string(), 12, message));
  EXPECT_NE(message, "");
  EXPECT_FALSE(ImportProject(folder_.string(), (root_ / "absent.tar").string(), 12, message));

  EXPECT_EQ(PlantRows(12), 0);
  EXPECT_FALSE(fs::exists(escape));
  // Where "../x" would land if it were taken relative to the data folder.
  EXPECT_FALSE(fs::exists(root_ / "x"));
  EXPECT_FALSE(fs::exists(folder_ / "PlantNotes12.txt"));
}

TEST_F(ProjectArchiveTest, ArchivesWhoseRowsAreNotOnePlantAreRefusedWithNothingWritten) {
  // Uses device code 2 where kDeviceRow has 1, so a clash between them comes from the identifier
  // alone.
  auto device = [](const std::string& id) {
    return "INSERT INTO \"Dispositivi.db\" (ImpCodice, DspCodice, DspNeuronId, DspStato) VALUES (" + P +
           ", 2, \"" + id + "\", \"V\")";
  };
  auto page = [](int type, int number) {
    return "INSERT INTO \"Testi.db\" (ImpCodice, DspNeuronId, TstTipo, TstPagina, TstStato) VALUES (" + P +
           ", \"000001$00001\", " + std::to_string(type) + ", " + std::to_string(number) + ", \"V\")";
  };
  auto link = [](const std::string& user) {
    return "INSERT INTO \"ListaDispositivi.db\" (ImpCodice, DspNeuronId, DspNeuronIdList) VALUES (" + P +
           ", \"000001$00001\", \"" + user + "\")";
  };
  struct Case {
    const char* what;
    std::vector<std::string> statements;
    const char* reason;  // a part of the message; nullptr: accepted
  };
  // Keys are compared as they will be stored: 000009$00001 and 000001$00001 differ in the archive
  // but both become the target's $00001. A page is told apart by identifier, type and number, so
  // page(2, 1) may stand beside page(1, 1), and only the third page repeats a key.
  const Case cases[] = {
      {"no plant row", {kDeviceRow}, "no plant row"},
      {"two plant rows",
       {kPlantRow, kDeviceRow, kPlantRow},
       "Statement 3: the archive holds more than one plant"},
      {"a device row twice",
       {kPlantRow, kDeviceRow, kDeviceRow},
       "Two rows of table Dispositivi have the same key: DspNeuronId 0000"},
      {"a device twice under another plant's prefix",
       {kPlantRow, kDeviceRow, device("000009$00001")},
       "$00001"},
      {"a real identifier twice", {kPlantRow, device("04A1B7C3D9E1"), device("04A1B7C3D9E1")}, "Dispositivi"},
      {"a message page twice",
       {kPlantRow, page(1, 1), page(2, 1), page(1, 1)},
       "table Testi have the same key: DspNeuronId 0000"},
      {"a user link twice", {kPlantRow, link("000001$00100"), link("000001$00100")}, "ListaDispositivi"},
      {"distinct rows",
       {kPlantRow, kDeviceRow, device("04A1B7C3D9E1"), page(1, 1), page(1, 2), link("000001$00100"),
        link("000001$00101")},
       nullptr},
  };
  MakePlant(12);
  const int before = PlantRows(12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path archive = ProjectArchive(Statements(c.statements));
    std::string message;
    // Runs each archive as a new plant 13 and as a replacement of plant 12. A refusal must leave
    // 13 empty and 12 with all its old rows.
    for (const bool replace : {false, true}) {
      const int code = replace ? 12 : 13;
      EXPECT_EQ(ImportProject(folder_.string(), archive.string(), code, message, {"Vyr", replace}), !c.reason)
          << message;
      if (!c.reason) {
        // Each statement inserts one row. For the replaced plant the count also shows that none of
        // its old rows are left.
        EXPECT_EQ(PlantRows(code), static_cast<int>(c.statements.size()));
        continue;
      }
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
      EXPECT_EQ(PlantRows(code), replace ? before : 0);
    }
    // Lists just the tables the statements of this test write to. A table used by a new case has
    // to be added, or rows of plant 13 carry over into the next one.
    Sql("DELETE FROM Impianti WHERE ImpCodice = 13; DELETE FROM Dispositivi WHERE ImpCodice = 13; "
        "DELETE FROM Testi WHERE ImpCodice = 13; DELETE FROM ListaDispositivi WHERE ImpCodice = 13;");
    if (!c.reason) MakePlant(12);
  }
}

TEST_F(ProjectArchiveTest, MembersAndStatementsOverTheSizeBoundAreRefusedUnread) {
  const std::string data = Statements({kPlantRow, kDeviceRow});
  // One byte over the bound; the last import of this test, with notes of exactly the bound, must
  // pass.
  const std::string big(kMaxArchiveTextSize + 1, 'n');
  const std::string hugeText = "INSERT INTO \"Impianti.db\" (ImpCodice, ImpDescrizione, ImpStato) VALUES (" +
                               P + ", \"" + big + "\", \"V\")";
  struct Case {
    const char* what;
    std::vector<TarMember> members;
    const char* reason;
  };
  // The bound holds for each statement rather than for ProjectData.sql as a whole: in the last
  // case that member is over the bound too, yet the message names statement 2.
  const Case cases[] = {
      {"notes",
       {{"ProjectInfo.txt", Header()}, {"ProjectData.sql", data}, {"ProjectNotes.txt", big}},
       "ProjectNotes.txt is larger than 16 MB"},
      {"header",
       {{"ProjectInfo.txt", Header() + big}, {"ProjectData.sql", data}},
       "ProjectInfo.txt is larger than 16 MB"},
      {"statement",
       {{"ProjectInfo.txt", Header()}, {"ProjectData.sql", Statements({kPlantRow, hugeText})}},
       "Statement 2 is larger than 16 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path archive = WriteArchive(c.members);
    std::string message;
    EXPECT_FALSE(ImportProject(folder_.string(), archive.string(), 12, message));
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(PlantRows(12), 0);
    EXPECT_FALSE(fs::exists(folder_ / "PlantNotes12.txt"));
  }
  // A sound archive just under the bound still reads.
  const std::string notes(kMaxArchiveTextSize, 'n');
  std::string message;
  ASSERT_TRUE(ImportProject(
      folder_.string(),
      WriteArchive({{"ProjectInfo.txt", Header()}, {"ProjectData.sql", data}, {"ProjectNotes.txt", notes}})
          .string(),
      12, message))
      << message;
  // The size shows that the notes were written in full and not cut at the bound.
  EXPECT_EQ(fs::file_size(folder_ / "PlantNotes12.txt"), notes.size());
}

TEST_F(ProjectArchiveTest, OldTolmaRowsAreConvertedAndCheckedLikeEveryRow) {
  const fs::path archive = ProjectArchive(Statements({kPlantRow, OldTolmaStatement(P)}));
  std::string message;
  ASSERT_TRUE(ImportProject(folder_.string(), archive.string(), 12, message)) << message;
  EXPECT_EQ(Text("SELECT DspNeuronId FROM Tolma WHERE ImpCodice = 12"), "000012$00007");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TolmaBlocks WHERE ImpCodice = 12"), 15);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TolmaBlocks WHERE CfgIndex = 3"), 0);

  Sql("DELETE FROM Impianti; DELETE FROM Tolma; DELETE FROM TolmaBlocks;");
  // The same row with plant code 3 in place of the placeholder. Conversion must not let it past
  // the check that an archive writes only to the target plant.
  const fs::path foreign = ProjectArchive(Statements({kPlantRow, OldTolmaStatement("3")}));
  EXPECT_FALSE(ImportProject(folder_.string(), foreign.string(), 12, message));
  EXPECT_NE(message.find("Statement 2"), std::string::npos) << message;
  EXPECT_EQ(PlantRows(12) + PlantRows(3), 0);
}

TEST_F(ProjectArchiveTest, ThePlantKindDecidesOverGatewayPlants) {
  const std::string gateway =
      "INSERT INTO \"Norvik.db\" (ImpCodice, DspNeuronId) VALUES (" + P + ", \"000001$00002\")";
  // kPlantRow does not name ImpProgramId, so the kind passed to the import is what decides here.
  const fs::path archive = ProjectArchive(Statements({kPlantRow, gateway}));
  std::string message;
  EXPECT_FALSE(ImportProject(folder_.string(), archive.string(), 12, message, {"Vyr"}));
  EXPECT_EQ(message, "This is a Norvik plant and you are running in plain Vyr mode.");
  EXPECT_EQ(PlantRows(12), 0);
  // The same archive is accepted for the other kind, and the plant row then takes that kind as its
  // ImpProgramId.
  ASSERT_TRUE(ImportProject(folder_.string(), archive.string(), 12, message, {"Vusk"})) << message;
  EXPECT_EQ(Text("SELECT ImpProgramId FROM Impianti WHERE ImpCodice = 12"), "Vusk");
  EXPECT_EQ(Text("SELECT DspNeuronId FROM Norvik WHERE ImpCodice = 12"), "000012$00002");

  // A plant row that names its kind keeps it.
  const std::string namedKind =
      "INSERT INTO \"Impianti.db\" (ImpCodice, ImpStato, ImpProgramId) VALUES (" + P + ", \"V\", \"Vyr\")";
  // Goes in under 13, as 12 now holds the plant imported above.
  ASSERT_TRUE(ImportProject(folder_.string(), ProjectArchive(Statements({namedKind})).string(), 13, message,
                            {"Vusk"}));
  EXPECT_EQ(Text("SELECT ImpProgramId FROM Impianti WHERE ImpCodice = 13"), "Vyr");
}

TEST_F(ProjectArchiveTest, AReplaceRemovesTheOldPlantOnlyWhenTheNewOneIsIn) {
  MakePlant(12);
  const int before = PlantRows(12);
  // The plant row is sound and the second statement is not, so the import fails after it has
  // already met a valid new plant row. The old plant must still be whole, with its own
  // description.
  const fs::path hostile = ProjectArchive(Statements({kPlantRow, "DROP TABLE Impianti"}));
  std::string message;
  EXPECT_FALSE(ImportProject(folder_.string(), hostile.string(), 12, message, {"Vyr", true}));
  EXPECT_EQ(PlantRows(12), before);
  EXPECT_EQ(Text("SELECT ImpDescrizione FROM Impianti WHERE ImpCodice = 12"), "Palazzo \"Sole\" \\ nord");

  const fs::path sound = ProjectArchive(Statements({kPlantRow, kDeviceRow}));
  ASSERT_TRUE(ImportProject(folder_.string(), sound.string(), 12, message, {"Vyr", true})) << message;
  // Only the two new rows remain of the plant, which shows that the old ones were removed from
  // every table and not just from those the archive writes.
  EXPECT_EQ(PlantRows(12), 2);
  EXPECT_EQ(Text("SELECT ImpDescrizione FROM Impianti WHERE ImpCodice = 12"), "Sample");
  EXPECT_EQ(Text("SELECT DspNeuronId FROM Dispositivi WHERE ImpCodice = 12"), "000012$00001");
}

// ---------------------------------------------------------------------------
// Restore

TEST_F(ProjectArchiveTest, RestoringGivesOneFilePerMember) {
  const fs::path archive = WriteArchive(
      {{"Corvida.sqlite", ReadText(DeliveredTemplateDatabase())}, {"Readme.txt", "hello"}}, "Zero.tar");
  const fs::path target = root_ / "restored";
  std::string error;
  ASSERT_TRUE(RestoreDatabase(archive.string(), target.string(), &error)) << error;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  // The restore wrote under the folder's lock, whose file stays.
  EXPECT_EQ(names, (std::vector<std::string>{"Corvida.lock", "Corvida.sqlite", "Readme.txt"}));
  // Compared inside EXPECT_TRUE, since a failing EXPECT_EQ would print both database files.
  EXPECT_TRUE(ReadText(target / "Corvida.sqlite") == ReadText(DeliveredTemplateDatabase()));
  EXPECT_TRUE(CheckPath(target.string()));
}

TEST_F(ProjectArchiveTest, ABackupThatMarksAMissingTableStillRestores) {
  MakePlant(7);
  Sql("DROP TABLE Gostel");
  const fs::path backup = root_ / "backup.tar";
  BackupDatabase(folder_.string(), backup.string());  // false: a table is missing
  // The database and the marker of the missing table. The marker is not among the restored files
  // checked below.
  ASSERT_EQ(ReadTar(ReadText(backup)).size(), 2u);
  const fs::path target = root_ / "restored";
  std::string error;
  ASSERT_TRUE(RestoreDatabase(backup.string(), target.string(), &error)) << error;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Corvida.lock", "Corvida.sqlite"}));
  std::string missing;
  // The restore succeeds although the table is missing. It is this check on the restored folder
  // that reports it and names the table.
  EXPECT_FALSE(CheckPath(target.string(), &missing));
  EXPECT_EQ(missing, "Gostel.db");
}

TEST_F(ProjectArchiveTest, RestoreRefusesMembersOutsideTheFolder) {
  const fs::path escape = root_ / "escaped";
  // The sound member stands first in each archive, so the refusal must also keep that one from
  // being left in the target. A path into a subfolder is refused as well, although it would stay
  // inside.
  const std::vector<std::vector<TarMember>> archives = {
      {{"Corvida.sqlite", "db"}, {"../escaped", "x"}},
      {{"Corvida.sqlite", "db"}, {escape.string(), "x"}},
      {{"Corvida.sqlite", "db"}, {"link", "", '2', escape.string()}},
      {{"Corvida.sqlite", "db"}, {"sub/file", "x"}},
  };
  for (const auto& members : archives) {
    SCOPED_TRACE(members.back().name);
    // All cases share one target, so Corvida.sqlite left by one of them would also fail those
    // after it.
    const fs::path target = root_ / "restored";
    std::string error;
    EXPECT_FALSE(RestoreDatabase(WriteArchive(members).string(), target.string(), &error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(fs::exists(target / "Corvida.sqlite"));
  }
  // One check serves three cases: "../escaped" taken from the target, the absolute path and the
  // link's destination all name this same path.
  EXPECT_FALSE(fs::exists(escape));
}

}  // namespace
