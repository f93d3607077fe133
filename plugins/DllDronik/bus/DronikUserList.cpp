// The switchboard's user list (its list 7): programmed from the users linked
// to it, with their aliases, and read back into the plant's users, links
// and aliases, creating the users the plant does not know.
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/NodeData.h"
#include "plugin-interface/RecordResults.h"
#include "plugins/DllDronik/DronikSwitchboard.h"
#include "plugins/DllDronik/bus/DronikBus.h"
#include "plugins/frame/BoundStatements.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/frame/TranslatedFormats.h"

namespace dronik {
namespace {

constexpr int kUserList = 7;
constexpr int kAliasWidth = 20;
// The most records one list can hold: they are numbered by a 16-bit word.
constexpr int kMaxListEntries = 65535;
constexpr const char* kNameFields[4] = {"UtnNomeLinea1", "UtnNomeLinea2", "UtnNomeLinea3", "UtnNomeLinea4"};
// StoreRecord puts a new alias in the first empty field in this order, and ProgramUserList sends
// the aliases in the same order.
constexpr const char* kAliasFields[3] = {"UtnNomeAlias1", "UtnNomeAlias2", "UtnNomeAlias3"};

void Trace(const std::string& text) { DebugOutput(text.c_str()); }

void Status(const std::string& text) {
  if (TMainInterface* main = MainInterface()) main->UserInterfaceCommand(uicSetStatusText, text);
}

// The checked translation of "Reading users data of %s: %d" filled in.
std::string ReadingStatus(const std::string& name, int count) {
  return FormatTextAndNumber("Reading users data of %s: %d", name, count);
}

std::string TrimRight(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : TrimRight(text.substr(first));
}

// Four lines, each with its escapes resolved and fitted to `width`, joined,
// trailing blanks removed.
std::string DisplayText(const std::array<std::string, 4>& lines, int width) {
  // Escapes are resolved before fitting, so that the width counts displayed characters. Blanks
  // between the lines stay, because they keep each line at its own multiple of the width, where
  // StoreRecord looks for it. Four blank lines give an empty text, by which ProgramUserList
  // recognises an unused alias.
  TMainInterface& main = *MainInterface();
  std::string text;
  for (const std::string& line : lines) text += main.FitToWidth(main.DecodeEscapes(line), width);
  return TrimRight(text);
}

std::array<std::string, 4> AliasLines(const std::string& alias) {
  TMainInterface& main = *MainInterface();
  std::array<std::string, 4> lines;
  for (int j = 0; j < 4; ++j) lines[static_cast<std::size_t>(j)] = main.GetFixedField(alias, j, kAliasWidth);
  return lines;
}

// A strict integer of a block controller's variable; -1 when it is not one.
int StrictNumber(TTreeNode* node, const char* caption) {
  const std::string text = MainInterface()->GetData(node, TranslateText(caption));
  // A result of 0 is ambiguous, since it also stands for text that is not a number. It counts only
  // when the text is exactly "0"; "00", for example, gives -1.
  const int value = DecimalOrZero(text);
  return value != 0 || text == "0" ? value : -1;
}

// The user range of the block controller above switchboard `node`; -1 and
// -1 (no address inside) without one.
std::pair<int, int> ControllerUserRange(TTreeNode* node) {
  // With -1 and -1 every address from 0 up lies above the range, so both programming and reading
  // treat each such user as outside a controller and work with the switchboard code.
  std::pair<int, int> range{-1, -1};
  if (TTreeNode* controller = BlockControllerOf(node)) {
    range.first = StrictNumber(controller, "Garvo User First");
    range.second = StrictNumber(controller, "Garvo User Last");
  }
  return range;
}

// Stores one record read back: the user (made when unknown), a new alias,
// the switchboard's own code of a known user, and the link of switchboard
// `myId` to the user. `range` is the user range of the switchboard's block
// controller: a user outside it was sent its switchboard code.
void StoreRecord(const TUserRecordReadResult& entry, const std::string& myId, int plant,
                 const std::string& nodeText, int count, std::pair<int, int> range) {
  TMainInterface& main = *MainInterface();
  // The record's selector is its font, whose line length cuts the name into four lines. The same
  // number is saved in FntCodice, from which ProgramUserList takes the font and width when it
  // sends the user again.
  const int width = main.GetFontLineLength(entry.Selector);
  std::array<std::string, 4> lines;
  for (int k = 0; k < 4; ++k)
    lines[static_cast<std::size_t>(k)] = width > 0 ? main.GetFixedField(entry.Name, k, width) : std::string();
  const TValue plantValue(plant);
  const TValue key(static_cast<int>(entry.Key));
  // The address within the plant decides whether a user is known; the name plays no part. Several
  // records with one address are therefore one user with aliases.
  auto user = OpenBoundQuery("SELECT * FROM Utenti WHERE ImpCodice = :plant AND UtnIndirizzoVyr = :key",
                             {{"plant", plantValue}, {"key", key}});
  std::string userId;
  if (user->Eof()) {
    Status(ReadingStatus(nodeText, count));
    userId = main.NewVirtualId(0);
    // The exception leaves the loop in ReadUserList and ends the whole reading as failed, before a
    // row without an identifier can be written.
    if (userId.empty()) throw EDatabaseError("no virtual identifier left");
    // A user read with a name shows it, so that the next programming sends it again.
    const bool named = !Trimmed(entry.Name).empty();
    // Both code columns receive the code read, so a new user has a value whichever of them
    // ProgramUserList picks by address.
    ExecuteBound(
        "INSERT INTO Utenti (ImpCodice, UtnIndirizzoVyr, UtnCodPersonalizzatoDronik, UtnCodPersonalizzato,"
        " FntCodice, UtnNomeLinea1, UtnNomeLinea2, UtnNomeLinea3, UtnNomeLinea4, DspNeuronId, DspStato,"
        " UtnDisplayOnPlate) VALUES (:plant, :key, :code, :code, :font, :l1, :l2, :l3, :l4, :id, 'X', "
        ":named)",
        {{"plant", plantValue},
         {"key", key},
         {"code", TValue(entry.Text1)},
         {"font", TValue(static_cast<int>(entry.Selector))},
         {"l1", TValue(lines[0])},
         {"l2", TValue(lines[1])},
         {"l3", TValue(lines[2])},
         {"l4", TValue(lines[3])},
         {"id", TValue(userId)},
         {"named", TValue(named)}});
    // The user also gets a device row under the same identifier, described by the first name line
    // only.
    ExecuteBound(
        "INSERT INTO Dispositivi (ImpCodice, DspNeuronId, DspDescrizione, DspProgramId, DspStato)"
        " VALUES (:plant, :id, :text, 'USER', '#')",
        {{"plant", plantValue}, {"id", TValue(userId)}, {"text", TValue(lines[0])}});
  } else {
    userId = user->FieldByName("DspNeuronId").AsString();
    // Outside the controller's range the code the switchboard holds is the
    // user's switchboard code (programming sends the block code in its
    // place only while the user has none): the user keeps it.
    if (entry.Key < range.first || entry.Key > range.second) {
      if (entry.Text1 != user->FieldByName("UtnCodPersonalizzatoDronik").AsString()) {
        ExecuteBound(
            "UPDATE Utenti SET UtnCodPersonalizzatoDronik = :code WHERE ImpCodice = :plant AND "
            "UtnIndirizzoVyr = :key AND DspNeuronId = :id",
            {{"code", TValue(entry.Text1)}, {"plant", plantValue}, {"key", key}, {"id", TValue(userId)}});
      }
    }
    // Both sides are compared without outer blanks, so padding alone never makes a new alias. The
    // trimmed lines are also what a new alias is built from below.
    for (std::string& line : lines) line = Trimmed(line);
    auto sameLines = [&](const std::array<std::string, 4>& stored) {
      for (std::size_t j = 0; j < 4; ++j)
        if (Trimmed(stored[j]) != lines[j]) return false;
      return true;
    };
    std::array<std::string, 4> name;
    for (std::size_t j = 0; j < 4; ++j) name[j] = user->FieldByName(kNameFields[j]).AsString();
    bool known = sameLines(name);
    const char* freeField = nullptr;
    // One pass does two jobs: it looks for the text among the aliases and remembers the first
    // blank field. If the first field is used and the other two are blank, an unknown text goes to
    // UtnNomeAlias2.
    for (const char* field : kAliasFields) {
      const std::string alias = user->FieldByName(field).AsString();
      if (!known && sameLines(AliasLines(alias))) known = true;
      if (!freeField && Trimmed(alias).empty()) freeField = field;
    }
    if (!known) {
      Status(ReadingStatus(nodeText, count));
      std::string alias;
      for (const std::string& line : lines) alias += main.FitToWidth(line, kAliasWidth);
      if (freeField) {
        // The field name is one of three fixed names, never outside text.
        ExecuteBound(
            std::string("UPDATE Utenti SET ") + freeField +
                " = :alias WHERE ImpCodice = :plant AND UtnIndirizzoVyr = :key AND DspNeuronId = :id",
            {{"alias", TValue(alias)}, {"plant", plantValue}, {"key", key}, {"id", TValue(userId)}});
      } else {
        char text[160];
        // With all three fields used the alias is only traced, cut to the buffer if long. The
        // reading goes on, and the user is still linked below.
        std::snprintf(text, sizeof text,
                      "Errore: troppi alias per l'utente #'%d': nuovo alias '%s': alias ignorato",
                      user->FieldByName("UtnIndirizzoVyr").AsInteger(), entry.Name.c_str());
        Trace(text);
      }
    }
  }
  user->Close();
  const std::vector<TBoundValue> link = {
      {"plant", plantValue}, {"device", TValue(myId)}, {"user", TValue(userId)}};
  auto found = OpenBoundQuery(
      "SELECT 1 FROM ListaDispositivi WHERE ImpCodice = :plant AND DspNeuronId = :device AND DspNeuronIdList "
      "= :user",
      link);
  const bool linked = !found->Eof();
  found->Close();
  // A link already there is set to 'X' even if it was 'C', the state ProgramUserList leaves out,
  // so a user found on the switchboard is sent again next time. Checking first also keeps a user's
  // alias records from adding the same link twice.
  ExecuteBound(linked
                   ? "UPDATE ListaDispositivi SET DspStato = 'X' WHERE ImpCodice = :plant AND DspNeuronId = "
                     ":device AND DspNeuronIdList = :user"
                   : "INSERT INTO ListaDispositivi (ImpCodice, DspNeuronId, DspNeuronIdList, DspStato)"
                     " VALUES (:plant, :device, :user, 'X')",
               link);
}

}  // namespace

// Sends each linked user as one name record plus one for each alias in use, all with the same
// address, code and font. It must run before ProgramDeviceList, which adds the other switchboards
// to the user list: the deletion here would remove them. The first failure ends it, and records
// already written stay on the switchboard.
bool ProgramUserList(TTreeNode* node, TSentLists& sent) {
  TMainInterface& main = *MainInterface();
  const std::string myId = PhysicalIdOf(node);
  const auto [first, last] = ControllerUserRange(node);
  try {
    // COALESCE keeps rows whose state is NULL, which a plain comparison with 'C' would drop.
    // EXISTS yields a user once however many links match. The query is opened before the deletion,
    // so if it throws, the switchboard still has its old list.
    auto users = OpenBoundQuery(
        "SELECT U.* FROM Utenti U WHERE U.ImpCodice = :plant AND COALESCE(U.DspStato, '') <> 'C' AND EXISTS "
        "(SELECT 1 FROM "
        "ListaDispositivi L WHERE L.ImpCodice = :plant AND L.DspNeuronId = :device AND L.DspNeuronIdList = "
        "U.DspNeuronId AND COALESCE(L.DspStato, '') <> 'C') ORDER BY U.rowid",
        {{"plant", main.GetPlantCode()}, {"device", myId}});
    if (!DeleteDronikList(myId, kUserList)) {
      Trace("Errore: cancellazione lista utenti su '" + myId + "' fallita");
      return false;
    }
    for (users->First(); !users->Eof(); users->Next()) {
      const int address = users->FieldByName("UtnIndirizzoVyr").AsInteger();
      std::string code = users->FieldByName("UtnCodPersonalizzato").AsString();
      // With a range of 100 to 199, user 150 keeps the general code. User 250 gets the switchboard
      // code, or the general one while the switchboard code is empty.
      if (address < first || address > last) {
        const std::string porterCode = users->FieldByName("UtnCodPersonalizzatoDronik").AsString();
        if (!porterCode.empty()) code = porterCode;
      }
      const int font = users->FieldByName("FntCodice").AsInteger();
      const int width = main.GetFontLineLength(static_cast<std::uint8_t>(font));
      // Entry 0 is the name and entries 1 to 3 are the aliases. A user not shown on the plate
      // keeps just the empty entry 0.
      std::vector<std::string> names(1);
      if (users->FieldByName("UtnDisplayOnPlate").AsBoolean()) {
        std::array<std::string, 4> lines;
        for (std::size_t j = 0; j < 4; ++j) lines[j] = users->FieldByName(kNameFields[j]).AsString();
        names[0] = DisplayText(lines, width);
        // Alias lines are stored 20 wide but sent at the font's width: at a width of 16, the
        // second line moves from character 20 to 16.
        for (const char* field : kAliasFields)
          names.push_back(DisplayText(AliasLines(users->FieldByName(field).AsString()), width));
      }
      Status(TranslateText("Syncronizing user-entry panel associations") + " (" + node->Text() + ":" +
             users->FieldByName("UtnNomeLinea1").AsString() + ")");
      for (std::size_t alias = 0; alias < names.size(); ++alias) {
        // Only blank aliases are skipped. An empty name is still sent, as the record carries the
        // user's address and code.
        if (alias > 0 && names[alias].empty()) continue;
        if (!main.WriteUserRecord(myId, address, code, font, names[alias])) {
          char text[160];
          std::snprintf(text, sizeof text, "Errore: invio utente #'%d' (alias %d) su '%s' fallita", address,
                        static_cast<int>(alias), myId.c_str());
          Trace(text);
          return false;
        }
        // Noted only after a successful write; the caller later compares these entries with what
        // the switchboard holds.
        sent.Users.push_back(UserRecordSent(address, code, font, names[alias]));
      }
    }
    // A switchboard without linked users also ends here, with its list emptied.
    return true;
  } catch (const std::exception& error) {
    Trace(std::string(kClassId) + ": " + error.what());
    return false;
  }
}

// Reads record by record until one arrives with a status below 1, which is the normal end; an
// empty list thus succeeds at once. Users stored before a failure are not undone.
bool ReadUserList(TTreeNode* node) {
  TMainInterface& main = *MainInterface();
  const std::string myId = PhysicalIdOf(node);
  const int plant = main.GetPlantCode();
  const std::pair<int, int> range = ControllerUserRange(node);
  int count = 0;
  Status(ReadingStatus(node->Text(), count));
  TUserRecordReadResult entry;
  bool result = main.ReadUserRecord(myId, &entry);
  ++count;
  try {
    while (result && entry.Status >= 1) {
      // The count is the number of the record in hand, so record 65535 is still stored and the
      // next one ends the reading as failed. This bounds the loop if no end record comes.
      if (count > kMaxListEntries) return false;
      Trace("Dronik user data: item = " + std::to_string(entry.Status) +
            ", Adr = " + std::to_string(entry.Key) + ", Id = " + entry.Text1 + ", Name = " + entry.Name);
      StoreRecord(entry, myId, plant, node->Text(), count, range);
      // A fresh entry keeps values of the previous user from showing through where the next read
      // leaves a field unset.
      entry = TUserRecordReadResult();
      result = main.ReadUserRecordNext(myId, &entry);
      ++count;
    }
  } catch (const std::exception& error) {
    Trace(std::string(kClassId) + ": " + error.what());
    Status(TranslateText("Reading users data fail"));
    result = false;
  }
  return result;
}

}  // namespace dronik
