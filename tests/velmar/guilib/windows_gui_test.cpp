// Frames and dialogs of the widget layer on a display: command identifiers,
// posted commands, the close handler, modal runs, the device-change handler,
// the extras (menus, tool bar, status bar, accelerators, timers) and the
// notification window.
#include <unistd.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "guilib/factory.h"
#include "guilib/file_dialog.h"
#include "guilib/notify.h"
#include "guilib/translation.h"
#include "guilib/wx_accelerator.h"
#include "guilib/wx_windows.h"
#include "stdext/paths.h"
#include "wx_test_app.h"

namespace {

using guitest::pump;
using guitest::pump_until;

// Drives real frames and dialogs through the factory interface and checks the result on the native
// window underneath. A typical test makes a factory, registers callbacks that count into locals,
// then sends a native event or pumps queued ones and compares the counts. Events sent straight to
// a window take effect at once, while posted commands, timer ticks and window destruction need a
// pump before they can be checked. Factory and window have separate lives, so tests that wait for
// a window to go hold a weak reference to it.
class WindowsTest : public guitest::gui_test_t {
 protected:
  // Factories held by the test body are already gone here, because its locals end before TearDown
  // runs. Destroying a top-level window is deferred, so windows already on their way out are
  // skipped and a pump follows to carry the deletions out.
  void TearDown() override {
    // Frames close themselves; whatever a test left open goes here.
    for (wxWindow* window : wxTopLevelWindows)
      if (!window->IsBeingDeleted()) window->Destroy();
    pump();
  }

