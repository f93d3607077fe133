// The bus monitor's log table, its display filter and its export.
#include "corvida/sync/monitor/MonitorLog.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "platform/DebugOutput.h"
#include "platform/FileReplacement.h"
#include "platform/Translation.h"
#include "platform/data/DataSet.h"
#include "platform/data/Database.h"

namespace monitor {

namespace {

constexpr std::int64_t kDayMilliseconds = 86400000;

struct TClassMark {
  char Mark;
  std::uint32_t Bit;
  std::uint32_t Colour;  // 0xBBGGRR
};
constexpr TClassMark kClassMarks[] = {
    {' ', kShowLon, 0xC0C0C0},         {'U', kShowZqUp, 0x00FFFF},        {'D', kShowZqDown, 0x00FF00},
    {'u', kShowRepetitions, 0xFFFF00}, {'d', kShowRepetitions, 0xFFFF00}, {'+', kShowErrorsUp, 0xA0A0F0},
    {'-', kShowErrorsDown, 0x0000FF},
};
constexpr std::uint32_t kWhite = 0xFFFFFF;

const TClassMark* FindMark(const std::string& message) {
  if (message.empty()) return nullptr;
  for (const TClassMark& mark : kClassMarks) {
    if (mark.Mark == message[0]) return &mark;
  }
  return nullptr;
}

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct TStampParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

TStampParts Split(TDateTime stamp) {
  const std::int64_t total = StampMilliseconds(stamp);
  std::int64_t days = total / kDayMilliseconds;
  std::int64_t rest = total % kDayMilliseconds;
  if (rest < 0) {
    rest += kDayMilliseconds;
    --days;
  }
  TStampParts parts;
  int hour = 0, minute = 0, second = 0;
  DecodeDateTime(static_cast<double>(days), parts.Year, parts.Month, parts.Day, hour, minute, second);
  parts.Hour = static_cast<int>(rest / 3600000);
  parts.Minute = static_cast<int>(rest / 60000 % 60);
  parts.Second = static_cast<int>(rest / 1000 % 60);
  parts.Millisecond = static_cast<int>(rest % 1000);
  return parts;
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A decimal number, blanks around it allowed.
bool ParseNumber(const std::string& text, double& value) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  const char* begin = trimmed.data();
  const char* end = begin + trimmed.size();
  if (*begin == '+') ++begin;
  const auto [rest, error] = std::from_chars(begin, end, value);
  return error == std::errc() && rest == end && std::isfinite(value);
}

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The message on one line: a CR LF pair, and a lone CR or LF, each become a
// blank, so that no message can make a row of its own.
std::string OneLine(const std::string& message) {
  std::string line;
  line.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
      line.push_back(' ');
      ++i;
    } else if (message[i] == '\r' || message[i] == '\n') {
      line.push_back(' ');
    } else {
      line.push_back(message[i]);
    }
  }
  return line;
}

// A field of a file whose separator is `separator`: quoted, with its quotes
// doubled, when it holds the separator or a quote (only the ";" separator
// needs it: the blank-separated form is read by position).
std::string Field(const std::string& text, const std::string& separator) {
  if (separator != ";" || text.find_first_of(";\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// The number as the field shows it ("#0"), whatever the table holds.
std::string NumberText(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number > 0 ? "Inf" : "-Inf";
  // Within the 64-bit range the nearest whole number; beyond it every digit.
  if (std::fabs(number) < 9.0e18) return std::to_string(static_cast<long long>(std::llround(number)));
  char text[400];
  std::snprintf(text, sizeof text, "%.0f", number);
  return text;
}

}  // namespace

std::uint32_t ClassBit(const std::string& message) {
  const TClassMark* mark = FindMark(message);
  return mark != nullptr ? mark->Bit : 0;
}

std::uint32_t ClassColour(const std::string& message) {
  const TClassMark* mark = FindMark(message);
  return mark != nullptr ? mark->Colour : kWhite;
}

std::int64_t StampMilliseconds(TDateTime stamp) {
  return static_cast<std::int64_t>(std::llround(stamp * static_cast<double>(kDayMilliseconds)));
}

TDateTime StampFromMilliseconds(std::int64_t milliseconds) {
  return static_cast<double>(milliseconds) / static_cast<double>(kDayMilliseconds);
}

TDateTime MillisecondNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millisecond =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  const TDateTime whole = EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                         local.tm_min, local.tm_sec);
  return StampFromMilliseconds(StampMilliseconds(whole) + millisecond);
}

