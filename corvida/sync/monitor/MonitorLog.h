// The bus monitor's log: the table Monitor of the plant database, one row per
// logged line (running number, time stamp with milliseconds, class mark and
// text), kept in memory as well so that a virtual list can show any row of a
// long recording at once. New rows reach the table in batches, one
// transaction each, at most a quarter of a second after they were added, so
// that a busy bus does not wait on the disk for every line. It filters the
// rows by class for display and writes them to a text or comma-separated
// file. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvida/sync/form/ConnectionForm.h"
#include "platform/data/DataValue.h"

class TQuery;

namespace monitor {

// The display mask: one bit per message class, by the mark that opens the
// message.
constexpr std::uint32_t kShowLon = 0x01;          // " "
constexpr std::uint32_t kShowZqUp = 0x02;         // "U"
constexpr std::uint32_t kShowZqDown = 0x04;       // "D"
constexpr std::uint32_t kShowRepetitions = 0x08;  // "u", "d"
constexpr std::uint32_t kShowErrorsUp = 0x10;     // "+"
constexpr std::uint32_t kShowErrorsDown = 0x20;   // "-"
// Every class but the repetitions.
constexpr std::uint32_t kInitialDisplayMask = 0x37;

// The mask bit of the class that `message` belongs to by its first
// character; 0 for an empty message or an unknown mark.
std::uint32_t ClassBit(const std::string& message);
// The background colour (0xBBGGRR) of a row with `message` in the list:
// silver for LON lines, yellow for Zq packets going up, lime going down,
// aqua for repetitions, pale red and red for faulty packets up and down,
// white for anything else.
std::uint32_t ClassColour(const std::string& message);
// Whether a row with `message` is shown under `mask`.
inline bool Accepts(std::uint32_t mask, const std::string& message) {
  return (ClassBit(message) & mask) != 0;
}

// The time stamps: milliseconds since 1899-12-30 00:00:00, local time (the
// whole milliseconds of a date-time number).
std::int64_t StampMilliseconds(TDateTime stamp);
TDateTime StampFromMilliseconds(std::int64_t milliseconds);
// The current local date and time with its milliseconds.
TDateTime MillisecondNow();
// "05-Mar-2024 08:05:09.500": the time stamp as the list shows it.
std::string DisplayStampText(TDateTime stamp);
// "05/03/2024 08:05:09": the time stamp as an export writes it.
std::string ExportStampText(TDateTime stamp);
// "2024-03-05 08:05:09.500": the form the table stores.
std::string StoredStampText(TDateTime stamp);
// Reads the stored form (the milliseconds may be missing); false when the
// text is not a date and time.
bool ReadStoredStamp(const std::string& text, TDateTime& stamp);

struct TMonitorRecord {
  double Number = 0;
  TDateTime Stamp = 0;
  std::string Message;  // the class mark, then the text
};

// What the export writes: the current row, a range of numbers, or all rows.
enum class TExportChoice { Cancelled = 0, Selected = 1, Range = 2, All = 3 };

class TMonitorLog {
 public:
  // The width of the message field.
  static constexpr std::size_t kMessageWidth = 255;
  // How long a new row may wait before it is written.
  static constexpr int kWriteDelay = 250;

  // The log of table Monitor in the database named `databaseName`. Closed;
  // the display mask is the initial one.
  explicit TMonitorLog(std::string databaseName = "Ostrel");
  // Writes the rows that wait; a failure is only traced.
  ~TMonitorLog();
  TMonitorLog(const TMonitorLog&) = delete;
  TMonitorLog& operator=(const TMonitorLog&) = delete;

  // Reads every row of the table, in the order they were added (rows that
  // wait are written first). Throws EDatabaseError when the table cannot be
  // read (the log stays closed).
  void Open();
  // Writes the rows that wait and closes; a failure is only traced. Rows
  // that cannot be written yet because another transaction is open are kept
  // and written later (the next Open shows them again).
  void Close();
  bool Active() const { return active_; }

  // Rows of the table, whatever the display mask (0 while closed).
  int RecordCount() const;
  // Rows shown under the display mask, and the row at `index` among them.
  int VisibleCount() const { return static_cast<int>(visible_.size()); }
  const TMonitorRecord& Visible(int index) const;

  std::uint32_t DisplayMask() const { return mask_; }
  void SetDisplayMask(std::uint32_t mask);

  // Adds a row (opening the log when closed); the message is cut to the
  // field's 255 bytes. The row is written by the next Flush, which a timer
  // of the GUI-thread services runs kWriteDelay ms later. Throws
  // EDatabaseError when the log cannot be opened.
  void Append(double number, TDateTime stamp, const std::string& message);
  // Writes the rows that wait, in one transaction; while another transaction
  // of the database is open it tries again later. When the rows cannot be
  // written they are dropped from the log too, OnRowsLost runs and
  // EDatabaseError is thrown.
  void Flush();
  int PendingCount() const { return static_cast<int>(records_.size() - written_); }
  // Runs after rows that could not be written were dropped.
  std::function<void()> OnRowsLost;
  // Deletes every row of the table. Throws EDatabaseError.
  void Clear();

  // Writes rows to the file `fileName` (made anew): for Selected
  // the visible row `current`, for Range the visible rows whose numbers lie
  // from `from` to `to` (decimal numbers as typed, blanks around them
  // allowed), for All every row whatever the display mask. One line per row:
  // the number right-aligned in 6 characters, the separator, the time stamp
  // (ExportStampText), the separator, and the message with its mark and with
  // every CR LF turned into a blank. The separator is ";" when the file name
  // holds "CSV" in any case, else a blank; with ";" a message holding ";" or
  // a quote is quoted. A lone CR or LF in a message becomes a blank too. The
  // rows go into a new file of the export's own beside the target, renamed
  // over it only when whole (TFileReplacement): nothing else in the folder
  // is followed, truncated or deleted. False with `error` set when a range
  // end is not a number, the target exists but is not a regular file (a
  // link, a device, a folder), or the file cannot be written; the target
  // then stays as it was.
  bool Export(const std::string& fileName, TExportChoice choice, int current, const std::string& from,
              const std::string& to, std::string& error) const;

 private:
  void Rebuild();
  void ScheduleFlush();
  // The timer's flush: failures are traced.
  void FlushQuietly();

  std::string databaseName_;
  bool active_ = false;
  std::uint32_t mask_ = kInitialDisplayMask;
  std::vector<TMonitorRecord> records_;
  std::vector<int> visible_;  // indexes into records_
  std::size_t written_ = 0;   // records_ from here on wait to be written
  TFormTimer flushTimer_;
  std::unique_ptr<TQuery> insert_;
};

}  // namespace monitor