  // The caller owns the factory, not the window: the window can be destroyed first, and the
  // factory then answers with a null native window.
  static std::unique_ptr<gui::widget_factory_t> frame(gui::widget_factory_t* parent = nullptr) {
    return std::unique_ptr<gui::widget_factory_t>(gui::create_frame(parent));
  }
  // Sends a menu command event to the window as a menu item would.
  static void menu_command(wxWindow* window, int id) {
    // ProcessEvent runs the handlers before it returns, so a caller can check its counters on the
    // next line without pumping.
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  }
};

TEST_F(WindowsTest, CommandsAnswerTheirIdentifiersOnly) {
  auto window = frame();
  int first = 0;
  int second = 0;
  int late = 0;
  EXPECT_EQ(window->add_handler([&] { ++first; }), 5000);
  EXPECT_EQ(window->add_handler([&] {
    ++second;
    // A command may register further commands while it runs.
    window->add_handler([&] { ++late; });
  }),
            5001);

  wxWindow* native = window->native_window();
  // Just below the registered range, the next free identifier and one far above it: none may reach
  // a handler.
  for (int id : {4999, 5002, 5999}) menu_command(native, id);
  EXPECT_EQ(first + second, 0);
  // Running 5001 registers a third command, which takes 5002. The same identifier that was ignored
  // above therefore reaches a handler two lines down.
  menu_command(native, 5001);
  EXPECT_EQ(second, 1);
  menu_command(native, 5002);
  EXPECT_EQ(late, 1);

  // Posting only queues: the command runs when the events are handled,
  // also when it was posted from another thread.
  window->post_command(5000);
  std::thread worker([&] { window->post_command(5000); });
  // Joining first guarantees that both posts are queued before the count is checked, and that the
  // thread is done with the captured locals.
  worker.join();
  // Nothing has pumped events since the posts, so a count above zero here would mean that posting
  // ran the command directly.
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(pump_until([&] { return first == 2; }));
}

TEST_F(WindowsTest, FramesOpenBesideTheirParent) {
  auto parent = frame();
  EXPECT_EQ(parent->native_window()->GetPosition(), wxPoint(24, 24));
  // The offset is taken from where the parent stands now, not from where it opened: 100 + 24 and
  // 200 + 24 give (124, 224).
  parent->native_window()->Move(100, 200);
  auto child = frame(parent.get());
  EXPECT_EQ(child->native_window()->GetPosition(), wxPoint(124, 224));
  EXPECT_EQ(child->native_window()->GetParent(), parent->native_window());
  // A frame's show returns 1 straight away, unlike a dialog's, which waits for the close and
  // returns its code.
  EXPECT_EQ(parent->show(), 1);
  EXPECT_TRUE(parent->native_window()->IsShown());
}

TEST_F(WindowsTest, CloseHandlerKeepsTheFrameOnlyWhenTheCloseMayBeRefused) {
  auto window = frame();
  // The weak reference turns null when the window is destroyed, so the test can watch for that
  // without touching a dead pointer.
  wxWeakRef<wxWindow> native = window->native_window();
  bool keep = true;
  int asked = 0;
  window->set_close_handler([&] {
    ++asked;
    return keep;
  });

  // This close may be refused. The handler's true means keep, so the window is still there after
  // the pump.
  window->close(0);
  pump();
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(native);
  // A forced close still asks the handler, which brings the count to 2, but its answer no longer
  // holds the window.
  native->Close(true);  // forced
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(pump_until([&] { return !native; }));
  // The factory outlives its window and does nothing from then on.
  EXPECT_EQ(window->native_window(), nullptr);
  window->set_text(L"gone");
  // Zero is the answer for a window that is gone; a live one hands out identifiers from 5000 up.
  EXPECT_EQ(window->add_handler([] {}), 0);

  auto other = frame();
  wxWeakRef<wxWindow> other_native = other->native_window();
  // The opposite answer: false lets even a refusable close go through.
  other->set_close_handler([] { return false; });
  other->close(0);
  EXPECT_TRUE(pump_until([&] { return !other_native; }));
}

TEST_F(WindowsTest, DialogRunsModallyUntilClosedAndGoesWithItsFactory) {
  auto owner = frame();
  auto dialog = std::unique_ptr<gui::widget_factory_t>(gui::create_dialog(owner.get()));
  wxWeakRef<wxWindow> native = dialog->native_window();
  EXPECT_EQ(native->GetParent(), owner->native_window());
  dialog->set_text(L"Title");
  EXPECT_EQ(dialog->get_text(), L"Title");

  // show() blocks in its own event loop, so the close has to be queued beforehand; that loop then
  // runs it, and the 7 comes back as the result of show().
  wxTheApp->CallAfter([&] { dialog->close(7); });
  EXPECT_EQ(dialog->show(), 7);
  EXPECT_TRUE(native);  // hidden, kept for its owner
  // A close from the program only ends the modal run. The window itself goes when its factory
  // does, and since that is deferred too, the next line pumps for it.
  dialog.reset();
  EXPECT_TRUE(pump_until([&] { return !native; }));

  // Closed by the user while it runs: the run ends and the dialog goes.
  auto closed = std::unique_ptr<gui::widget_factory_t>(gui::create_dialog(nullptr));
  wxWeakRef<wxWindow> closed_native = closed->native_window();
  // Closing the native window stands for the user's close button. The weak reference is captured
  // rather than a factory call, so the request bypasses the factory's own close.
  wxTheApp->CallAfter([&] { closed_native->Close(); });
  EXPECT_EQ(closed->show(), wxID_CANCEL);
  // The factory is still alive here, so in this case it was the close that destroyed the dialog.
  EXPECT_TRUE(pump_until([&] { return !closed_native; }));
}

TEST_F(WindowsTest, DeviceChangesReachEveryWindowWithAHandler) {
  auto first = frame();
  auto second = std::unique_ptr<gui::widget_factory_t>(gui::create_dialog(first.get()));
  auto third = frame();
  int first_calls = 0;
  int second_calls = 0;
  first->set_device_change_handler([&] { ++first_calls; });
  second->set_device_change_handler([&] { ++second_calls; });
  // The test provokes no device change: the handlers are called in the course of pumping, which is
  // why the counts are only compared as greater than zero.
  EXPECT_TRUE(pump_until([&] { return first_calls > 0 && second_calls > 0; }));

  // An empty handler stops the checks.
  first->set_device_change_handler({});
  // Both counts are taken with no pump in between, so they describe the same moment.
  const int calls = first_calls;
  const int seen = second_calls;
  // Waiting for the second window to be called again shows that calls are still going out. Only
  // then does the unchanged first count prove that the empty handler took effect.
  EXPECT_TRUE(pump_until([&] { return second_calls > seen; }));
  EXPECT_EQ(first_calls, calls);
}

TEST_F(WindowsTest, ExtrasNeedAFrameAtOrAboveTheWindow) {
  auto lone = std::unique_ptr<gui::widget_factory_t>(gui::create_dialog(nullptr));
  // With no frame in its parent chain there is nothing to carry a menu bar or tool bar, and the
  // answer is null rather than a failed assertion.
  EXPECT_EQ(lone->create_extras(), nullptr);

  auto window = frame();
  auto dialog = std::unique_ptr<gui::widget_factory_t>(gui::create_dialog(window.get()));
  auto panel = std::unique_ptr<gui::widget_factory_t>(window->create_container(0));
  // The frame itself, a dialog whose parent is the frame and a container inside it: all three find
  // the same frame on the way up.
  for (gui::widget_factory_t* factory : {window.get(), dialog.get(), panel.get()}) {
    std::unique_ptr<gui::extras_factory_t> extras(factory->create_extras());
    EXPECT_NE(extras, nullptr);
  }
}

// A picture in the program's "Graphics/menu" folder for the test's life.
class menu_picture_t {
 public:
  // The process id keeps two test programs that run at the same time from sharing, and deleting,
  // one file.
  menu_picture_t() : name_("guilib-test-" + std::to_string(getpid()) + ".png") {
    const std::filesystem::path folder = std::filesystem::path(stdext::program_path(L"Graphics/menu"));
    std::filesystem::create_directories(folder);
    path_ = folder / name_;
    guitest::write_picture(path_, 16, 0, 128, 0, 255, wxBITMAP_TYPE_PNG);
  }
  ~menu_picture_t() {
    // The error_code overloads report instead of throwing, so a file that is already gone or a
    // folder still in use cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    // The folders go only when nothing else is in them.
    std::filesystem::remove(path_.parent_path(), ignored);
    // The inner folder has to go first, because remove() refuses a folder that still has an entry.
    std::filesystem::remove(path_.parent_path().parent_path(), ignored);
  }
  std::wstring name() const { return std::filesystem::path(name_).wstring(); }