std::string DisplayStampText(TDateTime stamp) {
  const TStampParts p = Split(stamp);
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d.%03d", p.Day, kMonths[(p.Month + 11) % 12],
                p.Year, p.Hour, p.Minute, p.Second, p.Millisecond);
  return text;
}

std::string ExportStampText(TDateTime stamp) {
  const TStampParts p = Split(stamp);
  char text[40];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", p.Day, p.Month, p.Year, p.Hour, p.Minute,
                p.Second);
  return text;
}

std::string StoredStampText(TDateTime stamp) {
  const TStampParts p = Split(stamp);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second, p.Millisecond);
  return text;
}

bool ReadStoredStamp(const std::string& text, TDateTime& stamp) {
  TDateTime whole = 0;
  if (!TextToDateTime(text.substr(0, 19), whole)) return false;
  int millisecond = 0;
  if (text.size() > 19) {
    if (text[19] != '.' || text.size() > 23) return false;
    for (std::size_t i = 20; i < 23; ++i) {
      const char c = i < text.size() ? text[i] : '0';
      if (c < '0' || c > '9') return false;
      millisecond = millisecond * 10 + (c - '0');
    }
  }
  stamp = StampFromMilliseconds(StampMilliseconds(whole) + millisecond);
  return true;
}

TMonitorLog::TMonitorLog(std::string databaseName) : databaseName_(std::move(databaseName)) {}

TMonitorLog::~TMonitorLog() {
  FlushQuietly();
  insert_.reset();
}

void TMonitorLog::Open() {
  FlushQuietly();
  // Rows that could not be written yet (another transaction was open) stay
  // after the table's rows, still waiting.
  std::vector<TMonitorRecord> waiting(records_.begin() + static_cast<std::ptrdiff_t>(written_),
                                      records_.end());
  // The time stamp is read as the text stored, which keeps its milliseconds;
  // a number the file holds as anything else reads as a number all the same
  // (text that is none as 0), so that one bad row cannot hide the others.
  TQuery query(
      "SELECT CAST(MntNumber AS REAL) AS Number, '' || MntTimestamp AS Stamp, MntMessage FROM Monitor ORDER "
      "BY rowid",
      databaseName_);
  query.Open();
  std::vector<TMonitorRecord> records;
  records.reserve(static_cast<std::size_t>(query.RecordCount()));
  TField& number = query.Fields(0);
  TField& stamp = query.Fields(1);
  TField& message = query.Fields(2);
  for (; !query.Eof(); query.Next()) {
    TMonitorRecord record;
    record.Number = number.AsFloat();
    if (!ReadStoredStamp(stamp.AsString(), record.Stamp)) record.Stamp = 0;
    record.Message = message.AsString();
    records.push_back(std::move(record));
  }
  records_ = std::move(records);
  written_ = records_.size();
  records_.insert(records_.end(), waiting.begin(), waiting.end());
  if (!waiting.empty()) ScheduleFlush();
  active_ = true;
  Rebuild();
}

void TMonitorLog::Close() {
  FlushQuietly();
  // A line the monitor showed is never dropped: rows that still wait (a
  // transaction of another operation was open) are kept, and their flush
  // goes on after the log is closed.
  records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(written_));
  written_ = 0;
  active_ = false;
  visible_.clear();
  visible_.shrink_to_fit();
  if (records_.empty()) {
    flushTimer_.Stop();
    insert_.reset();
    records_.shrink_to_fit();
  } else {
    ScheduleFlush();
  }
}

int TMonitorLog::RecordCount() const { return active_ ? static_cast<int>(records_.size()) : 0; }

const TMonitorRecord& TMonitorLog::Visible(int index) const {
  return records_.at(static_cast<std::size_t>(visible_.at(static_cast<std::size_t>(index))));
}

void TMonitorLog::SetDisplayMask(std::uint32_t mask) {
  mask_ = mask;
  Rebuild();
}

void TMonitorLog::Rebuild() {
  visible_.clear();
  if (!active_) return;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (Accepts(mask_, records_[i].Message)) visible_.push_back(static_cast<int>(i));
  }
}

void TMonitorLog::Append(double number, TDateTime stamp, const std::string& message) {
  if (!active_) Open();
  TMonitorRecord record{number, stamp, message.substr(0, kMessageWidth)};
  if (Accepts(mask_, record.Message)) visible_.push_back(static_cast<int>(records_.size()));
  records_.push_back(std::move(record));
  ScheduleFlush();
}

