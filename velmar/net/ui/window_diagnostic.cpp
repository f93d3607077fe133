// The trace window.
#include "net/ui/window_diagnostic.h"

#include <wx/msgdlg.h>

#include <algorithm>

#include "guilib/file_dialog.h"
#include "net/DissectorEngine.h"
#include "net/TraceTextFile.h"
#include "stdext/message.h"
#include "stdext/paths.h"
#include "stdext/text.h"

namespace net {

namespace {

// Turns the collector's entries into list rows, and a chosen row into a tree and a hex dump. A
// timer calls tick, which passes ripe entries through add_entry into a per-session record holding
// both the entries and their list page; a row number is an index into the entries, so the two must
// change together. on_row leads from a row back to its entry in the current session, and
// on_tree_item from an item to the byte range stored with it. The one window is reached through
// open_window and frees itself in on_close.
std::wstring tr(const wchar_t* text) { return stdext::translate(text); }

constexpr wchar_t hex_digits[] = L"0123456789abcdef";

// Appends the value in hex, taking the lowest four bits first and inserting each digit in front.
// `digits` is a minimum: 0xA with 2 gives "0a", while 0x12345 with 4 keeps its five digits. The
// loop body runs once even for zero, which gives "0" before padding.
void put_hex(std::wstring& text, unsigned value, int digits) {
  std::wstring part;
  do {
    part.insert(part.begin(), hex_digits[value & 15u]);
    value >>= 4;
  } while (value != 0);
  if (static_cast<int>(part.size()) < digits) part.insert(0, digits - part.size(), L'0');
  text += part;
}

// A box about the trace window, with the information or the error icon.
void toolkit_trace_box(gui::widget_factory_t* owner, bool error, const std::wstring& text) {
  wxMessageBox(wxString(text), wxString(tr(L"Message monitor")),
               wxOK | wxCENTRE | (error ? wxICON_ERROR : wxICON_INFORMATION), gui::box_parent(owner));
}

trace_box_fn trace_box = &toolkit_trace_box;

// The bytes of a tree item.
class range_data_t : public gui::tree_item_data_t {
 public:
  // Holds its own range with its packet, so that on_tree_item can dump the bytes without going
  // back to the trace entry.
  explicit range_data_t(details::data_range_t range) : range(std::move(range)) {}
  details::data_range_t range;
};

// build_item_tree over the window's tree control.
class tree_adapter_t : public details::item_tree_t {
 public:
  explicit tree_adapter_t(gui::tree_t& tree) : tree_(tree) {}
  item_t add_item(item_t parent, const std::wstring& text, const details::data_range_t& range) override {
    gui::tree_item_t* item = tree_.add_item(static_cast<gui::tree_item_t*>(parent), new range_data_t(range));
    if (item != nullptr) tree_.set_item_text(item, text);
    return item;
  }
  void expand_item(item_t item) override { tree_.expand_item(static_cast<gui::tree_item_t*>(item), true); }

 private:
  gui::tree_t& tree_;
};

// Set by open_trace_window and reset by the window's destructor; a hidden window still counts, so
// its traces are found again on the next open.
details::window_diagnostic_t* open_window = nullptr;

// The Time column shows its longest text whole ("hh:mm:ss.ffffff"), after
// the row's direction picture: never narrower than its first 120 pixels.
int time_column_width(gui::list_t& page) {
  constexpr int picture = 16;
  constexpr int padding = 24;  // around the picture and the text
  // A text 100 pixels wide gives 16 + 24 + 100 = 140; one of 70 gives 110, which is raised to 120.
  return std::max(120, picture + padding + page.get_text_extent(L"00:00:00.000000").width);
}

}  // namespace

// A full line is 4 + 2 + 48 + 2 + 16 characters and a line feed, 73 in all. hex_dump_selection
// counts on this layout, so the two must be changed together.
std::wstring hex_dump_text(const packet_t& bytes) {
  std::wstring text;
  const std::size_t size = bytes.size();
  for (std::size_t line = 0; line < size; line += 16) {
    const std::size_t count = std::min<std::size_t>(16, size - line);
    put_hex(text, static_cast<unsigned>(line), 4);
    text += L"  ";
    for (std::size_t i = 0; i < count; ++i) {
      put_hex(text, bytes[line + i], 2);
      text += L' ';
    }
    // Fills the place of the absent bytes: with 5 bytes, 2 + 33 blanks follow the 6 + 15
    // characters already written, so the characters start at column 56 as on a full line.
    text += std::wstring(2 + 3 * (16 - count), L' ');
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t byte = bytes[line + i];
      text += (byte < 0x20 || byte > 0x7E) ? L'.' : static_cast<wchar_t>(byte);
    }
    if (count == 16) text += L'\n';
  }
  return text;
}