 private:
  std::string name_;
  std::filesystem::path path_;
};

TEST_F(WindowsTest, MenuItemsCarryCommandsOfTheirWindow) {
  // Made before the menu, so the file is on disk when add_item looks for it.
  const menu_picture_t picture;
  auto window = frame();
  std::unique_ptr<gui::extras_factory_t> extras(window->create_extras());
  std::unique_ptr<gui::menu_bar_t> bar(extras->create_menu_bar());
  gui::menu_item_t* file = bar->add_menu(L"File");
  int saved = 0;
  int quit = 0;
  EXPECT_EQ(file->add_item(
                L"Save", [&] { ++saved; }, picture.name()),
            5000);
  // A separator answers 0 and uses up no identifier, so the next item gets 5001.
  EXPECT_EQ(file->add_item(L"", {}, L""), 0);  // a separator
  // An empty label with a command is still a real item, and a picture that cannot be found leaves
  // it without a bitmap.
  EXPECT_EQ(file->add_item(
                L"", [&] { ++quit; }, L"no-such-picture.png"),
            5001);
  gui::menu_item_t* more = file->add_submenu(L"More", L"");
  EXPECT_EQ(more->add_item(
                L"Deeper", [] {}, L""),
            5002);
  // Items, submenu items and plain handlers draw on one numbering: 5000 Save, 5001 the unlabelled
  // item, 5002 Deeper, and now 5003.
  EXPECT_EQ(window->add_handler([] {}), 5003);

  auto* frame_window = dynamic_cast<wxFrame*>(window->native_window());
  wxMenuBar* native_bar = frame_window->GetMenuBar();
  ASSERT_NE(native_bar, nullptr);
  EXPECT_EQ(native_bar->GetMenuLabelText(0), "File");
  wxMenu* native_file = native_bar->GetMenu(0);
  // Save, the separator, the unlabelled item and More make four; Deeper counts in its own submenu.
  EXPECT_EQ(native_file->GetMenuItemCount(), 4u);
  EXPECT_TRUE(native_file->FindItem(5000)->GetBitmap().IsOk());
  EXPECT_FALSE(native_file->FindItem(5001)->GetBitmap().IsOk());
  EXPECT_TRUE(native_file->FindItemByPosition(1)->IsSeparator());

  menu_command(frame_window, 5000);
  menu_command(frame_window, 5001);
  EXPECT_EQ(saved + quit, 2);

  // Clearing removes the items; their commands stay.
  file->clear();
  EXPECT_EQ(native_file->GetMenuItemCount(), 0u);
  // An item only carries its identifier. The handler lives in the window's table, so 5000 still
  // runs and the count goes from 1 to 2.
  menu_command(frame_window, 5000);
  EXPECT_EQ(saved, 2);

  // A popup menu of the frame is the caller's and registers in the same table.
  std::unique_ptr<gui::menu_item_t> popup(extras->create_menu(L"Popup"));
  // Clearing the File menu freed no numbers, so the popup continues with 5004.
  EXPECT_EQ(popup->add_item(
                L"Copy", [] {}, L""),
            5004);
}

TEST_F(WindowsTest, ToolBarAndStatusBarBelongToTheFrame) {
  const menu_picture_t picture;
  auto window = frame();
  auto* frame_window = dynamic_cast<wxFrame*>(window->native_window());
  std::unique_ptr<gui::extras_factory_t> extras(window->create_extras());
  std::unique_ptr<gui::tool_bar_t> tools(extras->create_tool_bar());
  int clicks = 0;
  const int command = window->add_handler([&] { ++clicks; });
  tools->add_tool(command, L"Save", picture.name(), L"Saves");
  // Both tools share one command on purpose: an identifier does not single out a tool, so deletion
  // below goes by position.
  tools->add_tool(command, L"Close", L"missing.png", L"Closes");
  tools->add_separator();
  std::unique_ptr<gui::combo_t> combo(tools->add_combo_box());
  std::unique_ptr<gui::label_t> label(tools->add_label(L"Port"));
  tools->realize();
  // Separators and controls count as well: two tools, one separator, the combo box and the label.
  EXPECT_EQ(tools->tool_count(), 5);
  wxToolBar* native_tools = frame_window->GetToolBar();
  ASSERT_NE(native_tools, nullptr);
  EXPECT_TRUE(native_tools->GetToolByPos(0)->GetNormalBitmap().IsOk());
  EXPECT_FALSE(native_tools->GetToolByPos(1)->GetNormalBitmap().IsOk());
  EXPECT_EQ(native_tools->GetToolShortHelp(command), "Saves");
  tools->delete_tool_at(1);
  EXPECT_EQ(tools->tool_count(), 4);

  // A tool sends its command as a menu item does.
  wxCommandEvent click(wxEVT_TOOL, command);
  // A tool event is a command event, so it climbs from the bar to the frame, where the handler
  // table answers it.
  native_tools->ProcessWindowEvent(click);
  EXPECT_EQ(clicks, 1);

  // The widgets of bar controls leave them to the bar.
  combo.reset();
  label.reset();
  // Tool, separator, combo box and label are all still there, although the last two have lost
  // their wrappers.
  EXPECT_EQ(tools->tool_count(), 4);

  std::unique_ptr<gui::status_bar_t> status(extras->create_status_bar());
  // A negative width marks a field that takes whatever space the fixed ones leave.
  const int widths[] = {100, -1};
  status->set_fields(2, widths);
  status->set_text(L"Ready", 1);
  // There are only fields 0 and 1. The call has to be dropped quietly, because a failed toolkit
  // assertion would fail the test.
  status->set_text(L"Nowhere", 5);
  wxStatusBar* native_status = frame_window->GetStatusBar();
  ASSERT_NE(native_status, nullptr);
  EXPECT_EQ(native_status->GetFieldsCount(), 2);
  EXPECT_EQ(native_status->GetStatusText(1), "Ready");
}

// Asks the window's installed table which command a key press would send, without sending
// anything; -1 means no entry matches. The table is fetched on each call, so a later apply() is
// seen.
int command_of(wxWindow* window, int key, bool control) {
  wxKeyEvent press(wxEVT_KEY_DOWN);
  press.m_keyCode = key;
  press.SetControlDown(control);
  return window->GetAcceleratorTable()->GetCommand(press);
}

TEST_F(WindowsTest, AcceleratorsSendTheirCommands) {
  auto window = frame();
  std::unique_ptr<gui::extras_factory_t> extras(window->create_extras());
  std::unique_ptr<gui::accelerator_t> keys(extras->create_accelerator());
  keys->add(gui::accelerator_t::modifier_control, 'S', 5000);
  keys->apply();
  wxWindow* native = window->native_window();
  EXPECT_EQ(command_of(native, 'S', true), 5000);
  EXPECT_EQ(command_of(native, 'S', false), -1);

  // Entries stay: a second apply installs the old and the new ones.
  keys->add(0, gui::accelerator_t::key_delete, 5001);
  keys->add(7, 'Q', 5002);  // no such modifier: the plain key
  keys->apply();
  EXPECT_EQ(command_of(native, 'S', true), 5000);
  EXPECT_EQ(command_of(native, WXK_DELETE, false), 5001);
  EXPECT_EQ(command_of(native, 'Q', false), 5002);
}

TEST_F(WindowsTest, TimerTicksWithItsCallbackUntilDestroyed) {
  auto window = frame();
  std::unique_ptr<gui::extras_factory_t> extras(window->create_extras());
  std::unique_ptr<gui::timer_t> timer(extras->create_timer());
  timer->restart_timer();  // never started: nothing to restart
  // Started before it has a callback, so the ticks up to set_callback must cope with an empty one.
  timer->start_timer(5);
  int ticks = 0;
  // No callback yet: ticks pass without effect; one set later runs.
  pump();
  timer->set_callback([&] { ++ticks; });
  EXPECT_TRUE(pump_until([&] { return ticks >= 3; }));
  // Starting a running timer again is allowed and keeps the callback, so the count goes on from
  // where it was.
  timer->start_timer(10);
  const int before = ticks;
  EXPECT_TRUE(pump_until([&] { return ticks >= before + 2; }));
  timer.reset();
  const int final_ticks = ticks;
  // Further rounds of events give a tick that was already queued a chance to arrive. The callback
  // counts into a local of this test, so none may come after the timer is gone.
  for (int i = 0; i < 20; ++i) pump();
  EXPECT_EQ(ticks, final_ticks);
}

TEST_F(WindowsTest, NotificationRisesHoldsFadesAndHides) {
  // Samples at the edges of each phase: opacity and height both change from 1 to 19, only the
  // height up to 39, nothing from 40 to 59, then the opacity falls from 255 until 100 ends the
  // cycle. A -1 stands where a step sets no value.
  const std::pair<int, gui::details::notify_step_t> steps[] = {
      {0, {-1, -1, false}},  {1, {12, 1, false}},   {19, {243, 19, false}}, {20, {-1, 20, false}},
      {39, {-1, 39, false}}, {40, {-1, -1, false}}, {59, {-1, -1, false}},  {60, {255, -1, false}},
      {99, {6, -1, false}},  {100, {-1, -1, true}},
  };
  for (const auto& [c, step] : steps) {
    const gui::details::notify_step_t actual = gui::details::notify_step(c);
    EXPECT_EQ(actual.alpha, step.alpha) << c;
    EXPECT_EQ(actual.rise, step.rise) << c;
    EXPECT_EQ(actual.done, step.done) << c;
  }
  // Both dimensions grow by the same 24: 100 + 24 and 16 + 24.
  EXPECT_EQ(gui::details::notify_window_size(100, 16), wxSize(124, 40));

  gui::notify(nullptr, L"Connected COM5");
  gui::details::MyNotifyWindow* window = gui::details::notify_window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsShown());
  EXPECT_TRUE(window->animating());
  // Fifty steps land in the phase where nothing changes, so the second text interrupts a cycle
  // that is half done. No events are pumped, so only these calls advance the count.
  for (int i = 0; i < 50; ++i) window->step();
  // A second text replaces the first and starts the cycle again.
  gui::notify(nullptr, L"COM5 disconnected");
  EXPECT_EQ(window->tick(), 0);
  EXPECT_EQ(window->text(), L"COM5 disconnected");
  // The window is reused, not replaced, so the pointer taken above stays valid for the rest of the
  // test.
  EXPECT_EQ(gui::details::notify_window(), window);
  // From tick 0, a hundred steps handle counts 0 to 99 and leave the window shown. The next one
  // handles 100, the step marked done, and hides it.
  for (int i = 0; i < 100; ++i) window->step();
  EXPECT_TRUE(window->IsShown());
  window->step();
  EXPECT_FALSE(window->IsShown());
  EXPECT_FALSE(window->animating());
  gui::notify(nullptr, L"again");
  EXPECT_TRUE(window->IsShown());
}

