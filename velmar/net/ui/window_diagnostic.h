// The trace window, "Message monitor": one tab per trace session, one row
// per traced packet; choosing a row shows the packet's protocol layers as a
// tree and its bytes as a hex dump, and choosing a tree item marks that
// item's bytes. It pulls the collector's ripe entries once a second, can
// save the current tab as a trace text file, and clear everything. At most
// one exists. Closing it only hides it: it keeps its sessions and goes on
// taking the collector's entries, so that opening it again shows the
// traces of the search and the upgrade, which can still be saved.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "guilib/factory.h"
#include "guilib/widgets.h"
#include "net/TraceCollector.h"

namespace net {

// The bytes as lines of 16: the offset (at least four hex digits), two
// blanks, each byte as two hex digits and a blank, two blanks, the bytes as
// characters ("." outside 0x20-0x7E), a line feed. A last short line is
// padded so that its characters start in the same column, and has no line
// feed. Lower-case hex; empty for no bytes.
std::wstring hex_dump_text(const packet_t& bytes);

// The text positions that cover the bytes [begin, end] of a hex dump, for a
// text control that counts `line_stride` positions per full line (74 when a
// line break counts twice, 73 when once).
std::pair<long, long> hex_dump_selection(unsigned begin, unsigned end, long line_stride);

// The stride of this system's multi-line text control.
constexpr long hex_dump_line_stride = 73;

// How the trace window tells the installer what its Save did (nothing to
// save, a file that could not be written): a modal box over the window
// (`owner`), with the error icon for an error. Tests replace it; null
// restores the toolkit's box. Returns the one before.
using trace_box_fn = void (*)(gui::widget_factory_t* owner, bool error, const std::wstring& text);
trace_box_fn set_trace_box_function(trace_box_fn function);

// Opens the trace window over `parent` (may be null) on the collector, and
// enables the collector; shows it again when it was closed, with what it
// held; nothing when it is shown already.
void open_trace_window(gui::widget_factory_t* parent = nullptr, trace_hub_t& hub = trace_hub_t::instance());
// Destroys the trace window, if any, shown or closed; the collector stops
// keeping entries and drops those it holds. For the end of the main dialog.
void close_trace_window();
// Whether the trace window is shown.
bool trace_window_open();

namespace details {

class window_diagnostic_t : public gui::window_base_t {
 public:
  // The rows of one session.
  struct trace_window_list_t {
    std::vector<trace_entry_t> entries;  // row i shows entry i
    std::unique_ptr<gui::list_t> page;
    int tab_index = 0;
    std::wstring name;
    std::size_t dropped = 0;  // the oldest rows that went to keep the bound
  };

  // The rows a session keeps: past it the oldest go, a tenth of it at a
  // time, and the session's tab says how many went.
  static constexpr std::size_t default_row_limit = 10000;

  // Over a frame factory (taken over); enables the collector.
  window_diagnostic_t(gui::widget_factory_t* frame, trace_hub_t& hub);
  // Hides the window (its close box and its Close command), or destroys it
  // after destroy_on_close.
  bool on_close();
  void destroy_on_close() { destroy_on_close_ = true; }
  // Disables and clears the collector.
  ~window_diagnostic_t() override;

  // The open window, or null.
  static window_diagnostic_t* instance();

  void build(gui::widget_factory_t& factory) override;

  // Shows every ripe entry of the collector as a row of its session's tab.
  void tick();
  // Shows the entry as a row of its session (making the tab when new).
  void add_entry(trace_entry_t entry);
  // The rows a session keeps from now on (at least 10).
  void set_row_limit(std::size_t rows) { row_limit_ = std::max<std::size_t>(rows, 10); }
  // Makes the session current (the one Save writes); unknown ones are
  // skipped.
  void make_current(unsigned session);
  // A row of the current session was chosen (bit 31 set: a right click,
  // which shows nothing).
  void on_row(unsigned row);
  // A tree item was chosen: its bytes are shown and marked.
  void on_tree_item(gui::tree_item_t* item);
  // The tab at the index was closed: its session goes.
  void on_tab_closed(int index);
  // Drops every session and the collector's pending entries.
  void clear();
  // With a current session that holds entries: asks for a file name in a
  // file box over this window, then save_to, and tells the installer when
  // the file could not be written. Without one: says there is nothing to
  // save, and asks nothing.
  void save();
  // Writes the current session's entries to the file (replacing it); false
  // when there is no such session or the file cannot be written.
  bool save_to(const std::wstring& file_name);

  unsigned current_session() const { return current_; }
  const std::map<unsigned, std::shared_ptr<trace_window_list_t>>& sessions() const { return sessions_; }
  gui::tree_t* tree() const { return tree_.get(); }
  gui::tree_item_t* tree_root() const { return root_; }
  gui::edit_t* byte_pane() const { return bytes_.get(); }
  gui::notebook_t* notebook() const { return notebook_.get(); }

 private:
  trace_window_list_t& session_of(unsigned session);
  // The caption of a session's tab.
  std::wstring tab_title(unsigned session, const trace_window_list_t& list) const;
  // Drops the oldest rows of a session past the bound.
  void keep_bound(unsigned session, trace_window_list_t& list);
  void show_entry(const trace_entry_t& entry);
  void remove_root();

  trace_hub_t& hub_;
  std::unique_ptr<gui::extras_factory_t> extras_;
  std::unique_ptr<gui::menu_bar_t> menu_bar_;
  std::unique_ptr<gui::tool_bar_t> tool_bar_;
  std::unique_ptr<gui::splitter_t> splitter_;
  std::unique_ptr<gui::notebook_t> notebook_;
  std::unique_ptr<gui::splitter_t> splitter2_;
  std::unique_ptr<gui::tree_t> tree_;
  std::unique_ptr<gui::edit_t> bytes_;
  std::unique_ptr<gui::timer_t> timer_;
  gui::tree_item_t* root_ = nullptr;
  std::map<unsigned, std::shared_ptr<trace_window_list_t>> sessions_;
  unsigned current_ = 0;
  std::size_t row_limit_ = default_row_limit;
  bool destroy_on_close_ = false;
};

}  // namespace details
}  // namespace net