// The first byte of a line starts at column 6, after the offset and two blanks, and each byte
// takes three columns. With a stride of 73, begin 18 and end 20 give 85 and 90: from the first
// digit of byte 18 to just behind the last digit of byte 19.
std::pair<long, long> hex_dump_selection(unsigned begin, unsigned end, long line_stride) {
  return {line_stride * (begin / 16) + 6 + 3 * (begin % 16), line_stride * (end / 16) + 5 + 3 * (end % 16)};
}

trace_box_fn set_trace_box_function(trace_box_fn function) {
  const trace_box_fn previous = trace_box;
  trace_box = function != nullptr ? function : &toolkit_trace_box;
  return previous;
}

void open_trace_window(gui::widget_factory_t* parent, trace_hub_t& hub) {
  // With a window already made, `parent` and `hub` are not used: the window stays on the collector
  // it was built with.
  if (open_window != nullptr) {
    gui::widget_factory_t* frame = open_window->factory();
    if (frame != nullptr && !frame->is_visible()) frame->set_visible(true);
    return;
  }
  gui::widget_factory_t* frame = gui::create_frame(parent);
  if (frame == nullptr) return;
  open_window = new details::window_diagnostic_t(frame, hub);
  open_window->show();
}

void close_trace_window() {
  if (open_window == nullptr) return;
  // The flag must be set before the close, since on_close merely hides the window without it.
  open_window->destroy_on_close();
  open_window->close(0);
}

bool trace_window_open() {
  return open_window != nullptr && open_window->factory() != nullptr && open_window->factory()->is_visible();
}

