// Programming the panel's lists: message pages with the logo, the door-open,
// aux and secret code lists, and the users list with their aliases.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <type_traits>

#include "platform/DebugOutput.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/NodeData.h"
#include "plugin-interface/RecordResults.h"
#include "plugins/DllVelmar/VelmarPanel.h"
#include "plugins/DllVelmar/bus/ListReading.h"
#include "plugins/DllVelmar/bus/PanelRows.h"
#include "plugins/DllVelmar/bus/VelmarBus.h"
#include "plugins/frame/BusRules.h"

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

// A record transfer's acknowledgements name neither the record nor the
// step: a late repeat of a data block's acknowledgement answers a checksum
// that never arrived, and the record is missing while its transfer seemed
// done. Only the list read back tells. A list is read to its end mark with
// room for a few records more than were written, so that records the panel
// holds and was not sent show too; false when a read fails.
template <typename Result>
bool ReadBack(const std::string& id, int table, std::size_t written, std::vector<Result>& entries,
              bool& tooMany) {
  TMainInterface& main = *MainInterface();
  const bool users = table == 7;
  const int limit = static_cast<int>(written) + 8;
  const bool read = ReadWholeList<Result>(
      entries,
      [&](Result& r) { return users ? main.ReadUserRecord(id, &r) : main.ReadTableRecord(id, table, &r); },
      [&](Result& r) {
        return users ? main.ReadUserRecordNext(id, &r) : main.ReadTableRecordNext(id, table, &r);
      },
      nullptr, limit);
  tooMany = !read && static_cast<int>(entries.size()) >= limit;
  if (!read && !tooMany)
    Trace("Velm: list " + std::to_string(table) + " of '" + id + "' could not be read back");
  return read || tooMany;
}

// The font a record's class byte can carry: 2 and 4 as they are, any other
// as 1.
int FontOnWire(int font) { return font == 2 || font == 4 ? font : 1; }

std::string Text(const char* english) { return MainInterface()->Translate(english); }

// A text as the installer reads it: the panel's code page converted back.
std::string Shown(const std::string& deviceText) {
  return MainInterface()->ConvertFromDeviceCodePage(deviceText);
}

// What one page record of a message list carries: a picture's bytes, or a
// text in the panel's code page with its font.
struct TPageSent {
  bool Picture = false;
  int Font = 0;
  std::string Text;
};

std::string PageShown(bool picture, const std::string& text) {
  return picture ? Format("picture of %d bytes", static_cast<int>(text.size())) : Shown(text);
}

// Whether message list `type` of the panel `id`, read back, holds `sent`:
// each record under the number the panel gives it equal to the record sent
// in that place. Every record missing, added or other is named.
bool PagesHeld(const std::string& id, int type, const std::vector<TPageSent>& sent) {
  std::vector<TRecordReadResult> entries;
  bool tooMany = false;
  if (!ReadBack(id, type, sent.size(), entries, tooMany)) return false;
  std::map<int, const TRecordReadResult*> held;
  bool same = !tooMany;
  for (const TRecordReadResult& entry : entries) {
    if (held.emplace(entry.Status, &entry).second) continue;
    same = HeldAsSent(id, Format("Message list %d, record %d", type, entry.Status), Text("none"),
                      Text("a second record")) &&
           same;
  }
  const int last = std::max(static_cast<int>(sent.size()), held.empty() ? 0 : held.rbegin()->first);
  for (int number = 1; number <= last; ++number) {
    const std::string field = Format("Message list %d, record %d", type, number);
    const auto found = held.find(number);
    if (static_cast<std::size_t>(number) > sent.size()) {
      if (found != held.end())
        same = HeldAsSent(id, field, Text("none"), PageShown(found->second->IsData, found->second->Text)) &&
               same;
      continue;
    }
    const TPageSent& page = sent[static_cast<std::size_t>(number) - 1];
    if (found == held.end()) {
      same = HeldAsSent(id, field, PageShown(page.Picture, page.Text), Text("missing")) && same;
      continue;
    }
    const TRecordReadResult& entry = *found->second;
    if (entry.IsData != page.Picture || entry.Text != page.Text) {
      same = HeldAsSent(id, field, PageShown(page.Picture, page.Text), PageShown(entry.IsData, entry.Text)) &&
             same;
    } else if (!page.Picture && entry.Selector != FontOnWire(page.Font)) {
      same = HeldAsSent(id, Format("Message list %d, record %d, font", type, number),
                        std::to_string(FontOnWire(page.Font)), std::to_string(entry.Selector)) &&
             same;
    }
  }
  if (tooMany)
    same = HeldAsSent(id, Format("Message list %d", type),
                      Format("%d records", static_cast<int>(sent.size())), Text("more records")) &&
           same;
  return same;
}

