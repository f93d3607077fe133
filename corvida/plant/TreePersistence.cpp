// Tree storage in Dispositivi. The loader walks the links with an explicit
// stack (a deep or looping chain of rows from a damaged or imported plant can
// neither exhaust the call stack nor run forever); the writer numbers the
// nodes in pre-order first, so that each row is written once with its links.
#include "corvida/plant/TreePersistence.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "corvida/plant/DatabaseFolder.h"
#include "platform/DebugOutput.h"
#include "platform/MessageBox.h"
#include "platform/TextFunctions.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/datasheet/DeviceData.h"
#include "platform/datasheet/VariableKind.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// A stored call whose target was deleted, as the data sheet holds it.
constexpr char kReleasedCallText[] = "-1";

const TTreeNodeDeviceData* RecordOf(const TTreeNode* node) {
  return static_cast<const TTreeNodeDeviceData*>(node->Data());
}

// The database a dataset reaches by its database and session names.
TDatabase& DatabaseOf(TDataSet& dataset) {
  TSession* session = FindSession(dataset.SessionName());
  TDatabase* database = session ? session->FindDatabase(dataset.DatabaseName()) : nullptr;
  if (!database) throw EDatabaseError("unknown database '" + dataset.DatabaseName() + "'");
  return *database;
}

// Opens the table when needed and leaves it unfiltered, with whatever rows it
// had read dropped, so that every look-up below reads the stored rows (the
// caller may have changed them with SQL since).
void PrepareTable(TTable& table) {
  if (!table.Active()) table.Open();
  table.SetFilter("");
  table.SetFiltered(true);
  table.SetFiltered(false);
}

// Keeps a tree's views from redrawing during a load.
class TTreeUpdate {
 public:
  explicit TTreeUpdate(TTreeNodes& tree) : tree_(tree) { tree_.BeginUpdate(); }
  ~TTreeUpdate() { tree_.EndUpdate(); }
  TTreeUpdate(const TTreeUpdate&) = delete;
  TTreeUpdate& operator=(const TTreeUpdate&) = delete;

 private:
  TTreeNodes& tree_;
};

// What the loader takes from one tree row.
struct TNodeRow {
  std::int64_t RowId = 0;
  int Number = 0;
  std::string Description, ProgramId, PhysicalId, State;
  bool HasChild = false;
  int Child = 0;
  bool HasSibling = false;
  int Sibling = 0;
  // Why the row's links cannot be read (a text, a number beyond range); ""
  // when they can.
  std::string LinkProblem;
};

// The fields the loader reads, every one of which a stored tree needs.
constexpr const char* kTreeFields[] = {"ImpCodice",   "DspCodice", "DspDescrizione", "DspProgramId",
                                       "DspNeuronId", "DspStato",  "DspCdcFiglio",   "DspCdcFratello"};

// A link read as the data layer reads an integer field, never cut: false for
// a null one; EDatabaseError naming the field for one that is no number or
// lies beyond the range of a row number.
bool ReadLink(TField& field, int& out) {
  if (field.IsNull()) return false;
  out = field.AsInteger();
  return true;
}

TNodeRow ReadNodeRow(TDataSet& dataset, int number) {
  TNodeRow row;
  row.RowId = dataset.GetBookmark().Id;
  row.Number = number;
  row.Description = dataset.FieldByName("DspDescrizione").AsString();
  row.ProgramId = dataset.FieldByName("DspProgramId").AsString();
  row.PhysicalId = dataset.FieldByName("DspNeuronId").AsString();
  row.State = dataset.FieldByName("DspStato").AsString();
  try {
    row.HasChild = ReadLink(dataset.FieldByName("DspCdcFiglio"), row.Child);
    row.HasSibling = ReadLink(dataset.FieldByName("DspCdcFratello"), row.Sibling);
  } catch (const EDatabaseError& error) {
    row.HasChild = row.HasSibling = false;
    row.LinkProblem = error.what();
  }
  return row;
}

// Finds the tree row of a number, as LocateNode does; false when there is none.
using TRowSource = std::function<bool(int number, TNodeRow& row)>;