TEST_F(WindowsTest, ToolWindowBuildsItsWidgetsWhenShown) {
  struct window_t : gui::window_base_t {
    using gui::window_base_t::window_base_t;
    // The base constructor could not reach this override, so the widgets are made later, in
    // show(). Until then the label is null.
    void build(gui::widget_factory_t& factory) override {
      factory.set_text(L"Message monitor");
      label.reset(factory.create_label(L"built"));
    }
    // The window object owns the label's wrapper, and as a derived member it is destroyed before
    // the base part.
    std::unique_ptr<gui::label_t> label;
  } tool(gui::create_frame(nullptr));
  EXPECT_EQ(tool.show(), 1);
  ASSERT_NE(tool.label, nullptr);
  EXPECT_EQ(tool.factory()->get_text(), L"Message monitor");
  wxWeakRef<wxWindow> native = tool.factory()->native_window();
  tool.close(0);
  EXPECT_TRUE(pump_until([&] { return !native; }));
}

TEST_F(WindowsTest, FileFiltersJoinIntoOneFilterText) {
  // Without a catalogue the toolkit's lookup gives the texts as written.
  gui::install_translator();
  // A description that names the files already does not name them twice.
  EXPECT_EQ(gui::file_filter(L"Text files", L".txt", true), L"Text files  (*.txt)|*.txt");
  // The flag marks the last filter. Without it the text ends in a bar, so pieces can simply be
  // appended; a bar after the last one would open a further, empty entry.
  const std::wstring both =
      gui::file_filter(L"Intel HEX", L".hex", false) + gui::file_filter(L"S-record", L".s37", true);
  EXPECT_EQ(both, L"Intel HEX files  (*.hex)|*.hex|S-record files  (*.s37)|*.s37");
}

}  // namespace