// One record of the users list as sent: the user's call address (the
// record's key), code, font and name (as the panel gives it back: its code
// page converted, tabs as blanks).
struct TUserSent {
  int Key = 0;
  std::string Code;
  int Font = 0;
  std::string Name;
};

bool SameUser(const TUserSent& sent, const TUserRecordReadResult& held) {
  return held.Key == sent.Key && held.Text1 == sent.Code && held.Selector == FontOnWire(sent.Font) &&
         held.Name == sent.Name;
}

// Whether the users list of the panel `id`, read back, holds `sent`: the
// records of each call address, as the panel keys them, equal to those sent
// with it (a user's name and aliases share the address). Every record
// missing, added or other is named by its address.
bool UsersHeld(const std::string& id, const std::vector<TUserSent>& sent) {
  std::vector<TUserRecordReadResult> entries;
  bool tooMany = false;
  if (!ReadBack(id, 7, sent.size(), entries, tooMany)) return false;
  std::map<int, std::vector<const TUserSent*>> sentByKey;
  std::map<int, std::vector<const TUserRecordReadResult*>> heldByKey;
  for (const TUserSent& user : sent) sentByKey[user.Key].push_back(&user);
  for (const TUserRecordReadResult& entry : entries) heldByKey[entry.Key].push_back(&entry);
  std::set<int> keys;
  for (const auto& [key, list] : sentByKey) keys.insert(key);
  for (const auto& [key, list] : heldByKey) keys.insert(key);
  bool same = !tooMany;
  for (const int key : keys) {
    std::vector<const TUserSent*> wanted = sentByKey[key];
    std::vector<const TUserRecordReadResult*> got = heldByKey[key];
    // Records equal to one sent under the address are paired first, in any
    // order: what is left differs.
    for (auto w = wanted.begin(); w != wanted.end();) {
      const auto match =
          std::find_if(got.begin(), got.end(), [&](const auto* h) { return SameUser(**w, *h); });
      if (match == got.end()) {
        ++w;
        continue;
      }
      got.erase(match);
      w = wanted.erase(w);
    }
    for (std::size_t i = 0; i < wanted.size() || i < got.size(); ++i) {
      const std::string field = Format("Users list record %d", key);
      if (i >= got.size()) {
        same = HeldAsSent(id, field, wanted[i]->Name, Text("missing")) && same;
      } else if (i >= wanted.size()) {
        same = HeldAsSent(id, field, Text("none"), got[i]->Name) && same;
      } else if (got[i]->Text1 != wanted[i]->Code) {
        same =
            HeldAsSent(id, Format("Users list record %d, code", key), wanted[i]->Code, got[i]->Text1) && same;
      } else if (got[i]->Selector != FontOnWire(wanted[i]->Font)) {
        same = HeldAsSent(id, Format("Users list record %d, font", key),
                          std::to_string(FontOnWire(wanted[i]->Font)), std::to_string(got[i]->Selector)) &&
               same;
      } else {
        same =
            HeldAsSent(id, Format("Users list record %d, name", key), wanted[i]->Name, got[i]->Name) && same;
      }
    }
  }
  if (tooMany)
    same = HeldAsSent(id, Text("Users list"), Format("%d records", static_cast<int>(sent.size())),
                      Text("more records")) &&
           same;
  return same;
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

// A record of a code list as a read-back names it: by its number, never its
// code.
std::string RecordOf(const CodeList& list, int number) {
  if (list.table == kDoorOpen.table) return Format("Door-open code list, record %d", number);
  if (list.table == kAux.table) return Format("Aux code list, record %d", number);
  return Format("Secret code list, record %d", number);
}

// One code record as sent: the code, and for a secret code the relay
// module's address (the record's key) and the relay (two bits of its class
// byte).
struct TCodeSent {
  std::string Code;
  int Module = 0;
  int Relay = 0;
};

// Whether the code list of the panel `id`, read back, holds `sent`: each
// code sent once, a secret code with its module and relay. The codes never
// show: a difference names the list and the record's number (its place in
// the sending for a code missing or other, the panel's number for one not
// sent). The caller keeps the host masking code records.
template <typename Result>
bool CodesHeld(const std::string& id, const CodeList& list, const std::vector<TCodeSent>& sent) {
  std::vector<Result> entries;
  bool tooMany = false;
  if (!ReadBack(id, list.table, sent.size(), entries, tooMany)) return false;
  std::vector<const Result*> left;
  for (const Result& entry : entries) left.push_back(&entry);
  bool same = !tooMany;
  for (std::size_t n = 0; n < sent.size(); ++n) {
    const int number = static_cast<int>(n) + 1;
    // A code sent twice (a secret code for two relays) is held twice: the
    // record equal in every field is taken first.
    auto found = std::find_if(left.begin(), left.end(), [&](const Result* r) {
      if constexpr (std::is_same_v<Result, TKeyedCodeRecordReadResult>)
        return r->Text1 == sent[n].Code && r->Key == sent[n].Module && r->SelectorBits == (sent[n].Relay & 3);
      return r->Text1 == sent[n].Code;
    });
    if (found == left.end())
      found =
          std::find_if(left.begin(), left.end(), [&](const Result* r) { return r->Text1 == sent[n].Code; });
    if (found == left.end()) {
      same = HeldAsSent(id, RecordOf(list, number), Text("its code"), Text("no such code")) && same;
      continue;
    }
    if constexpr (std::is_same_v<Result, TKeyedCodeRecordReadResult>) {
      const std::string field = RecordOf(list, number);
      same = HeldAsSent(id, field + " " + Text("relay module"), std::to_string(sent[n].Module),
                        std::to_string((*found)->Key)) &&
             same;
      same = HeldAsSent(id, field + " " + Text("relay"), std::to_string(sent[n].Relay & 3),
                        std::to_string((*found)->SelectorBits)) &&
             same;
    }
    left.erase(found);
  }
  for (const Result* extra : left)
    same = HeldAsSent(id, RecordOf(list, extra->Status), Text("none"), Text("a code not sent")) && same;
  if (tooMany)
    same = HeldAsSent(id, RecordOf(list, static_cast<int>(sent.size()) + 1), Text("none"),
                      Text("more records")) &&
           same;
  return same;
}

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
    std::vector<TCodeSent> sent;
    for (query->First(); !query->Eof(); query->Next()) {
      ++count;
      // The code itself is a secret: the status and the traces give its number.
      Status(Format("Updating %s code list on %s", list.word, id.c_str()) + " (" + std::to_string(count) +
             ")");
      TCodeSent record{query->FieldByName("Codice").AsString(), 0, 0};
      if (!list.column) {
        record.Module = query->FieldByName("IndirizzoVyr").AsInteger();
        record.Relay = query->FieldByName("Rele").AsInteger();
      }
      sent.push_back(record);
      const bool written =
          list.column ? main.WriteRecordDefault(id, list.table, record.Code)
                      : main.WriteTextRecord(id, list.table, record.Code, record.Module, record.Relay);
      if (!written) {
        Trace(Format(list.writeTrace, count, id.c_str()));
        return false;
      }
    }
    // Nothing vouches for a record's arrival but the list read back; the
    // host masks the records coming in as well while codes are on.
    Status(Format("Checking %s code list on %s", list.word, id.c_str()));
    const bool held = list.column ? CodesHeld<TCodeRecordReadResult>(id, list, sent)
                                  : CodesHeld<TKeyedCodeRecordReadResult>(id, list, sent);
    if (held) Status("");
    return held;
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
    std::vector<TPageSent> sent;
    if (type == 1 && showLogo) {
      std::string logo;
      if (!LoadLogo(logo)) return false;
      done = main.WriteRawRecord(id, 1, logo);
      sent.push_back({true, 0, logo});
    }
    for (pages->First(); done && !pages->Eof(); pages->Next()) {
      const int font = pages->FieldByName("FntCodice").AsInteger();
      if (font == 0) {
        sent.push_back({true, 0, pages->FieldByName("TstImmagine").AsString()});
        done = main.WriteRawRecord(id, type, sent.back().Text);
        continue;
      }
      const int width = main.GetFontLineLength(static_cast<std::uint8_t>(font));
      if (width == 0 || main.GetFontLineCount(static_cast<std::uint8_t>(font)) == 0) return false;
      const std::string lines[4] = {pages->FieldByName("TstMessaggioLinea1").AsString(),
                                    pages->FieldByName("TstMessaggioLinea2").AsString(),
                                    pages->FieldByName("TstMessaggioLinea3").AsString(),
                                    pages->FieldByName("TstMessaggioLinea4").AsString()};
      sent.push_back({false, font, JoinRows(lines, width)});
      done = main.WriteRecord(id, type, font, sent.back().Text);
    }
    done = done && PagesHeld(id, type, sent);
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
    std::vector<TUserSent> sent;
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
        // The panel gives a name back in the installer's characters, tabs
        // as blanks; a released address (-1) is the key FFFF.
        std::string name = main.ConvertFromDeviceCodePage(main.ConvertToDeviceCodePage(names[n]));
        std::replace(name.begin(), name.end(), '\t', ' ');
        sent.push_back({address == -1 ? -1 : address & 0xFFFF, code, font, name});
      }
    }
    if (!UsersHeld(id, sent)) return false;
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