// Each row looked up in `table` by LocateNode.
TRowSource LocatedRows(int plantCode, TTable& table) {
  return [plantCode, &table](int number, TNodeRow& row) {
    if (!LocateNode(plantCode, number, table)) return false;
    row = ReadNodeRow(table, number);
    return true;
  };
}

// The plant's tree rows read in one pass, for a table in its natural order
// (no index fields), as the data layer read them: for each number the row
// LocateNode would find, the first one in row order whose state is not "#"
// (as LocateNode's filter reads the state), with its links read at once (a
// link that is no number is the row's problem, as reading it from the table
// is); the texts are read as the loader reaches each row.
class TPlantRows {
 public:
  // Null when the table is in another order: LocateNode then looks up each
  // row.
  static std::unique_ptr<TPlantRows> Read(int plantCode, TTable& table) {
    if (!table.IndexFieldNames().empty()) return nullptr;
    // A state read as a number never passes the filter: looked up, no row is found.
    const TFieldKind stateKind = table.FindField("DspStato")->Kind();
    if (stateKind == TFieldKind::Integer || stateKind == TFieldKind::Number || stateKind == TFieldKind::Truth)
      return nullptr;
    TTable rows(table.TableName(), table.DatabaseName());
    rows.SetSessionName(table.SessionName());
    // Within one plant, this order is row order.
    rows.SetIndexFieldNames("ImpCodice");
    rows.Open();
    rows.SetRange({TValue(plantCode)}, {TValue(plantCode)});
    auto plant = std::unique_ptr<TPlantRows>(new TPlantRows);
    rows.TakeRows(plant->rows_);
    plant->where_ = rows.Describe();
    plant->Index();
    return plant;
  }

  // The row of a number; false, with a trace as LocateNode gives, when there
  // is none.
  bool Find(int number, TNodeRow& row) const {
    auto found = linked_.find(number);
    if (found == linked_.end()) {
      DebugOutput(("LocateNode failed: Cannot find node " + std::to_string(number)).c_str());
      return false;
    }
    const TLinks& links = found->second;
    row.RowId = rows_.RowId(links.Row);
    row.Number = number;
    row.Description = rows_.Text(links.Row, description_);
    row.ProgramId = rows_.Text(links.Row, programId_);
    row.PhysicalId = rows_.Text(links.Row, physicalId_);
    row.State = rows_.Text(links.Row, state_);
    row.HasChild = links.HasChild;
    row.Child = links.Child;
    row.HasSibling = links.HasSibling;
    row.Sibling = links.Sibling;
    row.LinkProblem = links.Problem;
    return true;
  }

 private:
  struct TLinks {
    int Row = 0;
    bool HasChild = false;
    int Child = 0;
    bool HasSibling = false;
    int Sibling = 0;
    std::string Problem;
  };

  TPlantRows() = default;

  void Index() {
    const int number = rows_.ColumnIndex("DspCodice");
    const int child = rows_.ColumnIndex("DspCdcFiglio");
    const int sibling = rows_.ColumnIndex("DspCdcFratello");
    description_ = rows_.ColumnIndex("DspDescrizione");
    programId_ = rows_.ColumnIndex("DspProgramId");
    physicalId_ = rows_.ColumnIndex("DspNeuronId");
    state_ = rows_.ColumnIndex("DspStato");
    linked_.reserve(static_cast<size_t>(rows_.RowCount()));
    for (int row = 0; row < rows_.RowCount(); ++row) {
      int key = 0;
      std::string problem;
      // A row whose number cannot be read is found by no link.
      if (rows_.Text(row, state_) == kStateNotInTree || !Integer(row, number, key, problem) ||
          !problem.empty())
        continue;
      auto [at, added] = linked_.try_emplace(key);
      if (!added) continue;
      TLinks& links = at->second;
      links.Row = row;
      links.HasChild = Integer(row, child, links.Child, links.Problem);
      if (links.Problem.empty()) links.HasSibling = Integer(row, sibling, links.Sibling, links.Problem);
      if (!links.Problem.empty()) links.HasChild = links.HasSibling = false;
    }
  }