namespace details {

window_diagnostic_t::window_diagnostic_t(gui::widget_factory_t* frame, trace_hub_t& hub)
    : gui::window_base_t(frame), hub_(hub) {
  hub_.set_enabled(true);
}

window_diagnostic_t::~window_diagnostic_t() {
  // The collector is switched off before it is emptied, so that it does not fill again behind the
  // clear. The timer goes before the sessions, because tick would add to them, and the pages leave
  // the notebook before the lists they belong to are destroyed.
  hub_.set_enabled(false);
  hub_.clear();
  if (open_window == this) open_window = nullptr;
  timer_.reset();
  if (notebook_) notebook_->remove_page(-1);
  sessions_.clear();
  root_ = nullptr;
}

window_diagnostic_t* window_diagnostic_t::instance() { return open_window; }

void window_diagnostic_t::build(gui::widget_factory_t& frame) {
  const gui::rect_t rect{260, 80, 480, 600};
  frame.set_rect(rect);
  frame.set_text(tr(L"Message monitor"));

  extras_.reset(frame.create_extras());
  // The menu items supply the command numbers that the tool bar reuses below, so the menus have to
  // be built first. A number stays 0 when its menu could not be made.
  int save_command = 0, close_command = 0, clear_command = 0;
  if (extras_) {
    menu_bar_.reset(extras_->create_menu_bar());
    if (menu_bar_) {
      if (gui::menu_item_t* file = menu_bar_->add_menu(tr(L"File"))) {
        save_command = file->add_item(
            tr(L"Save"), [this] { save(); }, L"save.png");
        close_command = file->add_item(
            tr(L"Close"), [this] { close(0); }, L"quit.png");
      }
      if (gui::menu_item_t* display = menu_bar_->add_menu(tr(L"Display")))
        clear_command = display->add_item(
            tr(L"Clear"), [this] { clear(); }, L"");
    }
  }

  splitter_.reset(frame.create_splitter(true));
  if (splitter_) {
    // The splitter fills the frame's client area (below the menu bar, above
    // the tool bar); the packet list takes its upper half, so that it opens
    // with room for rows beside the tree and the bytes.
    const gui::extent_t client = frame.get_client_size();
    splitter_->set_rect({0, 0, client.width, client.height});
    gui::widget_factory_t* panes = splitter_->get_factory();
    notebook_.reset(panes->create_notebook([this](int index) { on_tab_closed(index); }));
    notebook_->set_rect({0, 0, client.width, client.height / 2});
    splitter2_.reset(panes->create_splitter(false));
    splitter_->split(notebook_.get(), splitter2_.get());
    splitter_->set_sash_position(client.height / 2);

    gui::widget_factory_t* panes2 = splitter2_->get_factory();
    tree_.reset(panes2->create_tree());
    tree_->on_select([this](gui::tree_item_t* item) { on_tree_item(item); });
    bytes_.reset(panes2->create_text_box(true));
    splitter2_->split(tree_.get(), bytes_.get());
    splitter2_->set_sash_position(150);
  }

  frame.set_close_handler([this] { return on_close(); });

  if (extras_) {
    // The timer drives tick; without it no entry would move from the collector to the rows.
    timer_.reset(extras_->create_timer());
    if (timer_) {
      timer_->set_callback([this] { tick(); });
      timer_->start_timer(1000);
    }
    tool_bar_.reset(extras_->create_tool_bar());
    if (tool_bar_) {
      tool_bar_->add_tool(close_command, tr(L"Close"), L"quit.png", tr(L"Closes the tracing window"));
      tool_bar_->add_tool(save_command, tr(L"Save"), L"save.png", tr(L"Saves the data currently traced"));
      tool_bar_->add_tool(clear_command, tr(L"Clear"), L"new.png", tr(L"Clears the tracing window"));
      tool_bar_->realize();
    }
  }
}

bool window_diagnostic_t::on_close() {
  // This deletes the object, so it must have been made with new, as open_trace_window does, and no
  // member may be touched afterwards.
  if (destroy_on_close_) {
    delete this;
    return false;
  }
  // The traces of the search and the upgrade stay for the next open.
  if (gui::widget_factory_t* frame = factory()) frame->set_visible(false);
  return true;
}

// Empties the collector of all that is ripe, so one call can add many rows. It goes on while the
// window is hidden.
void window_diagnostic_t::tick() {
  trace_entry_t entry;
  while (hub_.take_ripe(entry)) add_entry(std::move(entry));
}

// Finds the session's record or makes it, with its tab. When no list page can be made the record
// is kept all the same, so its entries are still stored and can be saved.
window_diagnostic_t::trace_window_list_t& window_diagnostic_t::session_of(unsigned session) {
  auto found = sessions_.find(session);
  if (found != sessions_.end()) return *found->second;
  auto record = std::make_shared<trace_window_list_t>();
  if (notebook_) {
    if (gui::widget_factory_t* pages = notebook_->get_factory()) record->page.reset(pages->create_list());
  }
  if (gui::list_t* page = record->page.get()) {
    record->tab_index = notebook_->add_page(page->get_factory(), tab_title(session, *record), L"quit.png",
                                            [this, session] { make_current(session); });
    page->set_callback([this](unsigned row) { on_row(row); });
    if (gui::widget_factory_t* f = page->get_factory()) {
      if (gui::image_list_t* images = f->create_image_list(stdext::program_path(L"Graphics/state"), 0)) {
        // The order matters: add_entry uses the direction as the picture's index, 0 for read and 1
        // for written.
        images->add(L"data-in.ico");
        images->add(L"data-out.ico");
        page->set_image_list(images);
      }
    }
    page->add_column(tr(L"Time"), time_column_width(*page));
    page->add_column(tr(L"Protocol"), 96);
    page->add_column(tr(L"Description"), 280);
  }
  sessions_.emplace(session, record);
  // Done after the record is stored, because make_current ignores unknown sessions. The size is 1
  // again for the first session after a clear, which then becomes the current one.
  if (sessions_.size() == 1) make_current(session);
  return *record;
}

void window_diagnostic_t::add_entry(trace_entry_t entry) {
  if (entry.layers.empty()) return;
  // The row describes the layer that show_entry puts last in the tree: the last one of a written
  // packet, the first one of a read packet.
  const trace_layer_t& shown = entry.direction == 1 ? entry.layers.back() : entry.layers.front();
  std::wstring protocol, description;
  std::uint32_t colour = 0xFFFFFF;
  if (shown.dissector != nullptr) {
    protocol = shown.dissector->name();
    description = shown.dissector->summary(shown.packet, &colour);
  }
  if (colour == net::details::no_colour) colour = 0xFFFFFF;
  // Copied out because the entry is moved into the list before keep_bound needs the number.
  const unsigned entry_session = entry.session;
  trace_window_list_t& session = session_of(entry_session);
  if (gui::list_t* page = session.page.get()) {
    // Taken before the row is added, so it is the index the new row gets.
    const int row = page->row_count();
    page->add_row({trace_time_text(entry.time), protocol, description},
                  static_cast<unsigned>(session.entries.size()));
    page->set_row_colour(row, colour & 0xFFFFFFu);
    page->set_item_image(static_cast<unsigned>(row), entry.direction);
  }
  session.entries.push_back(std::move(entry));
  if (session.entries.size() > row_limit_) keep_bound(entry_session, session);
}

std::wstring window_diagnostic_t::tab_title(unsigned session, const trace_window_list_t& list) const {
  std::wstring title = tr(L"Session") + L" " + std::to_wstring(session);
  if (list.dropped != 0)
    title += L" " +
             (stdext::format_text_t(tr(L"(the oldest %1 rows were dropped)")) % std::to_wstring(list.dropped))
                 .str();
  return title;
}

void window_diagnostic_t::keep_bound(unsigned session, trace_window_list_t& list) {
  // A tenth at a time, so that the rows move once per tenth, not per row.
  const std::size_t drop = list.entries.size() - row_limit_ + row_limit_ / 10;
  list.entries.erase(list.entries.begin(), list.entries.begin() + static_cast<std::ptrdiff_t>(drop));
  list.dropped += drop;
  // The page loses as many rows as the vector lost entries, which keeps row i on entry i. Row 0 is
  // removed each time because the rest move up.
  if (gui::list_t* page = list.page.get())
    for (std::size_t i = 0; i < drop; ++i) page->remove_row(0);
  if (notebook_) notebook_->set_page_title(list.tab_index, tab_title(session, list));
}

void window_diagnostic_t::make_current(unsigned session) {
  if (session == current_ && sessions_.count(session) != 0) return;
  if (sessions_.count(session) == 0) return;
  // The notebook shows and hides the pages itself.
  current_ = session;
}

void window_diagnostic_t::on_row(unsigned row) {
  auto found = sessions_.find(current_);
  // The range check also turns away a right click: with bit 31 set the row number lies far past
  // the last entry.
  if (found == sessions_.end() || row >= found->second->entries.size()) return;
  show_entry(found->second->entries[row]);
}

void window_diagnostic_t::remove_root() {
  if (root_ != nullptr && tree_) tree_->remove_item(root_);
  root_ = nullptr;
}

void window_diagnostic_t::show_entry(const trace_entry_t& entry) {
  if (!tree_ || entry.layers.empty()) return;
  remove_root();
  root_ = tree_->add_item(nullptr, nullptr);
  tree_->set_item_text(root_, tr(L"Protocol hierarcy"));
  tree_adapter_t adapter(*tree_);
  const bool written = entry.direction == 1;
  const std::size_t count = entry.layers.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The layers are walked from the front for a written packet and from the back for a read one.
    // With three layers, a read packet gives 2, 1, 0, and the dump below shows layer 2, the first
    // in the tree.
    const trace_layer_t& layer = entry.layers[written ? i : count - 1 - i];
    if (layer.dissector == nullptr) continue;
    // A dissector that can itemise its packet gets a subtree; another gets one item that covers
    // the whole packet, or none when its name is empty.
    if (const auto* itemed = dynamic_cast<const dissector_itemed_t*>(layer.dissector)) {
      build_item_tree(*itemed, layer.packet, adapter, root_);
    } else if (const std::wstring name = layer.dissector->name(); !name.empty()) {
      const auto item = adapter.add_item(root_, name + L" " + layer.dissector->summary(layer.packet, nullptr),
                                         {layer.packet, 0, static_cast<unsigned>(layer.packet.size())});
      adapter.expand_item(item);
    }
  }
  if (bytes_) {
    bytes_->set_text(hex_dump_text(written ? entry.layers.front().packet : entry.layers.back().packet));
    bytes_->set_selection({0, 0});  // the dump is shown from its start
  }
  tree_->expand_item(root_, true);
}

