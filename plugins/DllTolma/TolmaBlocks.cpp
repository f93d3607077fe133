// The blocks of a line router (see TolmaBlocks.h).
#include "plugins/DllTolma/TolmaBlocks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/DebugOutput.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"
#include "platform/tree/TreeNodes.h"
#include "plugin-interface/MainInterface.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"
#include "plugins/DllTolma/TolmaRouter.h"
#include "plugins/frame/PlantDatabase.h"
#include "plugins/frame/RenumberedCalls.h"

namespace tolma {
namespace {

// Given as the level argument of the tree searches, so that depth does not limit them.
constexpr int kAnyLevel = INT_MAX;

// Ends without an ORDER BY because ReadBlockRows may still append a condition on the line, and
// then appends the order itself.
constexpr char kSelectRows[] =
    "SELECT CfgIndex, CfgDeviceLine, CfgBlock, CfgUserFirst, CfgUserLast, CfgBlockFirst, CfgBlockLast, "
    "CfgSimbraBase, CfgSimbraCount FROM TolmaBlocks WHERE ImpCodice = :plant AND DspNeuronId = :id";
// The parameter names must match the ones ReplaceBlockRows binds; a column added here needs its
// value there and its field in ReadBlockRows.
constexpr char kInsertRow[] =
    "INSERT INTO TolmaBlocks (ImpCodice, DspNeuronId, CfgIndex, CfgDeviceLine, CfgBlock, CfgUserFirst, "
    "CfgUserLast, CfgBlockFirst, CfgBlockLast, CfgSimbraBase, CfgSimbraCount) VALUES (:plant, :id, :index, "
    ":line, :block, :userFirst, :userLast, :blockFirst, :blockLast, :simbraBase, :simbraCount)";

using TBound = std::vector<std::pair<const char*, TValue>>;

// A query of the plant database with `values` bound; throws EDatabaseError.
std::unique_ptr<TQuery> BoundQuery(TMainInterface& main, const std::string& sql, const TBound& values) {
  auto query = std::make_unique<TQuery>();
  AttachToPlantDatabase(*query, main, sql);
  for (const auto& [name, value] : values) query->ParamByName(name).SetValue(value);
  return query;
}
void Execute(TMainInterface& main, const std::string& sql, const TBound& values) {
  BoundQuery(main, sql, values)->ExecSQL();
}

// A decimal integer; 0 for a text that is not one.
int NumberOrZero(const std::string& text) {
  char* end = nullptr;
  // The end pointer tells a number from other text: it must have moved and must stand on the
  // terminator. "12" gives 12, while "12a" and an empty text give 0. Callers therefore cannot tell
  // a missing value from a stored 0.
  const long value = std::strtol(text.c_str(), &end, 10);
  return end && end != text.c_str() && *end == '\0' ? static_cast<int>(value) : 0;
}

void Trace(const std::string& text) { DebugOutput((std::string(kModelWord) + ": " + text).c_str()); }

// The Garvo's ranges, as the Garvo answers them to every library.
struct TGarvoRanges {
  // RangesOf fills this by position, so the order of the members must stay the order of its list.
  int UserFirst, UserLast, BlockFirst, BlockLast, ZqFirst, ZqCount;
};

// The captions are translated before they are used as variable names. A range the node does not
// answer with a plain number comes out as 0.
TGarvoRanges RangesOf(TMainInterface& main, TTreeNode* garvo) {
  auto value = [&](const char* caption) {
    return NumberOrZero(main.GetData(garvo, main.Translate(caption)));
  };
  return {value("Garvo User First"), value("Garvo User Last"),      value("Garvo Block First"),
          value("Garvo Block Last"), value("Garvo Zq Block First"), value("Garvo Zq Block Count")};
}

// Gives one point for each of three tests, so 0 to 3. Users and blocks need only lie inside the
// Garvo's range: a row of users 101 to 120 scores against a Garvo of 100 to 199. The Zq base must
// be equal, with a count no larger than the Garvo's. Zeros count too: a row with base 0 and count
// 0 earns that point from a Garvo whose Zq base is 0.
int ScoreOf(const TBlockRow& row, const TGarvoRanges& g) {
  int score = 0;
  if (row.UserFirst >= g.UserFirst && row.UserLast <= g.UserLast) ++score;
  if (row.BlockFirst >= g.BlockFirst && row.BlockLast <= g.BlockLast) ++score;
  if (row.SimbraBase == g.ZqFirst && row.SimbraCount <= g.ZqCount) ++score;
  return score;
}

int CallAddressOf(TMainInterface& main, TTreeNode* switchboard) {
  return NumberOrZero(main.GetData(switchboard, kMetaAddressVyr));
}

// A null node or one without a record gives an empty class, so callers can compare the result
// without testing the node first.
std::string ClassOf(TTreeNode* node) {
  const TTreeNodeDeviceData* data = RecordOf(node);
  return data ? data->ProgramId : std::string();
}

}  // namespace

TTreeNodeDeviceData* RecordOf(TTreeNode* node) {
  return node ? static_cast<TTreeNodeDeviceData*>(node->Data()) : nullptr;
}

std::vector<TBlockRow> ReadBlockRows(TMainInterface& main, const std::string& physicalId, int line) {
  std::vector<TBlockRow> rows;
  try {
    std::string sql = kSelectRows;
    TBound values = {{"plant", main.GetPlantCode()}, {"id", physicalId}};
    if (line == 1 || line == 2) {
      sql += " AND CfgDeviceLine = :line";
      values.push_back({"line", line});
    }
    // The rowid settles the order of rows that share line and index, so repeated reads list them
    // alike.
    sql += " ORDER BY CfgDeviceLine, CfgIndex, rowid";
    auto query = BoundQuery(main, sql, values);
    query->Open();
    for (; !query->Eof(); query->Next()) {
      auto number = [&](const char* field) { return NumberOrZero(query->FieldByName(field).AsString()); };
      TBlockRow row;
      row.Index = number("CfgIndex");
      row.Line = number("CfgDeviceLine");
      row.Block = query->FieldByName("CfgBlock").AsString();
      row.UserFirst = number("CfgUserFirst");
      row.UserLast = number("CfgUserLast");
      row.BlockFirst = number("CfgBlockFirst");
      row.BlockLast = number("CfgBlockLast");
      row.SimbraBase = number("CfgSimbraBase");
      row.SimbraCount = number("CfgSimbraCount");
      rows.push_back(row);
    }
  } catch (const EDatabaseError& error) {
    Trace(error.what());
    // Rows gathered before the error are dropped, so the caller does not take part of a list for
    // the whole.
    rows.clear();
  }
  return rows;
}

bool ReplaceBlockRows(TMainInterface& main, const std::string& physicalId, int line,
                      const std::vector<TBlockRow>& rows) {
  try {
    TTransaction transaction(PlantDatabase(main));
    const int plant = main.GetPlantCode();
    if (line == 1 || line == 2)
      Execute(
          main,
          "DELETE FROM TolmaBlocks WHERE ImpCodice = :plant AND DspNeuronId = :id AND CfgDeviceLine = :line",
          {{"plant", plant}, {"id", physicalId}, {"line", line}});
    else
      Execute(main, "DELETE FROM TolmaBlocks WHERE ImpCodice = :plant AND DspNeuronId = :id",
              {{"plant", plant}, {"id", physicalId}});
    for (const TBlockRow& row : rows) {
      Execute(main, kInsertRow,
              {{"plant", plant},
               {"id", physicalId},
               {"index", row.Index},
               {"line", row.Line},
               {"block", row.Block},
               {"userFirst", row.UserFirst},
               {"userLast", row.UserLast},
               {"blockFirst", row.BlockFirst},
               {"blockLast", row.BlockLast},
               {"simbraBase", row.SimbraBase},
               {"simbraCount", row.SimbraCount}});
    }
    // Reached only when the deletion and every insertion succeeded; an exception on the way skips
    // the commit.
    transaction.Commit();
    return true;
  } catch (const EDatabaseError& error) {
    Trace(error.what());
    return false;
  }
}

bool RenumberBlockRows(TMainInterface& main, const std::string& physicalId, const TRenumberingMap& map) {
  std::vector<TBlockRow> rows = ReadBlockRows(main, physicalId);
  bool changed = false;
  // Stores the value and remembers any difference. The flag is never cleared, so one changed field
  // in one row is enough to have the rows written.
  auto set = [&changed](int& stored, int value) {
    changed = changed || stored != value;
    stored = value;
  };
  // Each row goes one of two ways, depending on whether its source is a block controller. On the
  // second way the ends are worked out from a copy of the row, because the first end is
  // overwritten before the last is computed. A Zq base of 100 with count 3 is followed as the
  // range 100 to 111; with count 0 it is 100 alone. The count itself is kept there.
  for (TBlockRow& row : rows) {
    TTreeNode* source = FindBlockSource(main, physicalId, row);
    if (ClassOf(source) == kControllerClass) {
      // A row describes its block: its ranges are the block's ranges now.
      const TBlockRuns runs = BlockRunsOf(main, source);
      set(row.UserFirst, FollowedRangeEnd(runs.Users, false, row.UserFirst));
      set(row.UserLast, FollowedRangeEnd(runs.Users, true, row.UserLast));
      set(row.BlockFirst, FollowedRangeEnd(runs.Panels, false, row.BlockFirst));
      set(row.BlockLast, FollowedRangeEnd(runs.Panels, true, row.BlockLast));
      set(row.SimbraBase, FollowedRangeEnd(runs.ZqPlates, false, row.SimbraBase));
      set(row.SimbraCount, runs.ZqPlates.Second / 4);
      // The row already holds its block's present ranges; sending them through the map as well
      // would move them a second time. The Zq count above is an integer division, so a Second of
      // 12 is stored as 3.
      continue;
    }
    // A switchboard's row calls it (a range of one address); a row no
    // controller describes keeps its ranges, each end following the users
    // the range held.
    const TBlockRow old = row;
    set(row.UserFirst, FollowedEndOfOldRange(map, old.UserFirst, old.UserLast, false));
    set(row.UserLast, FollowedEndOfOldRange(map, old.UserFirst, old.UserLast, true));
    set(row.BlockFirst, FollowedEndOfOldRange(map, old.BlockFirst, old.BlockLast, false));
    set(row.BlockLast, FollowedEndOfOldRange(map, old.BlockFirst, old.BlockLast, true));
    // The Zq plates' run begins at its base; each counted plate group takes four addresses.
    set(row.SimbraBase, FollowedEndOfOldRange(map, old.SimbraBase,
                                              old.SimbraBase + std::max(4 * old.SimbraCount, 1) - 1, false));
  }
  return changed && ReplaceBlockRows(main, physicalId, 0, rows);
}

TBlockRow BlockRowOf(TMainInterface& main, TTreeNode* source, int line, int index) {
  TBlockRow row;
  row.Index = index;
  row.Line = line;
  const TTreeNodeDeviceData* data = RecordOf(source);
  // Without a source record the row carries just its index and line, with an empty Block and zero
  // ranges.
  if (!data) return row;
  row.Block = data->PhysicalId;
  // A switchboard becomes a range of one: call address 250 gives users 250 to 250, and the block
  // and Zq fields stay 0. A source of any other class is read as a Garvo below.
  if (data->ProgramId == kSwitchboardClass) {
    row.UserFirst = row.UserLast = CallAddressOf(main, source);
    return row;
  }
  const TGarvoRanges g = RangesOf(main, source);
  row.UserFirst = g.UserFirst;
  row.UserLast = g.UserLast;
  row.BlockFirst = g.BlockFirst;
  row.BlockLast = g.BlockLast;
  row.SimbraBase = g.ZqFirst;
  row.SimbraCount = g.ZqCount;
  return row;
}

// Tries three ways in turn: the stored identifier, a switchboard's call address, then the
// best-scoring Garvo. RenumberBlockRows relies on the class of the result to choose how a row is
// updated.
TTreeNode* FindBlockSource(TMainInterface& main, const std::string& routerId, const TBlockRow& row) {
  TTreeNode* root = main.GetRootNode();
  // The row names its source: that device, while it is in the tree.
  if (!row.Block.empty()) {
    TTreeNode* stored = main.FindNodeByPhysicalId(root, kAnyLevel, row.Block);
    const std::string classId = ClassOf(stored);
    if (classId == kControllerClass || classId == kSwitchboardClass) return stored;
  }
  // A single user may be a switchboard's address. 0 is excluded because CallAddressOf also gives 0
  // for an address that is not a number, and such a switchboard would match. This is tried as well
  // for a row whose stored source was not found.
  if (row.UserFirst == row.UserLast && row.UserFirst != 0) {
    for (TTreeNode* node = main.FindNodeByClassList(root, kAnyLevel, kSwitchboardClass); node;
         node = main.FindNextNodeByClassList(root, node, kAnyLevel, kSwitchboardClass)) {
      if (CallAddressOf(main, node) == row.UserFirst) return node;
    }
  }
  // A Garvo that matches none of the ranges is no source; for a row whose
  // own source has gone (or changed its identifier) only an exact match is.
  const int least = row.Block.empty() ? 1 : 3;
  TTreeNode* best = nullptr;
  int bestScore = 0;
  for (TTreeNode* node = main.FindNodeByClassList(root, kAnyLevel, kControllerClass); node;
       node = main.FindNextNodeByClassList(root, node, kAnyLevel, kControllerClass)) {
    const int score = ScoreOf(row, RangesOf(main, node));
    // The comparison is strict, so among equal scores the Garvo met first in the search stays
    // chosen.
    if (score > bestScore) {
      best = node;
      bestScore = score;
    }
    if (score == 3) break;
  }
  if (bestScore < 3)
    DebugOutput(("DlEditBlocksList: Non trovo un Garvo con dati esatti per l'Tolma" + routerId).c_str());
  // A best score of 2 is accepted for a row without a stored identifier, but gives null for a row
  // that has one.
  return bestScore >= least ? best : nullptr;
}

}  // namespace tolma