  // Reads an integer field of a row as the table's field does: false for a
  // null one; for a value that is no integer, or one beyond the range of a
  // row number, `problem` names the field and the value.
  bool Integer(int row, int column, int& out, std::string& problem) const {
    const TValue value = rows_.Value(row, column);
    if (IsBlank(value)) return false;
    const TFieldDef& field = rows_.Columns()[static_cast<size_t>(column)];
    std::int64_t integer = 0;
    if (!ValueToInteger(value, integer)) {
      problem = where_ + ": '" + ValueToText(value, field.Kind) +
                "' is not a valid integer value for field '" + field.Name + "'";
      return false;
    }
    if (integer < std::numeric_limits<int>::min() || integer > std::numeric_limits<int>::max()) {
      problem = where_ + ": '" + std::to_string(integer) + "' is beyond the integer range of field '" +
                field.Name + "'";
      return false;
    }
    out = static_cast<int>(integer);
    return true;
  }

  TRowSet rows_;
  std::string where_;
  int description_ = -1, programId_ = -1, physicalId_ = -1, state_ = -1;
  std::unordered_map<int, TLinks> linked_;
};

TRowSource MappedRows(const TPlantRows& rows) {
  return [&rows](int number, TNodeRow& row) { return rows.Find(number, row); };
}

// Adds a tree row as the last child of `parent` (top level when null), with
// a new record.
TTreeNode* AddNodeFromRow(const TNodeRow& row, TTreeNodes& tree, TTreeNode* parent) {
  auto record = std::make_unique<TTreeNodeDeviceData>();
  record->ProgramId = row.ProgramId;
  record->PhysicalId = row.PhysicalId;
  record->State = row.State;
  TTreeNode* node = tree.AddChild(parent, row.Description, record.get());
  record.release();
  return node;
}