void window_diagnostic_t::on_tree_item(gui::tree_item_t* item) {
  if (!bytes_) return;
  // The root was added without data and stands for no bytes, so the pane is emptied.
  if (item == nullptr || item == root_) {
    bytes_->set_text(L"");
    return;
  }
  auto* data = dynamic_cast<range_data_t*>(item->data());
  if (data == nullptr) return;
  // The dump is made anew from the item's own packet, since layers can hold different packets and
  // the range counts from the start of this one.
  bytes_->set_text(hex_dump_text(data->range.packet));
  bytes_->set_selection(hex_dump_selection(data->range.begin, data->range.end, hex_dump_line_stride));
}

void window_diagnostic_t::on_tab_closed(int index) {
  auto closed = sessions_.end();
  for (auto it = sessions_.begin(); it != sessions_.end(); ++it)
    if (it->second->tab_index == index) closed = it;
  if (closed == sessions_.end()) return;
  // The page leaves the notebook before its list goes.
  if (notebook_) notebook_->remove_page(index);
  sessions_.erase(closed);
  // Tabs behind the closed one move up by one: after tab 1 of 0, 1, 2 closes, the session at 2 is
  // found at 1. Without this a later close or title change would hit the wrong tab.
  for (auto& [number, session] : sessions_)
    if (session->tab_index > index) --session->tab_index;
  if (bytes_) bytes_->set_text(L"");
  remove_root();
}

