// The main dialog.
#include "gui/dialog_main.h"

#include <algorithm>
#include <future>
#include <memory>

#include "gui/dialog_progress.h"
#include "gui/msg_box.h"
#include "guilib/notify.h"
#include "net/ui/window_diagnostic.h"
#include "stdext/cmd_line.h"
#include "stdext/message.h"
#include "stdext/text.h"

namespace gui {

namespace {

// Shows the main window and drives a device search and then an upgrade from a single button.
// layout builds the widgets and wires their callbacks; a press goes to press_main_button, which
// picks the job by state_ and runs it under a modal progress dialog. The job reports from the
// worker thread through set_status, set_state and set_progress, which only queue functions for the
// GUI thread. There show_state stores the new state_, so what the next press does follows from
// what the handler reported last.
std::wstring tr(const wchar_t* text) { return stdext::translate(text); }

// Each char becomes one wchar_t without decoding, which suits plain ASCII such as __DATE__ and
// __TIME__; UTF-8 error texts go through stdext::from_utf8 instead.
std::wstring wide(const char* text) {
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

// The width a row needs for one line of the text: 8 pixels a character, as
// the progress dialog estimates, and a little room at the end.
int text_row_width(const std::wstring& text) { return 8 * static_cast<int>(text.size()) + 16; }

// A combo box's row: as wide as its entries need (the toolkit's word for
// it), never narrower than the row's 192 pixels. Asked when the layout
// reaches the box, so that it follows the entries the box holds then.
streamer_ptr combo_width(combo_t* const& box) {
  // The function keeps a reference to the caller's pointer, not a copy, and runs at each layout.
  // Pass a member that lives as long as the container uses it, not a temporary; a null box gives
  // 192.
  return fmt::apply([&box](formatter_t& f) {
    const int needed = box != nullptr ? box->get_best_size().width : 0;
    f.set_width(std::max(192, needed));
  });
}

}  // namespace

// The date and time are those of this source file's compilation, so they change only when it is
// compiled again.
std::wstring main_dialog_header() {
  return tr(L"Velm display upgrade") + L", " + tr(L"Version") + L" " + L"1.0RC2" + L"  " + wide(__DATE__) +
         L"  " + wide(__TIME__);
}

dialog_main_t::dialog_main_t(net::port_watch_t& ports, std::wstring folder, std::wstring kept_folder)
    : dialog_main_base_t(nullptr, L""),
      port_watch_(ports),
      folder_(std::move(folder)),
      kept_(std::make_shared<net::lon::kept_configurations_t>(std::move(kept_folder))) {
  main_button_.text = L"Start";
  help_button_.text = L"Help";
  debug_button_.text = L"Debug";
}

// The device-change handler captures this, so it is replaced by an empty one before the members
// go. The window record is cleared only if it still names this window.
dialog_main_t::~dialog_main_t() {
  net::close_trace_window();
  if (window_record().main_window == window()) window_record().main_window = nullptr;
  if (widget_factory_t* w = window()) w->set_device_change_handler({});
  handler_.reset();
}

void dialog_main_t::layout(container_t& c) {
  widget_factory_t& w = *window();
  // Set before any job can start, because the progress dialog and the help dialog take their
  // parent from this record.
  window_record().main_window = &w;
  w.set_text(tr(L"Velm display upgrade"));
  w.set_device_change_handler([this] { on_port_change(); });

  // The header and the instructions are single lines that must show whole:
  // their rows are as wide as the longest of them needs.
  const std::wstring header = main_dialog_header();
  const std::wstring purpose = tr(L"This program is used to upgrade Velm firmware.");
  const std::wstring connect =
      tr(L"You need to disconnect the Velm from the plant and connect just the Quorin");
  // With 8 pixels a character plus 16, a text of up to 46 characters fits the least width of 384.
  // The untranslated connect text has 74 characters and asks for 608.
  const int text_width =
      std::max({384, text_row_width(header), text_row_width(purpose), text_row_width(connect)});
  // The width of 192 is set before the push, so the pop after the three text rows brings it back
  // for the rows below.
  c << fmt::width(192) << fmt::push() << fmt::size(text_width, 20);
  c.label(header) << fmt::new_line();
  c << fmt::size(text_width, 30);
  c.label(purpose) << fmt::new_line();
  c.label(connect) << fmt::new_line() << fmt::pop();

  c.label(tr(L"Select port"));
  if (port_box_.widget == nullptr) port_box_.widget = w.create_combo(true);
  c << fmt::push() << combo_width(port_box_.widget);
  c.add_widget(port_box_.widget) << fmt::pop() << fmt::new_line();
  if (cmd_line_debug.value() != 0) {
    c.label(tr(L"Select firmware"));
    if (firmware_box_.widget == nullptr) firmware_box_.widget = w.create_combo(true);
    c << fmt::push() << combo_width(firmware_box_.widget);
    c.add_widget(firmware_box_.widget) << fmt::pop() << fmt::new_line();
  }

  // The slot is local, but the container takes ownership of the button when it is added below, so
  // the button outlives this function.
  widget_slot_t<button_t> ok{w.create_button(tr(L"Ok"), [this] { end(0); }), tr(L"Ok")};
  const streamer_ptr right = fmt::alignment(layout_context_t::align_right);
  main_button_.text = tr(L"Start");
  help_button_.text = tr(L"Help");
  debug_button_.text = tr(L"Debug");

  // The status row takes the dialog's width and as many lines as its text
  // needs (two at least): an error tells the installer what to do.
  c << fmt::push() << fmt::fill_width()
    << fmt::apply([this](formatter_t& f) { f.set_height(status_height(f.context().width)); });
  // The manipulators before this run in order at each layout: fill_width sets the width, and only
  // then can status_height break the text at it. new_line comes before pop because it moves down
  // by the height still in force.
  c.add(status_) << fmt::new_line() << fmt::pop();
  c << fmt::push() << fmt::height(2) << fmt::fill_width();
  c.add_widget(w.create_line()) << fmt::new_line() << fmt::pop();
  c << fmt::size(75, 24);
  c.add(main_button_).add(help_button_).add(debug_button_);
  c << right;
  c.add(ok) << fmt::new_line();

  // Adding a slot creates its button with an empty callback, so the callbacks can be set only
  // after the buttons have been added.
  debug_button_.widget->set_callback([this] { on_debug(); });
  main_button_.widget->set_callback([this] { on_main_button(); });
  help_button_.widget->set_callback([this] { on_help(); });

  // Once hidden, Help and Debug take no place in later layouts; Ok is right-aligned and does not
  // depend on them.
  run_on_gui([this] {
    const bool debug = cmd_line_debug.value() != 0;
    debug_button_.widget->set_visible(debug);
    help_button_.widget->set_visible(debug);
  });

  fill_ports();
  if (firmware_box_.widget != nullptr) {
    std::vector<std::wstring> names;
    net::lon::list_firmware_files(folder_, names);
    for (const auto& name : names) firmware_box_.widget->append(name, nullptr);
  }
  // A failure to read the device list goes to the status row, so the dialog still opens.
  try {
    net::lon::read_device_list(net::lon::path_in_folder(folder_, L"Devices.lst"), devices_);
  } catch (const std::exception& error) {
    set_status(stdext::from_utf8(error.what()));
  }
}

// The box is filled in the order of port_list_, and press_main_button uses the selection as an
// index into that list. Refill both together and keep their order the same.
void dialog_main_t::fill_ports() {
  port_watch_.copy_known_ports(port_list_);
  combo_t* box = port_box_.widget;
  if (box == nullptr) return;
  box->clear();
  int chosen = -1;
  for (std::size_t i = 0; i < port_list_.size(); ++i) {
    const std::wstring& friendly = port_list_[i].friendly_name;
    box->append(friendly, nullptr);
    // A later match overwrites an earlier one, and the selection is made only after the loop, once
    // all names are in the box.
    if (friendly.find(L"USB Serial Port") != std::wstring::npos && box->get_text().empty())
      chosen = static_cast<int>(i);
  }
  if (chosen >= 0) box->select(chosen);
}

// An empty change text means nothing to do, so the user's selection is left alone; otherwise the
// box is cleared and the choice is made anew.
void dialog_main_t::on_port_change() {
  const std::wstring change = port_watch_.check_port_changes();
  if (change.empty()) return;
  notify(window(), change);
  fill_ports();
  // The port box takes the width its new entries need.
  if (widget_factory_t* w = window()) w->set_client_size(container().layout());
}

// Errors thrown on the GUI thread, such as the one for no selected port, end here as a message box
// and do not leave the button's callback.
void dialog_main_t::on_main_button() {
  try {
    press_main_button();
  } catch (const std::exception& error) {
    msg_box_t box;
    box << stdext::from_utf8(error.what());
  }
}

// The state decides the job: start and restart search with a new handler, next upgrades with the
// handler that the search left in handler_. Each run_with_progress call returns only when its job
// is over.
void dialog_main_t::press_main_button() {
  const int index = port_box_.widget != nullptr ? port_box_.widget->get_selection() : -1;
  if (index < 0 || static_cast<std::size_t>(index) >= port_list_.size())
    stdext::raise_error(tr(L"No serial port selected"));
  const std::wstring port = port_list_[static_cast<std::size_t>(index)].name;
  switch (state_) {
    case status_restart:
      // Drops the old handler before the new one is constructed; a plain assignment below would
      // build the new one first.
      handler_.reset();
      [[fallthrough]];
    case status_start: {
      // show_state enables the button again when the handler reports a state it knows.
      main_button_.widget->set_enabled(false);
      handler_ = std::make_shared<net::lon::device_handler_t>(*this, devices_, folder_);
      handler_->set_kept_configurations(kept_);
      // The job and the cancel function hold their own share of the handler, so it stays alive for
      // the worker whatever happens to handler_. The port is captured by value for the same
      // reason.
      auto handler = handler_;
      run_with_progress(
          tr(L"Searching device"), [handler, port] { handler->search_job(port); },
          [handler] { handler->cancel(); });
      break;
    }
    case status_next: {
      // The firmware box exists only when the debug option was set at layout; otherwise the
      // handler gets an empty name.
      const std::wstring firmware = firmware_box_.widget != nullptr ? firmware_box_.widget->get_text() : L"";
      auto handler = handler_;
      run_with_progress(
          tr(L"Updating device"), [handler, port, firmware] { handler->upgrade_job(port, firmware); },
          [handler] { handler->cancel(); });
      break;
    }
    default:
      break;
  }
}

void dialog_main_t::on_help() {
  dialog_help_t help(window_record().main_window);
  help.show_modal();
}

void dialog_main_t::on_debug() {
  if (!net::trace_window_open()) net::open_trace_window();
}

void dialog_main_t::set_status(const std::wstring& text) {
  run_on_gui([this, text] { show_status(text); });
}

void dialog_main_t::set_state(int state) {
  run_on_gui([this, state] { show_state(state); });
}

// Blocks the calling worker until the user has answered. It must not be called on the GUI thread,
// which would then wait for a function that only it can run.
int dialog_main_t::choose_kept(const std::wstring& question, bool can_use) {
  // std::function needs a copyable callable and std::promise can only be moved, so the function
  // shares the promise through a pointer.
  auto answer = std::make_shared<std::promise<int>>();
  std::future<int> chosen = answer->get_future();
  run_on_gui([question, can_use, answer] {
    const int flags = mb_yes_no | mb_icon_question | (can_use ? mb_cancel : 0);
    const int clicked = show_message_box(flags, question, {});
    // Yes changes its meaning with can_use: it uses the kept configuration if that is possible,
    // and sets it aside if not. In both cases an answer outside the listed ones counts as
    // kept_stop.
    if (can_use)
      answer->set_value(clicked == mb_answer_yes  ? kept_use
                        : clicked == mb_answer_no ? kept_set_aside
                                                  : kept_stop);
    else
      answer->set_value(clicked == mb_answer_yes ? kept_set_aside : kept_stop);
  });
  return chosen.get();
}

// The progress dialog is looked up when the function runs, not when it is queued, so a report that
// arrives after the dialog has gone is dropped.
void dialog_main_t::set_progress(int remaining) {
  run_on_gui([remaining] {
    if (dialog_progress_t* progress = window_record().progress) progress->set_progress(remaining);
  });
}

// Breaks status_.text into rows greedily and adds half a line of room. With a line height of 16,
// two rows give 32 + 8 = 40, the minimum, and three give 48 + 8 = 56.
int dialog_main_t::status_height(int width) const {
  constexpr int least = 40;  // two lines
  label_t* label = status_.widget;
  if (label == nullptr || width <= 0) return least;
  const int line = label->get_text_extent(L"Ag").height;
  if (line <= 0) return least;
  // The label breaks its text between words, as done here; a few pixels
  // are kept for its own margins.
  const int room = width - 8;
  int lines = 0;
  std::wstring row;
  std::size_t start = 0;
  while (start <= status_.text.size()) {
    std::size_t end = status_.text.find(L' ', start);
    if (end == std::wstring::npos) end = status_.text.size();
    const std::wstring word = status_.text.substr(start, end - start);
    const std::wstring longer = row.empty() ? word : row + L' ' + word;
    // A break needs a row that already holds something, so a single word wider than the room gets
    // one row and is counted once.
    if (!row.empty() && label->get_text_extent(longer).width > room) {
      ++lines;
      row = word;
    } else {
      row = longer;
    }
    start = end + 1;
  }
  if (!row.empty()) ++lines;
  return std::max(least, lines * line + line / 2);
}

// status_.text must be set first, because status_height measures that text and not the label's.
// The same text also goes to the progress dialog, if one is shown.
void dialog_main_t::show_status(const std::wstring& text) {
  status_.text = text;
  if (label_t* label = status_.widget) {
    label->set_text(text);
    // A text that needs more lines, or fewer, than the row has: the
    // dialog is laid out again around it.
    const rect_t row = label->get_rect();
    // A width of zero means the row has not been laid out yet, so there is nothing to adjust.
    if (widget_factory_t* w = window();
        w != nullptr && row.width > 0 && status_height(row.width) != row.height)
      w->set_client_size(container().layout());
  }
  if (dialog_progress_t* progress = window_record().progress) progress->set_text(text);
}

// Runs on the GUI thread, so it may call show_status directly. The button is enabled and state_
// stored only at the end; an unknown state returns before that and changes nothing.
void dialog_main_t::show_state(int state) {
  button_t* button = main_button_.widget;
  switch (state) {
    case status_start:
      if (button != nullptr) button->set_text(tr(L"Start"));
      break;
    case status_next:
      // A panel whose last upgrade did not end gets the configuration kept
      // before it: the installer is told before Next.
      show_status(
          (stdext::format_text_t(
               handler_ && handler_->resuming()
                   ? tr(L"Found device <%1> of type <%2>, whose last upgrade did not end: click next to "
                        L"upgrade it again and give it back the configuration kept before that upgrade")
                   : tr(L"Found device <%1> of type <%2>, click next to start upgrade")) %
           (handler_ ? handler_->device_name() : L"Unknown") %
           (handler_ ? handler_->device_type() : L"Unknown"))
              .str());
      if (button != nullptr) button->set_text(tr(L"Next"));
      break;
    case status_restart:
      if (button != nullptr) button->set_text(tr(L"Restart"));
      break;
    default:
      return;
  }
  if (button != nullptr) button->set_enabled(true);
  state_ = state;
}

wxWindow* run_main_dialog(const std::wstring& /*input_file*/) {
  {
    // The inner block destroys the dialog, and with it the window, before the function returns.
    dialog_main_t dialog(net::known_ports());
    dialog.show_modal();
  }
  return nullptr;
}

}  // namespace gui