void TMonitorLog::ScheduleFlush() {
  if (!flushTimer_.Running()) {
    flushTimer_.Start(GuiThreadServices::Millis(kWriteDelay), false, [this] { FlushQuietly(); });
  }
}

void TMonitorLog::FlushQuietly() {
  try {
    Flush();
  } catch (const std::exception& error) {
    if (DebugOutputEnabled()) DebugOutput((std::string("TDatMdlMonitor: ") + error.what()).c_str());
  }
}

void TMonitorLog::Flush() {
  if (written_ >= records_.size()) return;
  TDatabase* database = Session().FindDatabase(databaseName_);
  if (database != nullptr && database->InTransaction()) {
    // Not into another operation's transaction, which it may roll back.
    ScheduleFlush();
    return;
  }
  try {
    if (database == nullptr) throw EDatabaseError("Unknown database '" + databaseName_ + "'");
    if (!database->Connected()) database->Open();
    if (!insert_) {
      insert_ = std::make_unique<TQuery>(
          "INSERT INTO Monitor (MntNumber, MntTimestamp, MntMessage) VALUES (:number, :stamp, :message)",
          databaseName_);
    }
    TParam& number = insert_->ParamByName("number");
    TParam& stamp = insert_->ParamByName("stamp");
    TParam& message = insert_->ParamByName("message");
    database->StartTransaction();
    try {
      for (std::size_t i = written_; i < records_.size(); ++i) {
        const TMonitorRecord& record = records_[i];
        number.SetAsFloat(record.Number);
        stamp.SetAsString(StoredStampText(record.Stamp));
        // An empty text is stored as null, as the layer stores blank fields.
        if (record.Message.empty()) {
          message.Clear();
        } else {
          message.SetAsString(record.Message);
        }
        insert_->ExecSQL();
      }
      database->Commit();
    } catch (...) {
      if (database->InTransaction()) database->Rollback();
      throw;
    }
    written_ = records_.size();
    if (!active_) {
      // Written after the log was closed: nothing more to keep.
      records_.clear();
      written_ = 0;
    }
  } catch (const std::exception&) {
    records_.resize(written_);
    Rebuild();
    if (OnRowsLost) OnRowsLost();
    throw;
  }
}

void TMonitorLog::Clear() {
  flushTimer_.Stop();
  TQuery erase("DELETE FROM Monitor", databaseName_);
  erase.ExecSQL();
  records_.clear();
  visible_.clear();
  written_ = 0;
}

bool TMonitorLog::Export(const std::string& fileName, TExportChoice choice, int current,
                         const std::string& from, const std::string& to, std::string& error) const {
  double first = 0;
  double last = 0;
  if (choice == TExportChoice::Range) {
    if (!ParseNumber(from, first) || !ParseNumber(to, last)) {
      error = Translate("The range of message numbers is not two numbers:") + " \"" +
              Trim(from).substr(0, 20) + "\", \"" + Trim(to).substr(0, 20) + "\"";
      return false;
    }
  } else if (choice == TExportChoice::Selected) {
    if (current < 0 || current >= VisibleCount()) {
      error = Translate("No message is selected.");
      return false;
    }
  } else if (choice != TExportChoice::All) {
    error = Translate("No message is selected.");
    return false;
  }
  // Written into a file of its own beside the target and put in its place
  // only when whole: a disk that fills keeps the older file, and nothing
  // else in the folder is touched.
  const auto fail = [&](const std::string& reason) {
    error = Translate("The file cannot be written:") + " " + fileName + " (" + reason + ")";
    return false;
  };
  TFileReplacement file;
  std::string reason;
  if (!file.Open(fileName, reason)) return fail(reason);
  const std::string separator = Upper(fileName).find("CSV") != std::string::npos ? ";" : " ";
  auto write = [&](const TMonitorRecord& record) {
    return file.Write(PadLeft(NumberText(record.Number), 6) + separator +
                      PadLeft(ExportStampText(record.Stamp), 10) + separator +
                      Field(OneLine(record.Message), separator) + "\n");
  };
  bool written = true;
  if (choice == TExportChoice::Selected) {
    written = write(Visible(current));
  } else {
    for (std::size_t i = 0; i < records_.size() && written; ++i) {
      const TMonitorRecord& record = records_[i];
      if (choice == TExportChoice::Range &&
          (!Accepts(mask_, record.Message) || record.Number < first || record.Number > last)) {
        continue;
      }
      written = write(record);
    }
  }
  // A write that failed stopped the loop; the commit reports it.
  if (!file.Commit(reason)) return fail(reason);
  return true;
}

}  // namespace monitor