void window_diagnostic_t::clear() {
  // The collector is emptied too, or its pending entries would come back as rows at the next tick.
  hub_.clear();
  if (notebook_) notebook_->remove_page(-1);
  sessions_.clear();
  if (bytes_) bytes_->set_text(L"");
  remove_root();
}

void window_diagnostic_t::save() {
  auto found = sessions_.find(current_);
  if (found == sessions_.end() || found->second->entries.empty()) {
    trace_box(factory(), false, tr(L"Nothing has been traced yet: there is no trace to save."));
    return;
  }
  // The file box stands over this window, not over the main dialog.
  const std::wstring name = gui::choose_file(false, gui::file_filter(tr(L"Text files"), L".txt", true),
                                             L"Diagnostic.txt", factory());
  // An empty name means that no file was chosen, so nothing is written or reported.
  if (name.empty()) return;
  if (!save_to(name)) {
    trace_box(factory(), true,
              (stdext::format_text_t(tr(L"The trace could not be written to <%1>.")) % name).str());
  }
}

// Writes the entries still held; rows that keep_bound dropped are not in the file.
bool window_diagnostic_t::save_to(const std::wstring& file_name) {
  auto found = sessions_.find(current_);
  if (found == sessions_.end()) return false;
  return save_trace_file(file_name, found->second->entries);
}

}  // namespace details
}  // namespace net