// `format` (translated, checked) with its "%s" filled by `values` in order.
std::string FillIn(const char* format, std::initializer_list<std::string> values) {
  std::string text = TranslateFormat(format);
  std::size_t from = 0;
  for (const std::string& value : values) {
    const std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

// A row as the installer finds it: its number and its description.
std::string RowName(int number, const std::string& description) {
  return FillIn("row %s \"%s\"", {std::to_string(number), description});
}

// What a load found wrong, one line per fault, each naming its row.
class TTreeDamage {
 public:
  explicit TTreeDamage(std::vector<std::string>* lines) : lines_(lines) {}
  void Add(const std::string& line) {
    DebugOutput(("LoadTree: " + line).c_str());
    if (lines_) lines_->push_back(line);
    ++count_;
  }
  bool Found() const { return count_ > 0; }

 private:
  std::vector<std::string>* lines_;
  int count_ = 0;
};

// A loaded node whose links are still to follow.
struct TBranchFrame {
  TTreeNode* Node = nullptr;
  int Number = 0;
  std::string Description;
  bool HasChild = false;
  int Child = 0;
  bool HasSibling = false;
  int Sibling = 0;
};

TBranchFrame LinksOf(const TNodeRow& row, TTreeNode* node) {
  return TBranchFrame{node,      row.Number,     row.Description, row.HasChild,
                      row.Child, row.HasSibling, row.Sibling};
}

// LoadBranch with the rows of `source` and the numbers of the rows loaded so
// far, which no link may lead back to; `row` is the branch's own row. The
// rowid of every row loaded joins `reached`. Stops at the first fault,
// which `damage` receives, and answers false then.
bool LoadLinkedRows(const TNodeRow& row, TTreeNode* node, const TRowSource& source, TTreeNodes& tree,
                    std::unordered_set<int>& loaded, std::unordered_set<std::int64_t>& reached,
                    TTreeDamage& damage) {
  reached.insert(row.RowId);
  if (!row.LinkProblem.empty()) {
    damage.Add(RowName(row.Number, row.Description) + ": " + row.LinkProblem);
    return false;
  }
  std::vector<TBranchFrame> pending{LinksOf(row, node)};
  TNodeRow next;
  while (!pending.empty()) {
    TBranchFrame& frame = pending.back();
    const TBranchFrame linking = frame;
    int number = 0;
    TTreeNode* parent = nullptr;
    if (frame.HasChild) {
      // The child's subtree and its siblings come first; the frame stays for
      // its own next sibling.
      frame.HasChild = false;
      number = frame.Child;
      parent = frame.Node;
    } else if (frame.HasSibling) {
      number = frame.Sibling;
      parent = frame.Node->Parent();
      pending.pop_back();
    } else {
      pending.pop_back();
      continue;
    }
    const std::string from = RowName(linking.Number, linking.Description);
    if (!loaded.insert(number).second) {
      DebugOutput(("LoadBranch failed: node " + std::to_string(number) + " is linked twice").c_str());
      damage.Add(FillIn("%s links back to row %s", {from, std::to_string(number)}));
      return false;
    }
    if (!source(number, next)) {
      damage.Add(FillIn("%s links to row %s, which is missing", {from, std::to_string(number)}));
      return false;
    }
    reached.insert(next.RowId);
    if (!next.LinkProblem.empty()) {
      AddNodeFromRow(next, tree, parent);
      damage.Add(RowName(next.Number, next.Description) + ": " + next.LinkProblem);
      return false;
    }
    TTreeNode* added = AddNodeFromRow(next, tree, parent);
    pending.push_back(LinksOf(next, added));
  }
  return true;
}

std::string QuotedTableName(const TTable& table);

// The statement part that picks the plant's rows a save replaces: every row
// of the plant whose state is neither "C" nor "#".
constexpr const char* kTreeRowsCondition =
    " WHERE ImpCodice = :ImpCodice AND DspStato <> :Removed AND DspStato <> :NotInTree";

// Names, in `damage`, each row a save would replace that the load did not
// reach: a save would lose it.
void NameRowsNotReached(int plantCode, TTable& table, const std::unordered_set<std::int64_t>& reached,
                        TTreeDamage& damage) {
  TQuery rows("SELECT rowid, DspCodice, DspDescrizione FROM " + QuotedTableName(table) + kTreeRowsCondition +
                  " ORDER BY rowid",
              table.DatabaseName());
  rows.SetSessionName(table.SessionName());
  rows.ParamByName("ImpCodice").SetAsInteger(plantCode);
  rows.ParamByName("Removed").SetAsString(kStateRemovedVirtual);
  rows.ParamByName("NotInTree").SetAsString(kStateNotInTree);
  rows.Open();
  for (; !rows.Eof(); rows.Next()) {
    std::int64_t rowId = 0;
    if (!ValueToInteger(rows.Fields(0).Value(), rowId) || reached.count(rowId)) continue;
    const std::string number = rows.Fields(1).IsNull() ? std::string("-") : rows.Fields(1).AsString();
    damage.Add(
        FillIn("%s is not part of the tree", {FillIn("row %s \"%s\"", {number, rows.Fields(2).AsString()})}));
  }
}

// Writes one node's row with its number and links, reusing the plant's "#"
// row of the node's physical identifier when there is one.
void WriteNodeRow(int plantCode, int number, TTreeNode* node, const TTreeNode* firstChild,
                  const TTreeNode* nextSibling, const std::unordered_map<const TTreeNode*, int>& numbers,
                  TTable& table) {
  static const TTreeNodeDeviceData kNoRecord;
  const TTreeNodeDeviceData* record = RecordOf(node);
  if (!record) record = &kNoRecord;
  if (table.Locate("ImpCodice;DspNeuronId;DspStato",
                   {TValue(plantCode), TValue(record->PhysicalId), TValue(kStateNotInTree)})) {
    table.Edit();
  } else {
    table.Append();
  }
  table.FieldByName("ImpCodice").SetAsInteger(plantCode);
  table.FieldByName("DspCodice").SetAsInteger(number);
  table.FieldByName("DspDescrizione").SetAsString(node->Text());
  table.FieldByName("DspProgramId").SetAsString(record->ProgramId);
  table.FieldByName("DspNeuronId").SetAsString(record->PhysicalId);
  table.FieldByName("DspStato").SetAsString(record->State);
  TField& child = table.FieldByName("DspCdcFiglio");
  TField& sibling = table.FieldByName("DspCdcFratello");
  if (firstChild)
    child.SetAsInteger(numbers.at(firstChild));
  else if (!child.IsNull())
    child.Clear();
  if (nextSibling)
    sibling.SetAsInteger(numbers.at(nextSibling));
  else if (!sibling.IsNull())
    sibling.Clear();
  table.Post();
}

std::string QuotedTableName(const TTable& table) {
  const std::string name = TDatabase::NormalizeTableName(table.TableName());
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

bool HasDollar(const std::string& text) { return text.find('$') != std::string::npos; }

std::string NodeChoiceText(TMainInterface& main, TTreeNode* node, const TVariableKindInfo& kind,
                           const TDeviceVariable& variable) {
  if (kind.ChoiceMark == '?' && variable.Value == kind.SpecialValue) return kind.SpecialText;
  // A call whose target was deleted holds the released value: it calls
  // nobody, even where a node not numbered yet has that value too.
  if (variable.Value == kReleasedCallText) return Translate("None");
  std::string found;
  if (TTreeNode* scope = NodeChoiceScope(main, node, kind.Scope))
    WalkTree(scope, woPreOrder, FindNodeByProperty(main, kind.Classes, kind.Property, variable.Value, found));
  if (!found.empty()) return found;
  DebugOutput(("Richiesta per il codice '" + variable.Value + "' nella treelist '" + variable.Type.substr(2) +
               "' fallito")
                  .c_str());
  return variable.Value;
}

std::string PickListText(const TVariableKindInfo& kind, const TDeviceVariable& variable) {
  for (const TPickItem& item : kind.Items)
    if (item.Value == variable.Value) return item.Label;
  DebugOutput(("Richiesta per il codice '" + variable.Value + "' nella picklist '" + variable.Type.substr(2) +
               "' fallito")
                  .c_str());
  return variable.Value;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TTreeNode* NodeChoiceScope(TMainInterface& main, TTreeNode* node, const std::string& scope) {
  if (scope == "*") return main.GetRootNode();
  if (scope == ".") return node;
  if (scope == ".." || scope == "...") {
    TTreeNode* above = node ? main.GetParent(node) : nullptr;
    if (scope == "..." && above) above = main.GetParent(above);
    return above ? above : main.GetRootNode();
  }
  for (TTreeNode* current = node; current; current = main.GetParent(current))
    if (main.GetData(current, kMetaClassId) == scope) return current;
  return nullptr;
}

// ---- Storage ---------------------------------------------------------------------

bool LocateNode(int plantCode, int number, TDataSet& dataset) {
  dataset.SetFilter("DspStato<>'#'");
  dataset.SetFiltered(true);
  const bool found = dataset.Locate("ImpCodice;DspCodice", {TValue(plantCode), TValue(number)});
  const TBookmark mark = found ? dataset.GetBookmark() : TBookmark{};
  dataset.SetFiltered(false);
  dataset.SetFilter("");
  if (found) {
    dataset.GotoBookmark(mark);
    return true;
  }
  DebugOutput(("LocateNode failed: Cannot find node " + std::to_string(number)).c_str());
  return false;
}

bool LoadTree(int plantCode, TTable& table, TTreeNodes& tree, std::vector<std::string>* damageLines) {
  TTreeDamage damage(damageLines);
  {
    TTreeUpdate update(tree);
    tree.Clear();
    try {
      // Opened again, so that its columns are the table's as it is now.
      table.Close();
      PrepareTable(table);
      for (const char* name : kTreeFields)
        if (!table.FindField(name))
          damage.Add(FillIn("The table %s has no column %s", {table.TableName(), std::string(name)}));
      if (!damage.Found()) {
        TTransaction transaction(DatabaseOf(table));
        const auto plantRows = TPlantRows::Read(plantCode, table);
        const TRowSource source = plantRows ? MappedRows(*plantRows) : LocatedRows(plantCode, table);
        std::unordered_set<std::int64_t> reached;
        TNodeRow row;
        if (source(1, row)) {
          TTreeNode* first = AddNodeFromRow(row, tree, nullptr);
          std::unordered_set<int> loaded{1};
          LoadLinkedRows(row, first, source, tree, loaded, reached, damage);
        }
        NameRowsNotReached(plantCode, table, reached, damage);
        transaction.Commit();
      }
    } catch (const std::exception& error) {
      damage.Add(FillIn("The stored tree cannot be read: %s", {std::string(error.what())}));
    }
  }
  if (damage.Found() && !damageLines) ShowMessage(Translate("Internal error: plant structure corrupted"));
  return !damage.Found();
}

bool LoadBranch(int plantCode, int number, TTreeNode* node, TTable& table, TTreeNodes& tree) {
  PrepareTable(table);
  std::unordered_set<int> loaded{number};
  std::unordered_set<std::int64_t> reached;
  TTreeDamage damage(nullptr);
  const TRowSource source = LocatedRows(plantCode, table);
  TNodeRow row;
  return source(number, row) && LoadLinkedRows(row, node, source, tree, loaded, reached, damage);
}

namespace {

// DeleteTreeRows's statement; throws EDatabaseError with the database's reason.
void RemoveTreeRows(int plantCode, TTable& table) {
  TQuery query("DELETE FROM " + QuotedTableName(table) + kTreeRowsCondition, table.DatabaseName());
  query.SetSessionName(table.SessionName());
  query.ParamByName("ImpCodice").SetAsInteger(plantCode);
  query.ParamByName("Removed").SetAsString(kStateRemovedVirtual);
  query.ParamByName("NotInTree").SetAsString(kStateNotInTree);
  query.ExecSQL();
}

}  // namespace

bool DeleteTreeRows(int plantCode, TTable& table) {
  try {
    RemoveTreeRows(plantCode, table);
    return true;
  } catch (const std::exception& error) {
    DebugOutput((std::string("DeleteTreeRows failed: ") + error.what()).c_str());
    return false;
  }
}

void SaveTree(int plantCode, TTable& table, TTreeNodes& tree) {
  TTreeNode* first = tree.GetFirstNode();
  if (!first) return;
  int counter = 1;
  SaveBranch(plantCode, counter, first, table, tree);
}

void SaveBranch(int plantCode, int& counter, TTreeNode* node, TTable& table, TTreeNodes& /*tree*/) {
  if (!node) return;
  PrepareTable(table);
  // The branch in pre-order: the node, its subtree, then each following
  // sibling with its subtree; a node's number is its place in this order.
  std::vector<TTreeNode*> order;
  std::unordered_map<const TTreeNode*, int> numbers;
  for (TTreeNode* current = node; current; current = NextInSubtree(current, node->Parent())) {
    numbers.emplace(current, counter + static_cast<int>(order.size()));
    order.push_back(current);
  }
  for (TTreeNode* current : order)
    WriteNodeRow(plantCode, numbers.at(current), current, current->GetFirstChild(), current->GetNextSibling(),
                 numbers, table);
  counter += static_cast<int>(order.size());
}

void SavePlantTree(int plantCode, TTable& table, TTreeNodes& tree) {
  if (!table.Active()) table.Open();
  TTransaction transaction(DatabaseOf(table));
  RemoveTreeRows(plantCode, table);
  SaveTree(plantCode, table, tree);
  transaction.Commit();
}

void FreeNodeData(TTreeNode* start) {
  WalkTree(start, woPreOrder, [](TTreeNode* node) {
    delete static_cast<TTreeNodeDeviceData*>(node->Data());
    node->SetData(nullptr);
    return 0;
  });
}

// ---- Searches ----------------------------------------------------------------------

TWalkCallback FindNodeByProperty(TMainInterface& main, const std::string& classList,
                                 const std::string& property, const std::string& value, std::string& result) {
  return [&main, &classList, &property, &value, &result](TTreeNode* node) {
    const TTreeNodeDeviceData* record = RecordOf(node);
    if (!record || record->ProgramId.empty() || classList.find(record->ProgramId) == std::string::npos)
      return 0;
    if (main.GetData(node, property) != value) return 0;
    result = node->Text();
    return 1;
  };
}

TWalkCallback CollectNodeChoices(TMainInterface& main, const std::string& classId,
                                 const std::string& property, bool useSpecial,
                                 const std::string& specialValue, const std::string& specialText,
                                 std::vector<std::string>& texts, std::vector<std::string>& values) {
  return [&main, &classId, &property, useSpecial, &specialValue, &specialText, &texts,
          &values](TTreeNode* node) {
    const TTreeNodeDeviceData* record = RecordOf(node);
    if (!record || record->ProgramId != classId) return 0;
    const std::string value = main.GetData(node, property);
    texts.push_back(useSpecial && value == specialValue ? specialText : node->Text());
    values.push_back(value);
    return 0;
  };
}

// ---- Display text and identifier check ------------------------------------------------

std::string DataSheetDisplayText(TMainInterface& main, TDeviceData& data, const TDeviceVariable& variable) {
  const TVariableKindInfo kind = ParseVariableKind(variable.Type);
  switch (kind.Kind) {
    case TVariableKind::Integer:
    case TVariableKind::Hex:
    case TVariableKind::Text:
      return variable.Value;
    case TVariableKind::Time:
      return TimeValueText(variable.Value);
    case TVariableKind::NodeChoice:
      return NodeChoiceText(main, data.Node(), kind, variable);
    case TVariableKind::PickList:
      return PickListText(kind, variable);
    case TVariableKind::PhysicalId:
      return HasDollar(variable.Value) ? std::string() : variable.Value;
    case TVariableKind::Button:
      return Translate(data.Editing() ? "(Click to edit ...)" : "(Click to display ...)");
    case TVariableKind::ReadOnly:
      break;
  }
  return {};
}

std::string FormatParameterValue(TMainInterface& main, TTreeNode* node, const std::string& name,
                                 const std::string& definition, int maxLength, const std::string& hideText) {
  if (!node) throw std::logic_error("Node != NULL (libreria)");
  std::string result;
  try {
    TDeviceData data;
    data.AddVariable(name, definition, maxLength, 2, main.GetData(node, name), "");
    data.SetNode(node);
    if (const TDeviceVariable* variable = data.FindVariable(name))
      result = DataSheetDisplayText(main, data, *variable);
    if (!hideText.empty() && result == hideText) result.clear();
  } catch (const std::exception& error) {
    DebugOutput((std::string("FormatParameterValue: ") + error.what()).c_str());
  }
  return result;
}

bool CheckDeviceIdAssignable(TMainInterface& main, const std::string& id, const std::string& programIdList) {
  try {
    const std::string upper = UpperAscii(id);
    const bool blank =
        std::all_of(upper.begin(), upper.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    if (HasDollar(upper) || blank || (upper.size() != 8 && upper.size() != 12)) return false;
    {
      TQuery query(
          "SELECT DspNeuronId FROM Dispositivi WHERE ImpCodice = :ImpCodice AND UPPER(DspNeuronId) = :Id",
          main.GetDatabaseName());
      query.SetSessionName(main.GetSessionName());
      query.ParamByName("ImpCodice").SetAsInteger(main.GetPlantCode());
      query.ParamByName("Id").SetAsString(upper);
      query.Open();
      if (!query.Eof()) return false;
    }
    std::string rest = programIdList;
    while (!rest.empty()) {
      const size_t semicolon = rest.find(';');
      const std::string classId = rest.substr(0, semicolon);
      rest = semicolon == std::string::npos ? std::string() : rest.substr(semicolon + 1);
      if (DeviceIdMatchesType(upper, classId)) return true;
    }
    return false;
  } catch (const std::exception& error) {
    DebugOutput((std::string("CheckDeviceIdAssignable: ") + error.what()).c_str());
    return false;
  }
}
