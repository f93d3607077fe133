// The tool's windows against the simulated panel on a pseudo-terminal: the
// main dialog lists the port, finds the panel and upgrades it under the
// progress dialog; the trace window shows the session's packets with their
// tree and bytes, saves them, and the saved trace replayed instead of the
// port takes the dialog through the same search and upgrade. Also the main
// dialog's rows and buttons, the port box's choice, and the trace window's
// sessions. With VELMAR_SCREENSHOT_DIR set, the windows are captured there.
#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <vector>

#include "gui/dialog_main.h"
#include "gui/dialog_progress.h"
#include "gui/msg_box.h"
#include "guilib/file_dialog.h"
#include "guilib/notify.h"
#include "guilib/wx_test_app.h"
#include "net/BusMessageTables.h"
#include "net/DissectorEngine.h"
#include "net/TraceCollector.h"
#include "net/trace_report.h"
#include "net/ui/window_diagnostic.h"
#include "sim/bench.h"
#include "stdext/cmd_line.h"
#include "stdext/text.h"

using namespace gui;

namespace {

// Sets a command-line parameter for the life of the object.
template <class T>
class parameter_t {
 public:
  parameter_t(cmd_line_param_t<T>& parameter, const std::wstring& value, const std::wstring& restore)
      : parameter_(parameter), restore_(restore) {
    parameter_.parse(value);
  }
  ~parameter_t() { parameter_.parse(restore_); }

