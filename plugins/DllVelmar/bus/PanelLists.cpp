// Programming the panel's lists: message pages with the logo, the door-open,
// aux and secret code lists, and the users list with their aliases.
#include <cctype>

#include "platform/DebugOutput.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "plugin-interface/RecordResults.h"
#include "plugins/DllVelmar/bus/ListReading.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/DllVelmar/bus/PanelRows.h"
#include "plugins/DllVelmar/bus/VelmarBus.h"

namespace velmar {

using rows::Format;
using rows::Status;

std::string JoinRows(const std::string (&lines)[4], int width) {
  TMainInterface& main = *MainInterface();
  std::string text;
  for (const std::string& line : lines) text += main.FitToWidth(main.DecodeEscapes(line), width);
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

namespace {

std::string IdOf(TTreeNode* node) {
  const TTreeNodeDeviceData* data = NodeData(node);
  return data ? data->PhysicalId : std::string();
}

void Trace(const std::string& text) { DebugOutput(text.c_str()); }

// Whether list `table` of the panel `id`, read back to its end, holds
// `written` records. A record transfer's acknowledgements name neither the
// record nor the step: a late repeat of a data block's acknowledgement
// answers a checksum that never arrived, and the record is missing while its
// transfer seemed done. Only the list read back tells.
template <typename Result>
bool ListHolds(const std::string& id, int table, std::size_t written) {
  TMainInterface& main = *MainInterface();
  std::vector<Result> entries;
  const bool users = table == 7;
  const bool read = ReadWholeList<Result>(
      entries,
      [&](Result& r) { return users ? main.ReadUserRecord(id, &r) : main.ReadTableRecord(id, table, &r); },
      [&](Result& r) { return users ? main.ReadUserRecordNext(id, &r) : main.ReadTableRecordNext(id, table, &r); },
      nullptr, static_cast<int>(written) + 1);
  if (read && entries.size() == written) return true;
  Trace("Velm: list " + std::to_string(table) + " of '" + id + "' does not hold the records sent");
  return false;
}

struct CodeList {
  int table;
  const char* column;
  const char* word;
  const char* deletionTrace;
  const char* writeTrace;
};

constexpr CodeList kDoorOpen{8, "UtnDefaultCodApriporta", "door",
                             "Errore: cancellazione lista codici apriporta su '%s' fallita",
                             "Errore: invio codice apriporta #%d su '%s' fallita"};
constexpr CodeList kAux{10, "UtnDefaultCodAusiliario", "aux",
                        "Errore: cancellazione lista codici ausiliari su '%s' fallita",
                        "Errore: invio codice ausiliari #%d su '%s' fallita"};
constexpr CodeList kSecret{9, nullptr, "secret", "Errore: cancellazione lista codici segreti su '%s' fallita",
                           "Errore: invio codice segreto #%d su '%s' fallita"};

// The selections of one code column for the panel: its live users' codes,
// then the panel's own, joined so that each distinct code comes once.
std::string CodeQuery(const std::string& code, const std::string& module, const std::string& relay) {
  const std::string columns =
      code + " AS Codice" +
      (module.empty() ? std::string() : ", " + module + " AS IndirizzoVyr, " + relay + " AS Rele");
  return "SELECT " + columns +
         " FROM ListaDispositivi l JOIN Utenti u ON u.DspNeuronId = l.DspNeuronIdList"
         " WHERE l.ImpCodice = :plant AND l.DspNeuronId = :panel AND COALESCE(l.DspStato, '') <> 'C'"
         " AND COALESCE(u.DspStato, '') <> 'C' AND COALESCE(" +
         code +
         ", '') <> ''"
         " UNION SELECT " +
         columns +
         " FROM Dispositivi d JOIN Velmar u ON u.DspNeuronId = d.DspNeuronId"
         " WHERE d.ImpCodice = :plant AND d.DspNeuronId = :panel AND COALESCE(d.DspStato, '') <> 'C'"
         " AND COALESCE(" +
         code + ", '') <> ''";
}

bool ProgramCodeList(TTreeNode* node, const CodeList& list) {
  TMainInterface& main = *MainInterface();
  const std::string id = IdOf(node);
  try {
    std::string sql;
    if (list.column) {
      sql = CodeQuery(std::string("u.") + list.column, {}, {});
    } else {
      for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string part =
            CodeQuery("u.UtnDefaultCodSegreto" + n, "COALESCE(u.UtnDefaultIndirizzoFarsel" + n + ", 0)",
                      "COALESCE(u.UtnDefaultIndiceRele" + n + ", 0)");
        sql += (sql.empty() ? "" : " UNION ") + part;
      }
    }
    auto query = rows::Select(
        sql, {{"plant", TValue(static_cast<long long>(main.GetPlantCode()))}, {"panel", TValue(id)}});
    if (!main.DeleteDatabaseList(id, list.table)) {
      Trace(Format(list.deletionTrace, id.c_str()));
      return false;
    }
    // The records of these lists are codes: the host masks them in its traces.
    struct CodeRecords {
      TMainInterface& main;
      explicit CodeRecords(TMainInterface& m) : main(m) { main.SetCodeRecordWrites(true); }
      ~CodeRecords() { main.SetCodeRecordWrites(false); }
    } codeRecords{main};
    int count = 0;
    for (query->First(); !query->Eof(); query->Next()) {
      ++count;
      // The code itself is a secret: the status and the traces give its number.
      Status(Format("Updating %s code list on %s", list.word, id.c_str()) + " (" + std::to_string(count) +
             ")");
      const std::string code = query->FieldByName("Codice").AsString();
      const bool written = list.column ? main.WriteRecordDefault(id, list.table, code)
                                       : main.WriteTextRecord(id, list.table, code,
                                                              query->FieldByName("IndirizzoVyr").AsInteger(),
                                                              query->FieldByName("Rele").AsInteger());
      if (!written) {
        Trace(Format(list.writeTrace, count, id.c_str()));
        return false;
      }
    }
    // The code lists are not read back: a read would bring the codes into
    // the debug output, which the host masks only on their way out.
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool ProgramMessageType(const std::string& id, int type, bool showLogo) {
  TMainInterface& main = *MainInterface();
  Status(Format("Syncronizing messages on %s (%s)", id.c_str(), std::to_string(type).c_str()));
  try {
    auto pages = rows::Select(
        "SELECT * FROM Testi WHERE ImpCodice = :plant AND DspNeuronId = :panel AND TstTipo = :type"
        " AND TstStato <> 'C' ORDER BY TstPagina",
        {{"plant", TValue(static_cast<long long>(main.GetPlantCode()))},
         {"panel", TValue(id)},
         {"type", TValue(static_cast<long long>(type))}});
    if (!main.DeleteDatabaseList(id, type)) return false;
    bool done = true;
    std::size_t written = 0;
    if (type == 1 && showLogo) {
      std::string logo;
      if (!LoadLogo(logo)) return false;
      done = main.WriteRawRecord(id, 1, logo);
      ++written;
    }
    for (pages->First(); done && !pages->Eof(); pages->Next(), ++written) {
      const int font = pages->FieldByName("FntCodice").AsInteger();
      if (font == 0) {
        done = main.WriteRawRecord(id, type, pages->FieldByName("TstImmagine").AsString());
        continue;
      }
      const int width = main.GetFontLineLength(static_cast<std::uint8_t>(font));
      if (width == 0 || main.GetFontLineCount(static_cast<std::uint8_t>(font)) == 0) return false;
      const std::string lines[4] = {pages->FieldByName("TstMessaggioLinea1").AsString(),
                                    pages->FieldByName("TstMessaggioLinea2").AsString(),
                                    pages->FieldByName("TstMessaggioLinea3").AsString(),
                                    pages->FieldByName("TstMessaggioLinea4").AsString()};
      done = main.WriteRecord(id, type, font, JoinRows(lines, width));
    }
    done = done && ListHolds<TRecordReadResult>(id, type, written);
    if (done) Status("");
    return done;
  } catch (...) {
    return false;
  }
}

bool ProgramMessages(TTreeNode* node, bool showLogo) {
  TMainInterface& main = *MainInterface();
  const std::string id = IdOf(node);
  const std::vector<rows::TBinding> key = {{"plant", TValue(static_cast<long long>(main.GetPlantCode()))},
                                           {"panel", TValue(id)}};
  try {
    auto types = rows::Select(
        "SELECT DISTINCT TstTipo FROM Testi WHERE ImpCodice = :plant AND DspNeuronId = :panel AND TstStato "
        "<> 'C'"
        " ORDER BY TstTipo",
        key);
    for (types->First(); !types->Eof(); types->Next())
      if (!ProgramMessageType(id, types->FieldByName("TstTipo").AsInteger(), showLogo)) return false;
    rows::Execute("DELETE FROM Testi WHERE ImpCodice = :plant AND DspNeuronId = :panel AND TstStato = 'C'",
                  key);
    rows::Execute("UPDATE Testi SET TstStato = 'X' WHERE ImpCodice = :plant AND DspNeuronId = :panel", key);
    return true;
  } catch (...) {
    return false;
  }
}

bool ProgramDoorOpenCodes(TTreeNode* node) { return ProgramCodeList(node, kDoorOpen); }
bool ProgramAuxCodes(TTreeNode* node) { return ProgramCodeList(node, kAux); }
bool ProgramSecretCodes(TTreeNode* node) { return ProgramCodeList(node, kSecret); }

bool ProgramUsersList(TTreeNode* node) {
  TMainInterface& main = *MainInterface();
  const std::string id = IdOf(node);
  const std::vector<rows::TBinding> key = {{"plant", TValue(static_cast<long long>(main.GetPlantCode()))},
                                           {"panel", TValue(id)}};
  try {
    int first = -1;
    int last = -1;
    if (TTreeNode* controller = main.FindAncestorByClass(node, kBlockControllerClass)) {
      auto number = [&](const char* caption) {
        const std::string text = main.GetData(controller, main.Translate(caption));
        try {
          std::size_t used = 0;
          const int value = std::stoi(text, &used);
          return used == text.size() ? value : -1;
        } catch (...) {
          return -1;
        }
      };
      first = number("Garvo User First");
      last = number("Garvo User Last");
    }
    std::string table = main.GetDataTableName(kUserClass);
    if (const std::size_t dot = table.find('.'); dot != std::string::npos) table.resize(dot);
    if (table.empty()) table = "Utenti";
    for (const char c : table)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    auto users = rows::Select(
        "SELECT u.* FROM " + table +
            " u JOIN ListaDispositivi l ON l.DspNeuronIdList = u.DspNeuronId AND l.ImpCodice = :plant"
            " AND l.DspNeuronId = :panel AND COALESCE(l.DspStato, '') <> 'C'"
            " WHERE u.ImpCodice = :plant AND COALESCE(u.DspStato, '') <> 'C' ORDER BY u.UtnIndirizzoVyr",
        key);
    if (!main.DeleteDatabaseList(id, 7)) {
      Trace(Format("Errore: cancellazione lista utenti su '%s' fallita", id.c_str()));
      return false;
    }
    std::size_t written = 0;
    for (users->First(); !users->Eof(); users->Next()) {
      const int address = users->FieldByName("UtnIndirizzoVyr").AsInteger();
      Status(main.Translate("Syncronizing user-entry panel associations") + " " + node->Text() + " (" + id +
             ":" + std::to_string(address) + ")");
      std::string code = users->FieldByName("UtnCodPersonalizzato").AsString();
      const bool inRange = address >= first && address <= last;
      if (!inRange) {
        const std::string other = users->FieldByName("UtnCodPersonalizzatoDronik").AsString();
        if (!other.empty()) code = other;
      }
      const int font = users->FieldByName("FntCodice").AsInteger();
      const int width = main.GetFontLineLength(static_cast<std::uint8_t>(font));
      std::vector<std::string> names;
      if (users->FieldByName("UtnDisplayOnPlate").AsBoolean()) {
        const std::string rowsOfName[4] = {
            users->FieldByName("UtnNomeLinea1").AsString(), users->FieldByName("UtnNomeLinea2").AsString(),
            users->FieldByName("UtnNomeLinea3").AsString(), users->FieldByName("UtnNomeLinea4").AsString()};
        names.push_back(JoinRows(rowsOfName, width));
        for (const char* column : {"UtnNomeAlias1", "UtnNomeAlias2", "UtnNomeAlias3"}) {
          const std::string alias = users->FieldByName(column).AsString();
          const std::string aliasRows[4] = {
              main.GetFixedField(alias, 0, 20), main.GetFixedField(alias, 1, 20),
              main.GetFixedField(alias, 2, 20), main.GetFixedField(alias, 3, 20)};
          const std::string text = JoinRows(aliasRows, width);
          if (!text.empty()) names.push_back(text);
        }
      } else {
        names.emplace_back();
      }
      for (std::size_t n = 0; n < names.size(); ++n) {
        if (!main.WriteUserRecord(id, address, code, font, names[n])) {
          Trace(Format("Errore: invio utente #'%d' (alias %d) su '%s' fallita", address, static_cast<int>(n),
                       id.c_str()));
          return false;
        }
        ++written;
      }
    }
    if (!ListHolds<TUserRecordReadResult>(id, 7, written)) return false;
    rows::Execute(
        "DELETE FROM ListaDispositivi WHERE ImpCodice = :plant AND DspNeuronId = :panel AND DspStato = 'C'",
        key);
    rows::Execute(
        "UPDATE ListaDispositivi SET DspStato = 'X' WHERE ImpCodice = :plant AND DspNeuronId = :panel", key);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace velmar