 private:
  cmd_line_param_t<T>& parameter_;
  std::wstring restore_;
};

// Message boxes are recorded, not shown.
std::vector<std::wstring> boxes;
int record_box(int, const std::wstring& message, const std::wstring&) {
  boxes.push_back(message);
  return 0;
}

// The folder screenshots go to, or null.
const char* screenshot_folder() { return std::getenv("VELMAR_SCREENSHOT_DIR"); }

// Captures the window from the screen into <folder>/<name>.png when a
// screenshot folder is set; lets pending changes paint first.
void capture(wxWindow* window, const char* name) {
  const char* folder = screenshot_folder();
  if (folder == nullptr || window == nullptr) return;
  window->Raise();
  for (int i = 0; i < 50; ++i) {
    guitest::pump();
    wxMilliSleep(10);
  }
  const wxRect r = window->GetScreenRect();
  const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                              std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
                              std::to_string(r.y) + " +repage " + folder + "/" + name + ".png";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The main dialog, shown without a modal run of its own, over a port list
// of the test's.
class tool_t {
 public:
  explicit tool_t(net::port_watch_t& ports, const std::wstring& folder)
      : dialog(ports, folder, folder + L"/kept") {
    dialog.create(*dialog.window());
    const extent_t size = dialog.container().layout();
    dialog.window()->set_client_size(size);
    dialog.window()->set_visible(true);
    guitest::pump();
  }

  // Presses the main button; the job runs under the modal progress dialog.
  void press() {
    dialog.on_main_button();
    guitest::pump();
  }

  dialog_main_t dialog;
};

net::port_list_t port_list(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> entries) {
  net::port_list_t list;
  for (const auto& [name, friendly] : entries) list.push_back({name, friendly});
  return list;
}

// Clicks the button as the pointer would.
void click(button_t* button) {
  wxWindow* native = button != nullptr ? button->native_window() : nullptr;
  if (native == nullptr) return;
  wxCommandEvent event(wxEVT_BUTTON, native->GetId());
  event.SetEventObject(native);
  native->ProcessWindowEvent(event);
}

// A traced packet of one raw layer, at 10:15:02.
net::trace_entry_t raw_entry(unsigned session, int direction, net::packet_t bytes) {
  net::trace_entry_t e;
  e.time = boost::posix_time::ptime(boost::gregorian::date(2026, 1, 2), boost::posix_time::seconds(36902));
  e.session = session;
  e.direction = direction;
  e.layers.push_back({bytes, &net::details::dissector_raw_t::rs232(), nullptr});
  return e;
}

class ToolWindows : public guitest::gui_test_t {
 protected:
  void SetUp() override {
    guitest::gui_test_t::SetUp();
    previous_box_ = set_message_box_function(&record_box);
    boxes.clear();
  }
  void TearDown() override { set_message_box_function(previous_box_); }

 private:
  message_box_fn previous_box_ = nullptr;
};

}  // namespace

TEST_F(ToolWindows, FindsAndUpgradesThePanelTracesTheSessionAndReplaysTheSavedTrace) {
  velmar_sim::virtual_time_t time;
  velmar_sim::scratch_folder_t folder;
  folder.write("Devices.lst", velmar_sim::test_device_list);
  velmar_sim::memory_image_t image;
  velmar_sim::fill(image, 0x4000, 330, 0x5A);
  folder.write("velm01.hex", velmar_sim::intel_hex_text(image));
  velmar_sim::simulated_adapter_t adapter;

  const std::wstring port = adapter.port_name();
  net::port_watch_t ports([&] {
    return net::port_list_t{{port, L"Simulated USB Serial Port (" + port + L")"}};
  });

  // The trace collector on a clock the test moves on.
  std::atomic<long long> clock_offset_us{0};
  net::trace_hub_t hub(
      [&] { return net::hires_clock() + boost::posix_time::microseconds(clock_offset_us.load()); });
  net::set_stack_dissectors(&net::details::bus_message_dissector(),
                            &net::details::dissector_logger_t::instance());
  net::set_trace_sink(&hub);

  // Progress reports as the progress dialog shows them.
  struct progress_seen_t {
    int reports = 0;
    bool bar_replaced_animation = false;
    bool captured = false;
  } seen;

  class recording_dialog_t : public dialog_main_t {
   public:
    recording_dialog_t(net::port_watch_t& ports, const std::wstring& folder, progress_seen_t& seen)
        : dialog_main_t(ports, folder, folder + L"/kept"), seen_(seen) {}
    // Called on the worker.
    void set_progress(int remaining) override {
      dialog_main_t::set_progress(remaining);
      if (screenshot_folder() != nullptr && !seen_.captured && remaining < 6000) {
        // The worker waits while the dialog is painted and captured.
        seen_.captured = true;
        std::promise<void> done;
        run_on_gui([&done] {
          if (dialog_progress_t* progress = window_record().progress)
            capture(progress->window()->native_window(), "velmar-progress-dialog");
          done.set_value();
        });
        done.get_future().wait();
      }
      run_on_gui([this, remaining] {
        dialog_progress_t* progress = window_record().progress;
        if (progress == nullptr) return;
        ++seen_.reports;
        if (progress->progress_bar() != nullptr && progress->animation() != nullptr &&
            !progress->animation()->is_visible() &&
            progress->progress_bar()->get_rect().y == progress->animation()->get_rect().y)
          seen_.bar_replaced_animation = true;
      });
    }

   private:
    progress_seen_t& seen_;
  };

  recording_dialog_t dialog(ports, folder.wpath(), seen);
  dialog.create(*dialog.window());
  dialog.window()->set_client_size(dialog.container().layout());
  dialog.window()->set_visible(true);
  guitest::pump();

  // The port is listed and chosen.
  ASSERT_EQ(dialog.ports().size(), 1u);
  EXPECT_EQ(dialog.port_box()->get_selection(), 0);
  EXPECT_EQ(dialog.devices().size(), 3u);

  net::open_trace_window(dialog.window(), hub);
  auto* trace = net::details::window_diagnostic_t::instance();
  ASSERT_NE(trace, nullptr);
  EXPECT_TRUE(hub.enabled());

  // Search, then upgrade.
  dialog.on_main_button();
  ASSERT_TRUE(guitest::pump_until([&] { return dialog.state() != dialog_main_base_t::status_start; }));
  ASSERT_EQ(dialog.state(), dialog_main_base_t::status_next) << dialog.status_label()->get_text();
  EXPECT_EQ(seen.reports, 0);  // the search shows the animation only
  EXPECT_EQ(dialog.status_label()->get_text(),
            L"Found device <Entrance A> of type <Velmar display>, click next to start upgrade");
  EXPECT_EQ(dialog.main_button()->get_text(), L"Next");
  EXPECT_EQ(window_record().progress, nullptr);

  dialog.on_main_button();
  ASSERT_TRUE(guitest::pump_until([&] { return dialog.state() != dialog_main_base_t::status_next; }));
  EXPECT_EQ(dialog.state(), dialog_main_base_t::status_start);
  EXPECT_EQ(dialog.status_label()->get_text(), L"Upgrade terminated");
  EXPECT_EQ(dialog.main_button()->get_text(), L"Start");
  EXPECT_TRUE(dialog.main_button()->is_enabled());
  EXPECT_GT(seen.reports, 0);
  EXPECT_TRUE(seen.bar_replaced_animation);
  adapter.settle();
  EXPECT_EQ(adapter.panel_state().image, image);
  EXPECT_TRUE(boxes.empty());
  net::set_trace_sink(nullptr);

  // The trace window shows a session per job (each opens the port afresh)
  // once its entries are ripe; the first is current.
  clock_offset_us = 2'000'000;
  trace->tick();
  ASSERT_EQ(trace->sessions().size(), 2u);
  const unsigned search_session = trace->sessions().begin()->first;
  const unsigned upgrade_session = trace->sessions().rbegin()->first;
  EXPECT_EQ(trace->current_session(), search_session);
  const auto& session = *trace->sessions().begin()->second;
  ASSERT_GT(session.entries.size(), 5u);
  EXPECT_EQ(session.page->row_count(), static_cast<int>(session.entries.size()));
  trace->on_row(0);
  ASSERT_NE(trace->tree_root(), nullptr);
  gui::tree_item_t* first = trace->tree()->first_child(trace->tree_root());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(trace->byte_pane()->get_text().rfind(L"0000  ", 0), 0u);
  trace->on_tree_item(first);
  EXPECT_FALSE(trace->byte_pane()->get_text().empty());
  trace->on_tree_item(trace->tree_root());
  EXPECT_TRUE(trace->byte_pane()->get_text().empty());

  // Each session saved as its own file.
  const std::wstring search_file = folder.wpath() + L"/Search.txt";
  const std::wstring upgrade_file = folder.wpath() + L"/Upgrade.txt";
  ASSERT_TRUE(trace->save_to(search_file));
  trace->make_current(upgrade_session);
  ASSERT_TRUE(trace->save_to(upgrade_file));
  std::ifstream saved(folder.path() + "/Search.txt");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Raw data (w) "), std::string::npos);
  EXPECT_NE(text.find("Find code"), std::string::npos);

  trace->make_current(search_session);
  const int middle = static_cast<int>(session.entries.size() / 2);
  session.page->select_row(middle);
  trace->on_row(static_cast<unsigned>(middle));
  gui::tree_item_t* layer = trace->tree()->first_child(trace->tree_root());
  trace->tree()->select_item(layer);
  trace->on_tree_item(layer);
  capture(trace->factory()->native_window(), "velmar-trace-window");

  // Opening it again keeps the one window; destroying it at the end of the
  // main dialog disables the collector.
  net::open_trace_window(dialog.window(), hub);
  EXPECT_EQ(net::details::window_diagnostic_t::instance(), trace);
  net::close_trace_window();
  EXPECT_FALSE(net::trace_window_open());
  EXPECT_FALSE(hub.enabled());
  capture(dialog.window()->native_window(), "velmar-main-dialog");

  // The saved traces instead of the port: the same search and upgrade.
  parameter_t<int> speed(cmd_line_emulate_speed, L"1000", L"1");
  parameter_t<std::wstring> emulate(cmd_line_emulate, search_file, L"");
  dialog.on_main_button();
  ASSERT_TRUE(guitest::pump_until([&] { return dialog.state() == dialog_main_base_t::status_next; }))
      << dialog.status_label()->get_text();
  EXPECT_EQ(dialog.status_label()->get_text(),
            L"Found device <Entrance A> of type <Velmar display>, click next to start upgrade");
  cmd_line_emulate.parse(upgrade_file);
  dialog.on_main_button();
  ASSERT_TRUE(guitest::pump_until([&] { return dialog.state() != dialog_main_base_t::status_next; }));
  EXPECT_EQ(dialog.state(), dialog_main_base_t::status_start);
  EXPECT_EQ(dialog.status_label()->get_text(), L"Upgrade terminated");
  net::set_stack_dissectors(nullptr, nullptr);
}

TEST_F(ToolWindows, CancelStopsTheUpgradeWhereItIsAndRestartFinishesItWithTheConfigurationKept) {
  velmar_sim::virtual_time_t time;
  velmar_sim::scratch_folder_t folder;
  folder.write("Devices.lst", velmar_sim::test_device_list);
  velmar_sim::memory_image_t image;
  velmar_sim::fill(image, 0x4000, 330, 0x5A);
  folder.write("velm01.hex", velmar_sim::intel_hex_text(image));

  // Cancels the upgrade once the panel has taken the first block of the new
  // firmware (its progress is reported after the reply): with the progress
  // dialog's Cancel button, or with its close box, which must not close it
  // (and so wait for the job) while the job runs. The job waits for the
  // click before its next write: cancelling at the status already could beat
  // the first write, and a slow GUI thread could click after the last.
  class cancelling_dialog_t : public dialog_main_t {
   public:
    cancelling_dialog_t(net::port_watch_t& ports, const std::wstring& folder, bool close_box)
        : dialog_main_t(ports, folder, folder + L"/kept"), close_box_(close_box) {}
    // Called on the worker.
    void set_status(const std::wstring& text) override {
      dialog_main_t::set_status(text);
      if (text == L"Writing new firmware") writing_ = true;
    }
    // Called on the worker.
    void set_progress(int remaining) override {
      dialog_main_t::set_progress(remaining);
      if (!writing_ || asked_) return;
      asked_ = true;
      auto clicked = std::make_shared<std::promise<void>>();
      run_on_gui([this, clicked] {
        if (dialog_progress_t* progress = window_record().progress) {
          if (close_box_) {
            progress->window()->native_window()->Close();
            stayed_open_ = window_record().progress == progress && progress->window()->is_visible();
          } else {
            click(progress->cancel_button());
          }
          cancel_asked_ = progress->cancel_asked();
        }
        clicked->set_value();
      });
      // A bound for a broken build only.
      clicked->get_future().wait_for(std::chrono::seconds(60));
    }
    bool close_box_;
    bool writing_ = false;
    bool asked_ = false;
    bool stayed_open_ = false;
    bool cancel_asked_ = false;
  };

  for (const bool close_box : {false, true}) {
    const char* way = close_box ? "close box" : "Cancel button";
    velmar_sim::simulated_adapter_t adapter;
    const std::wstring port = adapter.port_name();
    net::port_watch_t ports([&] {
      return net::port_list_t{{port, L"Simulated USB Serial Port (" + port + L")"}};
    });
    std::filesystem::remove_all(folder.path() + "/kept");
    cancelling_dialog_t dialog(ports, folder.wpath(), close_box);
    dialog.create(*dialog.window());
    dialog.window()->set_client_size(dialog.container().layout());
    dialog.window()->set_visible(true);
    guitest::pump();

    dialog.on_main_button();
    ASSERT_EQ(dialog.state(), dialog_main_base_t::status_next) << way;
    dialog.on_main_button();  // returns when the job has stopped
    EXPECT_TRUE(dialog.cancel_asked_) << way;
    if (close_box) {
      EXPECT_TRUE(dialog.stayed_open_);
    }
    EXPECT_EQ(dialog.state(), dialog_main_base_t::status_restart) << way;
    EXPECT_EQ(
        dialog.status_label()->get_text(),
        L"Upgrade cancelled: the panel is left offline without a working firmware. Click Restart and run "
        L"the upgrade again.")
        << way;
    adapter.settle();
    const velmar_sim::panel_state_t stopped = adapter.panel_state();
    EXPECT_FALSE(stopped.writes.empty()) << way;
    EXPECT_LT(stopped.writes.size(), 30u) << way << ": it stopped at its next write";

    // Restart finds the panel, offers to finish with the configuration
    // kept, and does.
    dialog.on_main_button();
    ASSERT_EQ(dialog.state(), dialog_main_base_t::status_next) << way;
    EXPECT_EQ(
        dialog.status_label()->get_text(),
        L"Found device <Entrance A> of type <Velmar display>, whose last upgrade did not end: click next "
        L"to upgrade it again and give it back the configuration kept before that upgrade")
        << way;
    dialog.on_main_button();
    EXPECT_EQ(dialog.status_label()->get_text(), L"Upgrade terminated") << way;
    adapter.settle();
    EXPECT_EQ(adapter.panel_state().image, image) << way;
    EXPECT_EQ(adapter.panel_state().config, velmar_sim::sample_config()) << way;
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolWindows, TheTraceWindowKeepsABoundedNumberOfRowsAndSaysSo) {
  net::trace_hub_t hub;
  net::open_trace_window(nullptr, hub);
  auto* trace = net::details::window_diagnostic_t::instance();
  ASSERT_NE(trace, nullptr);
  trace->set_row_limit(20);
  for (unsigned i = 0; i < 45; ++i) trace->add_entry(raw_entry(7, 0, {static_cast<std::uint8_t>(i)}));
  const auto& session = *trace->sessions().at(7);
  const std::size_t kept = session.entries.size();
  EXPECT_LE(kept, 20u);
  EXPECT_GE(kept, 10u);
  EXPECT_EQ(session.page->row_count(), static_cast<int>(kept));
  auto* book = dynamic_cast<wxNotebook*>(trace->notebook()->native_window());
  ASSERT_NE(book, nullptr);
  EXPECT_EQ(book->GetPageText(session.tab_index).ToStdWstring(),
            L"Session 7 (the oldest " + std::to_wstring(45 - kept) + L" rows were dropped)");
  // The first row is the oldest kept, the last the newest.
  trace->on_row(0);
  EXPECT_EQ(trace->byte_pane()->get_text().substr(0, 8),
            L"0000  " + stdext::to_lower_ascii(stdext::to_text(45 - kept, 16, 2)));
  trace->on_row(static_cast<unsigned>(kept - 1));
  EXPECT_EQ(trace->byte_pane()->get_text().substr(0, 8), L"0000  2c");
  net::close_trace_window();
}

TEST_F(ToolWindows, DebugModeAddsTheFirmwareRowAndShowsDebugAndHelp) {
  velmar_sim::scratch_folder_t folder;
  folder.write("Devices.lst", velmar_sim::test_device_list);
  folder.write("velm01_a.nxe", ":00000001FF\r\n");
  folder.write("velm01_b.hex", ":00000001FF\r\n");
  net::port_watch_t ports([] { return net::port_list_t{}; });
  for (int debug : {0, 1}) {
    parameter_t<int> parameter(cmd_line_debug, std::to_wstring(debug), L"0");
    tool_t tool(ports, folder.wpath());
    ASSERT_TRUE(
        guitest::pump_until([&] { return tool.dialog.debug_button()->is_visible() == (debug != 0); }));
    EXPECT_EQ(tool.dialog.help_button()->is_visible(), debug != 0);
    EXPECT_EQ(tool.dialog.firmware_box() != nullptr, debug != 0);
    if (debug != 0) {
      EXPECT_EQ(tool.dialog.firmware_box()->get_text(), L"");
      tool.dialog.firmware_box()->select(0);
      EXPECT_EQ(tool.dialog.firmware_box()->get_text(), L"velm01_a.nxe");
    }
    // The buttons keep their places on the row whether shown or not.
    EXPECT_EQ(tool.dialog.debug_button()->get_rect().x, 12 + 2 * 87);

    // No port: the main button says so and the state stays.
    tool.press();
    EXPECT_EQ(boxes, (std::vector<std::wstring>{L"No serial port selected"}));
    EXPECT_EQ(tool.dialog.state(), dialog_main_base_t::status_start);
    boxes.clear();
  }
}

TEST_F(ToolWindows, AFailedSearchOffersRestartWithAFreshHandler) {
  velmar_sim::scratch_folder_t folder;
  folder.write("Devices.lst", velmar_sim::test_device_list);
  const std::wstring missing = folder.wpath() + L"/ttyUSB9";
  net::port_watch_t ports([&] {
    return net::port_list_t{{missing, L"Gone USB Serial Port (" + missing + L")"}};
  });
  tool_t tool(ports, folder.wpath());
  // The handlers are kept alive, so that a new one cannot take the old one's address.
  std::vector<std::decay_t<decltype(tool.dialog.handler())>> handlers;
  for (int attempt = 0; attempt < 2; ++attempt) {
    tool.press();
    ASSERT_TRUE(
        guitest::pump_until([&] { return tool.dialog.state() == dialog_main_base_t::status_restart; }));
    EXPECT_EQ(tool.dialog.main_button()->get_text(), L"Restart");
    EXPECT_TRUE(tool.dialog.main_button()->is_enabled());
    EXPECT_FALSE(tool.dialog.status_label()->get_text().empty());
    handlers.push_back(tool.dialog.handler());
  }
  EXPECT_NE(handlers[0], handlers[1]);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ToolWindows, HelpDialogLaysItsTableOutInRows) {
  dialog_help_t help(nullptr);
  help.create(*help.window());
  const extent_t size = help.container().layout();
  int labels = 0;
  for (const auto& child : help.container().children()) {
    auto* label = dynamic_cast<label_t*>(child.get());
    if (label == nullptr) continue;
    ++labels;
    EXPECT_GE(label->get_rect().x, 12);
    EXPECT_LE(label->get_rect().x + label->get_rect().width, size.width);
  }
  EXPECT_EQ(labels, 15);
  EXPECT_EQ(help.window()->get_text(), L"Device - firmware map");
}

TEST_F(ToolWindows, ProgressDialogIsTitledWithTheProgramsName) {
  dialog_progress_t progress(L"Searching device");
  EXPECT_EQ(progress.window()->get_text(), L"Velm display upgrade");
}

// The button the next box is answered with, and the buttons it offered.
int box_answer = 0;
int box_flags = 0;

int answering_box(int flags, const std::wstring& message, const std::wstring&) {
  boxes.push_back(message);
  box_flags = flags;
  return box_answer;
}

TEST_F(ToolWindows, TheQuestionOverAKeptConfigurationIsABoxWhoseButtonIsTheChoice) {
  velmar_sim::scratch_folder_t folder;
  net::port_watch_t ports([] { return net::port_list_t{}; });
  tool_t tool(ports, folder.wpath());
  const struct {
    bool can_use;
    int clicked;
    int chosen;
  } cases[] = {
      {true, mb_answer_yes, net::lon::device_ui_t::kept_use},
      {true, mb_answer_no, net::lon::device_ui_t::kept_set_aside},
      {true, mb_answer_cancel, net::lon::device_ui_t::kept_stop},
      {false, mb_answer_yes, net::lon::device_ui_t::kept_set_aside},
      {false, mb_answer_no, net::lon::device_ui_t::kept_stop},
  };
  const message_box_fn recording = set_message_box_function(&answering_box);
  for (const auto& c : cases) {
    boxes.clear();
    box_answer = c.clicked;
    // Asked from the job's thread; the box stands on the GUI thread.
    std::future<int> chosen =
        std::async(std::launch::async, [&] { return tool.dialog.choose_kept(L"Kept \u00C4?", c.can_use); });
    ASSERT_TRUE(guitest::pump_until(
        [&] { return chosen.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(chosen.get(), c.chosen) << c.can_use << " " << c.clicked;
    EXPECT_EQ(boxes, std::vector<std::wstring>{L"Kept \u00C4?"});
    EXPECT_EQ((box_flags & mb_cancel) != 0, c.can_use);
    EXPECT_NE(box_flags & mb_yes_no, 0);
  }
  set_message_box_function(recording);
}

TEST_F(ToolWindows, TheStatusRowShowsALongTextWholeAndShrinksAfter) {
  velmar_sim::scratch_folder_t folder;
  net::port_watch_t ports([] { return net::port_list_t{}; });
  tool_t tool(ports, folder.wpath());
  label_t* status = tool.dialog.status_label();
  const int line = status->get_text_extent(L"Ag").height;
  const rect_t first = status->get_rect();
  const std::wstring long_text =
      L"The upgrade stopped before its end: the panel is left offline without a working firmware. Check the "
      L"cable and the serial interface adapter, then click Restart and run the upgrade again. (Input/output "
      L"error)";
  // Wider than three rows of the status label: it needs three lines at least.
  ASSERT_GT(status->get_text_extent(long_text).width, 2 * first.width);

  tool.dialog.set_status(long_text);
  ASSERT_TRUE(guitest::pump_until([&] { return status->get_text() == long_text; }));
  const rect_t grown = status->get_rect();
  EXPECT_GE(grown.height, 3 * line);
  // The rows below move down with it, and the dialog holds them all.
  EXPECT_LE(grown.y + grown.height, tool.dialog.main_button()->get_rect().y);
  EXPECT_LE(tool.dialog.main_button()->get_rect().y + 24, tool.dialog.window()->get_client_size().height);

  tool.dialog.set_status(L"No device found");
  ASSERT_TRUE(guitest::pump_until([&] { return status->get_text() == L"No device found"; }));
  EXPECT_EQ(status->get_rect().height, first.height);
}

TEST_F(ToolWindows, PortBoxChoosesTheLastUsbPortAndFollowsChanges) {
  velmar_sim::scratch_folder_t folder;
  net::port_list_t present = port_list({{L"/dev/ttyS0", L"Built-in (/dev/ttyS0)"},
                                        {L"/dev/ttyUSB0", L"A USB Serial Port (/dev/ttyUSB0)"},
                                        {L"/dev/ttyUSB1", L"B USB Serial Port (/dev/ttyUSB1)"},
                                        {L"/dev/ttyS1", L"Built-in (/dev/ttyS1)"}});
  net::port_watch_t ports([&] { return present; });
  tool_t tool(ports, folder.wpath());
  EXPECT_EQ(tool.dialog.port_box()->get_selection(), 2);

  // The box shows its longest entry whole, beside its button, inside the dialog.
  auto shows_whole = [&](const std::wstring& longest) {
    combo_t* box = tool.dialog.port_box();
    const rect_t rect = box->get_rect();
    EXPECT_GE(rect.width, box->get_text_extent(longest).width + 32) << rect.width;
    EXPECT_LE(rect.x + rect.width + 12, tool.dialog.window()->get_client_size().width);
  };
  shows_whole(L"A USB Serial Port (/dev/ttyUSB0)");

  present.pop_back();
  present.push_back({L"/dev/ttyUSB2", L"Makers Limited Long Adapter Name USB Serial Port (/dev/ttyUSB2)"});
  tool.dialog.on_port_change();
  ASSERT_NE(gui::details::notify_window(), nullptr);
  EXPECT_EQ(gui::details::notify_window()->text(), L"Connected /dev/ttyUSB2/dev/ttyS1 disconnected");
  EXPECT_EQ(tool.dialog.ports(), present);
  EXPECT_EQ(tool.dialog.port_box()->get_selection(), 3);
  shows_whole(present.back().friendly_name);

  // Nothing changed: nothing shown, the list stays.
  const std::wstring shown = gui::details::notify_window()->text();
  tool.dialog.on_port_change();
  EXPECT_EQ(gui::details::notify_window()->text(), shown);
}

TEST_F(ToolWindows, TraceSessionsTabsClearAndSave) {
  velmar_sim::scratch_folder_t folder;
  net::trace_hub_t hub;
  net::open_trace_window(nullptr, hub);
  auto* trace = net::details::window_diagnostic_t::instance();
  ASSERT_NE(trace, nullptr);

  trace->add_entry(raw_entry(3, 1, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
  trace->add_entry(raw_entry(4, 0, {0x41}));
  trace->add_entry(raw_entry(3, 0, {0x42}));
  ASSERT_EQ(trace->sessions().size(), 2u);

  // The Time column shows a time with its microseconds whole, after the
  // row's 16-pixel direction picture.
  auto* list = dynamic_cast<wxListCtrl*>(trace->sessions().at(3)->page->get_factory()->native_window());
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->GetColumnWidth(0), 16 + list->GetTextExtent("23:59:59.999999").x + 16);
  EXPECT_EQ(trace->current_session(), 3u);  // the first one seen; the second waits for its tab
  EXPECT_EQ(trace->sessions().at(3)->entries.size(), 2u);
  EXPECT_EQ(trace->sessions().at(3)->page->row_count(), 2);

  // A row's tree: the root and the raw layer with its bytes; an item marks them.
  trace->on_row(0);
  gui::tree_item_t* layer = trace->tree()->first_child(trace->tree_root());
  ASSERT_NE(layer, nullptr);
  trace->on_tree_item(layer);
  EXPECT_EQ(trace->byte_pane()->get_text().substr(0, 24), L"0000  01 02 03 04 05 06 ");

  // Save writes the current session.
  const std::wstring file = folder.wpath() + L"/Diagnostic.txt";
  ASSERT_TRUE(trace->save_to(file));
  std::ifstream saved(folder.path() + "/Diagnostic.txt");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("10:15:02 Raw data (w) 01 02 03 04 05 06"), std::string::npos) << text;

  // Choosing the second tab makes it current; closing a tab drops its session.
  trace->make_current(4);
  EXPECT_EQ(trace->current_session(), 4u);
  trace->on_tab_closed(trace->sessions().at(3)->tab_index);
  ASSERT_EQ(trace->sessions().size(), 1u);
  EXPECT_EQ(trace->sessions().at(4)->tab_index, 0);
  EXPECT_EQ(trace->tree_root(), nullptr);

  // After Clear nothing is saved until rows of the session come again.
  trace->clear();
  EXPECT_TRUE(trace->sessions().empty());
  std::remove((folder.path() + "/Diagnostic.txt").c_str());
  EXPECT_FALSE(trace->save_to(file));
  trace->add_entry(raw_entry(4, 0, {0x43}));
  EXPECT_TRUE(trace->save_to(file));

  net::close_trace_window();
  EXPECT_FALSE(net::trace_window_open());
}

namespace {

// The trace window's boxes are recorded, not shown: their owner, icon and text.
struct trace_box_t {
  wxWindow* owner;
  bool error;
  std::wstring text;
};
std::vector<trace_box_t> trace_boxes;
void record_trace_box(gui::widget_factory_t* owner, bool error, const std::wstring& text) {
  trace_boxes.push_back({owner != nullptr ? owner->parent_window() : nullptr, error, text});
}

// Answers the file boxes with `file_box_path` (empty: cancelled), noting
// each one's owner and filter.
std::wstring file_box_path;
std::vector<wxWindow*> file_box_owners;
std::vector<std::wstring> file_box_filters;
std::wstring answer_file_box(bool, const std::wstring& filter, const std::wstring&,
                             gui::widget_factory_t* owner) {
  file_box_owners.push_back(owner != nullptr ? owner->parent_window() : nullptr);
  file_box_filters.push_back(filter);
  return file_box_path;
}

}  // namespace

// Save with nothing traced says so and asks for no file; with a trace, the
// file box stands over the trace window, its filter names the text files
// once, and a file that cannot be written is named in an error box.
TEST_F(ToolWindows, TheTraceWindowsSaveSaysWhatItDidNot) {
  velmar_sim::scratch_folder_t folder;
  net::trace_hub_t hub;
  net::open_trace_window(nullptr, hub);
  auto* trace = net::details::window_diagnostic_t::instance();
  ASSERT_NE(trace, nullptr);
  wxWindow* window = trace->factory()->parent_window();
  const net::trace_box_fn previous = net::set_trace_box_function(&record_trace_box);
  const gui::file_chooser_fn previous_chooser = gui::set_file_chooser_function(&answer_file_box);
  trace_boxes.clear();
  file_box_owners.clear();
  file_box_filters.clear();
  trace->save();
  EXPECT_TRUE(file_box_owners.empty());
  ASSERT_EQ(trace_boxes.size(), 1u);
  EXPECT_EQ(trace_boxes[0].text, L"Nothing has been traced yet: there is no trace to save.");
  EXPECT_EQ(trace_boxes[0].owner, window);
  EXPECT_FALSE(trace_boxes[0].error);

  trace->add_entry(raw_entry(3, 1, {0x01, 0x02}));
  const std::wstring unwritable = folder.wpath() + L"/missing folder/Diagnostic.txt";
  const struct {
    std::wstring chosen;
    std::vector<std::wstring> boxes;
  } cases[] = {
      {L"", {}},
      {unwritable, {L"The trace could not be written to <" + unwritable + L">."}},
      {folder.wpath() + L"/Diagnostic.txt", {}},
  };
  for (const auto& c : cases) {
    trace_boxes.clear();
    file_box_owners.clear();
    file_box_filters.clear();
    file_box_path = c.chosen;
    trace->save();
    ASSERT_EQ(file_box_owners.size(), 1u);
    EXPECT_EQ(file_box_owners[0], window);
    EXPECT_EQ(file_box_filters[0], L"Text files  (*.txt)|*.txt");
    std::vector<std::wstring> texts;
    for (const trace_box_t& box : trace_boxes) {
      texts.push_back(box.text);
      EXPECT_TRUE(box.error);
    }
    EXPECT_EQ(texts, c.boxes);
  }
  std::ifstream saved(folder.path() + "/Diagnostic.txt");
  EXPECT_TRUE(saved.is_open());
  gui::set_file_chooser_function(previous_chooser);
  net::set_trace_box_function(previous);
  net::close_trace_window();
}

// The trace window's boxes go to the main dialog while it is shown: a
// window manager keeps a dialog that no window owns above the program's
// other windows, and a box given to the trace window would open under it.
TEST_F(ToolWindows, TheTraceWindowsBoxesStandAboveTheMainDialog) {
  net::trace_hub_t hub;
  net::open_trace_window(nullptr, hub);
  auto* trace = net::details::window_diagnostic_t::instance();
  ASSERT_NE(trace, nullptr);
  wxWindow* window = trace->factory()->parent_window();
  EXPECT_EQ(gui::box_parent(trace->factory()), window);
  auto* main = new wxDialog(nullptr, wxID_ANY, "Velm display upgrade");
  main->Show();
  EXPECT_EQ(gui::box_parent(trace->factory()), main);
  main->Hide();
  EXPECT_EQ(gui::box_parent(trace->factory()), window);
  main->Destroy();
  net::close_trace_window();
}

TEST_F(ToolWindows, AClosedTraceWindowOpensAgainWithItsTracesAndGoesOnTracing) {
  velmar_sim::scratch_folder_t folder;
  std::atomic<long long> clock_offset_us{0};
  net::trace_hub_t hub(
      [&] { return net::hires_clock() + boost::posix_time::microseconds(clock_offset_us.load()); });
  net::open_trace_window(nullptr, hub);
  auto* trace = net::details::window_diagnostic_t::instance();
  ASSERT_NE(trace, nullptr);
  wxWindow* frame = trace->factory()->native_window();
  // The installer closes a window that is on the screen: its panes have
  // been painted.
  auto painted = std::make_shared<bool>(false);  // the window may outlive the test
  for (wxWindow* child : frame->GetChildren())
    if (auto* panes = dynamic_cast<wxSplitterWindow*>(child))
      panes->Bind(wxEVT_PAINT, [painted](wxPaintEvent& event) {
        *painted = true;
        event.Skip();
      });
  ASSERT_TRUE(guitest::pump_until([&] { return *painted; }));
  trace->add_entry(raw_entry(3, 1, {0x66, 0x00}));  // the search
  trace->add_entry(raw_entry(4, 1, {0x6E, 0x01}));  // the upgrade

  // Closed by its close box, then by its Close command, and opened again.
  const std::pair<const char*, std::function<void()>> closes[] = {{"close box", [&] { frame->Close(); }},
                                                                  {"Close", [&] { trace->close(0); }}};
  for (const auto& [way, close] : closes) {
    SCOPED_TRACE(way);
    close();
    guitest::pump();
    ASSERT_EQ(net::details::window_diagnostic_t::instance(), trace) << "the window is kept";
    EXPECT_FALSE(net::trace_window_open());
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(hub.enabled());  // what the bus brings meanwhile is kept
    *painted = false;
    net::open_trace_window(nullptr, hub);
    ASSERT_TRUE(guitest::pump_until([&] { return *painted; })) << "shown again on the screen";
    ASSERT_EQ(net::details::window_diagnostic_t::instance(), trace);
    EXPECT_TRUE(net::trace_window_open());
    EXPECT_TRUE(frame->IsShown());
  }
  ASSERT_EQ(trace->sessions().size(), 2u);
  EXPECT_EQ(trace->sessions().at(4)->page->row_count(), 1);

  // A packet reported while the window was closed shows once it is ripe.
  trace->close(0);
  guitest::pump();
  hub.report(net::details::dissector_raw_t::rs232(), net::packet_t{0x6E, 0x02}, nullptr, 1, 4);
  net::open_trace_window(nullptr, hub);
  clock_offset_us = 2'000'000;
  trace->tick();
  EXPECT_EQ(trace->sessions().at(4)->page->row_count(), 2);

  // The traces can still be saved.
  trace->make_current(4);
  const std::wstring file = folder.wpath() + L"/Diagnostic.txt";
  ASSERT_TRUE(trace->save_to(file));
  std::ifstream saved(folder.path() + "/Diagnostic.txt");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Raw data (w) 6e 01 "), std::string::npos) << text;
  EXPECT_NE(text.find("Raw data (w) 6e 02 "), std::string::npos) << text;

  // At the end of the main dialog it goes for good.
  net::close_trace_window();
  guitest::pump();
  EXPECT_EQ(net::details::window_diagnostic_t::instance(), nullptr);
  EXPECT_FALSE(hub.enabled());
}

TEST_F(ToolWindows, ChoosingAnotherRowKeepsItsBytesOnceIdleTimeHasRun) {
  net::trace_hub_t hub;
  net::open_trace_window(nullptr, hub);
  auto* trace = net::details::window_diagnostic_t::instance();
  ASSERT_NE(trace, nullptr);
  trace->add_entry(raw_entry(3, 1, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
  trace->add_entry(raw_entry(3, 0, {0x42, 0x43}));

  // A tree item of the first row chosen, then the second row.
  trace->on_row(0);
  trace->tree()->select_item(trace->tree()->first_child(trace->tree_root()));
  guitest::pump();
  trace->on_row(1);
  for (int i = 0; i < 5; ++i) guitest::pump();
  EXPECT_EQ(trace->byte_pane()->get_text(), net::hex_dump_text({0x42, 0x43}));
  ASSERT_NE(trace->tree_root(), nullptr);
  EXPECT_NE(trace->tree()->first_child(trace->tree_root()), nullptr);

  // The tree item of the new row still marks its bytes.
  gui::tree_item_t* layer = trace->tree()->first_child(trace->tree_root());
  trace->tree()->select_item(layer);
  for (int i = 0; i < 5; ++i) guitest::pump();
  EXPECT_EQ(trace->byte_pane()->get_text(), net::hex_dump_text({0x42, 0x43}));
  net::close_trace_window();
}

namespace {

// What the trace window showed and took while the main dialog ran.
struct trace_beside_dialog_t {
  bool dialog_ran = false;
  int list_height = 0;
  int row_height = 0;
  bool row_chosen = false;
  std::wstring chosen_bytes;
};

// Opens the trace window from the running main dialog, as its "Debug"
// button does, and clicks the second row of the packet list with the
// pointer.
void click_a_row_beside(dialog_main_t& dialog, net::trace_hub_t& hub, trace_beside_dialog_t& seen) {
  seen.dialog_ran = true;
  net::open_trace_window(dialog.window(), hub);
  auto* trace = net::details::window_diagnostic_t::instance();
  if (trace == nullptr) return;
  trace->add_entry(raw_entry(5, 1, {0x01, 0x02, 0x03}));
  trace->add_entry(raw_entry(5, 0, {0x44, 0x45}));
  auto* list = dynamic_cast<wxListCtrl*>(trace->sessions().at(5)->page->get_factory()->native_window());
  if (list == nullptr) return;
  trace->factory()->native_window()->Raise();
  guitest::pump_until([&] { return list->IsShownOnScreen(); });
  for (int i = 0; i < 20; ++i) guitest::pump();
  seen.list_height = list->GetClientSize().y;
  wxRect row;
  if (!list->GetItemRect(1, row)) return;
  seen.row_height = row.height;
  if (row.y + row.height > seen.list_height) return;  // the row is not on screen
  wxUIActionSimulator pointer;
  pointer.MouseMove(list->ClientToScreen(wxPoint(row.x + 30, row.y + row.height / 2)));
  guitest::pump();
  pointer.MouseClick();
  seen.row_chosen = guitest::pump_until([&] { return trace->tree_root() != nullptr; });
  seen.chosen_bytes = trace->byte_pane()->get_text();
}

}  // namespace

TEST_F(ToolWindows, TraceWindowTakesAClickWhileTheMainDialogRuns) {
  velmar_sim::scratch_folder_t folder;
  folder.write("Devices.lst", velmar_sim::test_device_list);
  net::port_watch_t ports([] { return net::port_list_t{}; });
  net::trace_hub_t hub;
  dialog_main_t dialog(ports, folder.wpath(), folder.wpath() + L"/kept");
  trace_beside_dialog_t seen;
  wxTheApp->CallAfter([&] {
    click_a_row_beside(dialog, hub, seen);
    net::close_trace_window();
    dialog.end(0);
  });
  dialog.show_modal();
  EXPECT_TRUE(seen.dialog_ran);
  // The list opens with room for rows, and a click on one shows its bytes.
  EXPECT_GE(seen.list_height, 4 * seen.row_height) << seen.list_height;
  EXPECT_TRUE(seen.row_chosen);
  EXPECT_EQ(seen.chosen_bytes, net::hex_dump_text({0x44, 0x45}));
}

TEST_F(ToolWindows, MainDialogShowsItsWholeHeaderAndInstructions) {
  velmar_sim::scratch_folder_t folder;
  net::port_watch_t ports([] { return net::port_list_t{}; });
  tool_t tool(ports, folder.wpath());
  int texts = 0;
  for (const auto& child : tool.dialog.container().children()) {
    auto* label = dynamic_cast<label_t*>(child.get());
    if (label == nullptr) continue;
    auto* native = dynamic_cast<wxStaticText*>(label->native_window());
    if (native == nullptr || native->GetLabel().empty()) continue;
    ++texts;
    // One line of text, all of it inside the label.
    const wxSize text = native->GetTextExtent(native->GetLabel());
    EXPECT_LE(text.x, native->GetClientSize().x) << native->GetLabel();
    EXPECT_LE(text.y, native->GetClientSize().y) << native->GetLabel();
  }
  EXPECT_GE(texts, 4);
}
