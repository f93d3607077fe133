// The widget layer's simple controls in a frame on a display: buttons and
// check boxes with their click callbacks, text entries, the progress bar,
// the combo box, containers, the splitter, the animation, static pictures
// with their mouse handlers and the scrolled drawing surface.
#include <wx/animate.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/generic/statbmpg.h>
#include <wx/scrolwin.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "guilib/factory.h"
#include "guilib/image.h"
#include "guilib/wx_scroll.h"
#include "wx_test_app.h"

namespace {

using guitest::pump;
using guitest::pump_until;

// The factories return raw pointers that the caller has to delete. Wrapping each one at once means
// that a failed ASSERT, which leaves the test early, still destroys the widget. Locals die in
// reverse order of declaration, so a child declared after its container goes first.
template <class W>
std::unique_ptr<W> own(W* widget) {
  return std::unique_ptr<W>(widget);
}

// Each test gets a fresh frame, which serves both as the parent window and as the factory for the
// widgets. Widgets held in locals of the test body are gone before TearDown releases the frame, so
// none of them outlives its parent.
class ControlsTest : public guitest::gui_test_t {
 protected:
  void SetUp() override {
    gui_test_t::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before a frame is created.
    if (IsSkipped()) return;
    window_.reset(gui::create_frame(nullptr));
    window_->set_rect({0, 0, 640, 480});
    window_->show();
  }
  // This also runs after a skipped SetUp, when window_ is still null and the reset does nothing.
  void TearDown() override {
    window_.reset();
    // Destroy() on a top-level window normally only schedules the deletion, so the list can be
    // walked while windows are being closed. Windows already on their way out are passed over, and
    // the pump afterwards lets the pending deletions happen before the next test starts.
    for (wxWindow* window : wxTopLevelWindows)
      if (!window->IsBeingDeleted()) window->Destroy();
    pump();
  }

  gui::widget_factory_t& factory() { return *window_; }

  // A click as the toolkit reports it.
  static void click(gui::aspect_position_t& widget) {
    // The event goes straight to the control's handlers and is processed before the call returns,
    // so callers can check their counters on the next line without pumping. Id and event object
    // are filled in as for a real click, because handlers may be bound by either.
    wxWindow* control = widget.native_window();
    wxCommandEvent event(wxEVT_BUTTON, control->GetId());
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
  }

  std::unique_ptr<gui::widget_factory_t> window_;
};

TEST_F(ControlsTest, ButtonsRunTheirCallbackOncePerClick) {
  int go = 0;
  auto button = own(factory().create_button(L"Go", [&] { ++go; }));
  EXPECT_EQ(button->native_window()->GetId(), 5000);
  EXPECT_EQ(button->get_text(), L"Go");
  click(*button);
  EXPECT_EQ(go, 1);

  // No callback: a click does nothing until one is set.
  int later = 0;
  auto silent = own(factory().create_button(L"Later", {}));
  // This click must be dropped, not kept for later: the callback set afterwards counts only the
  // second click, so the total is 1.
  click(*silent);
  silent->set_callback([&] { ++later; });
  click(*silent);
  EXPECT_EQ(later, 1);

  // A picture button without its picture still delivers clicks.
  int pictured = 0;
  // The picture cannot be loaded, yet a native control is still expected, since a click needs one
  // to be delivered to.
  auto picture = own(factory().create_bitmap_button(L"/no/such/picture.png", L"unused", [&] { ++pictured; }));
  ASSERT_NE(picture->native_window(), nullptr);
  click(*picture);
  EXPECT_EQ(pictured, 1);

  // Deleting a button takes its control out of the window at once.
  wxWeakRef<wxWindow> control = button->native_window();
  button.reset();
  EXPECT_FALSE(control);
}

TEST_F(ControlsTest, CheckBoxCallbackSeesTheNewState) {
  std::vector<bool> seen;
  // Declared ahead of its creation because the callback captures it by reference and reads the
  // state through it. It is null until own() returns, so the callback must not run during
  // construction.
  std::unique_ptr<gui::checkbox_t> box;
  box = own(factory().create_checkbox(L"Verbose", [&] { seen.push_back(box->is_checked()); }));
  auto* control = dynamic_cast<wxCheckBox*>(box->native_window());
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetId(), 5001);
  for (bool state : {true, false}) {
    // Setting the value from code sends no event, so the event is built by hand. The value has to
    // change first, because the callback asks the box for its state and does not look at the
    // event.
    control->SetValue(state);
    wxCommandEvent event(wxEVT_CHECKBOX, control->GetId());
    event.SetEventObject(control);
    event.SetInt(state);
    control->ProcessWindowEvent(event);
  }
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  box->set_checked(true);
  EXPECT_TRUE(box->is_checked());
}

TEST_F(ControlsTest, TextEntriesKeepTheirTextsAndFlags) {
  auto box = own(factory().create_text_box(false));
  box->set_text(L"a");
  // A second set_text replaces the first text instead of adding to it, keeps the line break and
  // leaves the caret behind the last character.
  box->set_text(L"b\nc");
  EXPECT_EQ(box->get_text(), L"b\nc");
  auto* box_control = dynamic_cast<wxTextCtrl*>(box->native_window());
  EXPECT_EQ(box_control->GetInsertionPoint(), box_control->GetLastPosition());

  auto password = own(factory().create_edit(true));
  EXPECT_TRUE(password->native_window()->HasFlag(wxTE_PASSWORD));
  password->set_text(L"secret");
  EXPECT_EQ(password->get_text(), L"secret");
  // The pair -1, -1 is the toolkit's way to select everything. It reads back as real positions, 0
  // to 6 for the six characters of the password.
  password->set_selection({-1, -1});
  EXPECT_EQ(password->get_selection(), (std::pair<long, long>{0, 6}));

  auto fixed = own(factory().create_text_box(true));
  EXPECT_TRUE(fixed->native_window()->GetFont().IsFixedWidth());

  auto label = own(factory().create_label(L"Port"));
  EXPECT_EQ(label->get_text(), L"Port");
  label->set_text(L"Select port");
  EXPECT_EQ(label->get_text(), L"Select port");

  // Visibility is the flag last asked for, whatever the parents do.
  auto panel = own(factory().create_container(0));
  auto inner = own(panel->create_label(L"inside"));
  // Hiding the panel takes the label off the screen but leaves the label's own flag set, so it
  // still counts as visible.
  panel->set_visible(false);
  EXPECT_TRUE(inner->is_visible());
  inner->set_visible(false);
  EXPECT_FALSE(inner->is_visible());
  EXPECT_FALSE(inner->native_window()->IsShown());
  inner->set_enabled(false);
  EXPECT_FALSE(inner->is_enabled());
}

TEST_F(ControlsTest, ProgressBarShowsDoneAndTheEstimateText) {
  auto progress = own(factory().create_progress());
  auto status = own(factory().create_label(L""));
  auto* gauge = dynamic_cast<wxGauge*>(progress->native_window());
  ASSERT_NE(gauge, nullptr);
  // Remaining work is counted down from 1000 and the gauge shows the part done in percent: 1000
  // left gives 0, 250 left gives (1000 - 250) / 10 = 75, and 0 left gives 100.
  progress->set_remaining(1000, L"Busy", status.get());
  EXPECT_EQ(gauge->GetValue(), 0);
  EXPECT_EQ(status->get_text(), L"Busy, estimating time required");
  // The status label is optional; with null only the gauge moves.
  progress->set_remaining(250, L"Busy", nullptr);
  EXPECT_EQ(gauge->GetValue(), 75);
  // With nothing remaining the label is left alone: it keeps the earlier text although a different
  // one is passed.
  progress->set_remaining(0, L"Later", status.get());
  EXPECT_EQ(gauge->GetValue(), 100);
  EXPECT_EQ(status->get_text(), L"Busy, estimating time required");
  // Outside the scale the gauge stays within its range.
  progress->set_remaining(1002, L"", nullptr);
  EXPECT_EQ(gauge->GetValue(), 0);
  progress->restart();
  EXPECT_EQ(gauge->GetValue(), 0);
  progress->pulse();
}

// Makes an opaque entry value out of a small number; the pointer is only compared or turned back
// into a number, never followed. The tests start at 1 because a null value is also the answer when
// nothing is selected.
void* value(std::intptr_t v) { return reinterpret_cast<void*>(v); }

TEST_F(ControlsTest, ComboBoxEntriesAreFoundByValueAndText) {
  auto read_only = own(factory().create_combo(true));
  EXPECT_EQ(read_only->native_window()->GetId(), 4000);
  read_only->append(L"A", value(1));
  read_only->append(L"B", value(2));
  EXPECT_EQ(read_only->selected_value(), nullptr);
  read_only->select_value(value(2));
  EXPECT_EQ(read_only->selected_value(), value(2));
  EXPECT_EQ(read_only->get_selection(), 1);
  read_only->select_value(value(99));  // nobody carries it: no change
  EXPECT_EQ(read_only->get_selection(), 1);
  // The new entries go behind A and B, so the entry at index i carries the value i + 1, which
  // selected_number returns as an integer.
  read_only->append_all({{L"C", value(3)}, {L"D", value(4)}});
  for (int i = 0; i < 4; ++i) {
    read_only->select(i);
    EXPECT_EQ(read_only->selected_number(), i + 1);
  }

  auto plain = own(factory().create_combo(false));
  plain->append(L"A", value(1));
  plain->append(L"B", value(2));
  // Setting the text also selects the entry with exactly that text. Case counts: "B" finds index
  // 1, while "b" matches nothing and leaves the selection at -1.
  plain->set_text(L"B");
  EXPECT_EQ(plain->get_selection(), 1);
  plain->set_text(L"b");
  EXPECT_EQ(plain->get_selection(), -1);

  int changes = 0;
  read_only->set_change_handler([&] { ++changes; });
  wxWindow* control = read_only->native_window();
  // On a read-only combo a text event is not a change; of the two events sent here only the pick
  // from the list reaches the handler.
  wxCommandEvent typed(wxEVT_TEXT, control->GetId());
  control->ProcessWindowEvent(typed);
  wxCommandEvent picked(wxEVT_COMBOBOX, control->GetId());
  picked.SetEventObject(control);
  control->ProcessWindowEvent(picked);
  EXPECT_EQ(changes, 1);
}

TEST_F(ControlsTest, ContainersGiveTheirChildrenAPlace) {
  auto stack = own(factory().create_container(gui::widget_factory_t::container_stack));
  auto first = own(stack->create_label(L"one"));
  auto second = own(stack->create_text_box(false));
  // The event alone carries the new size. Both children are expected to take all of it, so they
  // lie on top of each other instead of sharing the space.
  wxSizeEvent resized(wxSize(120, 40));
  stack->native_window()->ProcessWindowEvent(resized);
  EXPECT_EQ(first->native_window()->GetSize(), wxSize(120, 40));
  EXPECT_EQ(second->native_window()->GetSize(), wxSize(120, 40));
  // The stack panel belongs to the window, the others to their factory.
  wxWeakRef<wxWindow> stack_panel = stack->native_window();
  first.reset();
  second.reset();
  stack.reset();
  EXPECT_TRUE(stack_panel);

  auto scrolled = own(factory().create_container(gui::widget_factory_t::container_scrolled));
  // The client size of a scrolled container becomes the virtual area of its window, which may be
  // larger than what is visible.
  scrolled->set_client_size({500, 900});
  EXPECT_EQ(scrolled->native_window()->GetVirtualSize().y, 900);
  wxWeakRef<wxWindow> scrolled_panel = scrolled->native_window();
  scrolled.reset();
  EXPECT_FALSE(scrolled_panel);
}

TEST_F(ControlsTest, SplitterShowsTwoPanesAndClampsItsSash) {
  auto splitter = own(factory().create_splitter(true));
  splitter->set_rect({0, 0, 300, 250});
  // The panes come from the splitter's own factory because the toolkit expects both to be children
  // of the splitter window. Repeated calls return the same factory.
  gui::widget_factory_t* panes = splitter->get_factory();
  EXPECT_EQ(splitter->get_factory(), panes);
  auto tree = own(panes->create_tree());
  auto bytes = own(panes->create_text_box(true));
  splitter->split(tree.get(), bytes.get());
  auto* native = dynamic_cast<wxSplitterWindow*>(splitter->native_window());
  ASSERT_TRUE(native->IsSplit());
  EXPECT_EQ(native->GetSplitMode(), wxSPLIT_HORIZONTAL);
  EXPECT_EQ(native->GetWindow1(), tree->native_window());
  // The panes lie one above the other, so the sash is measured along the height of 250. A position
  // of 5000 has to end up inside that height, while 60 fits and is kept exactly.
  splitter->set_sash_position(5000);
  EXPECT_LE(native->GetSashPosition(), 250);
  EXPECT_GT(native->GetSashPosition(), 100);
  splitter->set_sash_position(60);
  EXPECT_EQ(native->GetSashPosition(), 60);
}

TEST_F(ControlsTest, AnimationPlaysCentredOrHasNoWindow) {
  // Declared before the animations so that the folder outlives the widgets that load from it.
  const guitest::scratch_folder_t folder("guilib-animation");
  const std::filesystem::path file = folder.path() / "status_anim.gif";
  ASSERT_TRUE(guitest::write_picture(file, 32, 200, 40, 40, -1, wxBITMAP_TYPE_GIF));

  auto animation = own(factory().create_animation(file.wstring()));
  auto* control = dynamic_cast<wxAnimationCtrl*>(animation->native_window());
  ASSERT_NE(control, nullptr);
  animation->set_rect({0, 0, 100, 100});
  // The picture keeps its 32 by 32 size and is centred in the rectangle: (100 - 32) / 2 = 34 on
  // both axes.
  EXPECT_EQ(control->GetPosition(), wxPoint(34, 34));
  EXPECT_EQ(control->GetSize(), wxSize(32, 32));

  // A file that cannot be loaded still yields a widget, but one without a native window. Placing
  // and hiding it must be harmless, and its rectangle stays the default one.
  auto missing = own(factory().create_animation((folder.path() / "none.gif").wstring()));
  EXPECT_EQ(missing->native_window(), nullptr);
  missing->set_rect({0, 0, 10, 10});
  missing->set_visible(false);
  EXPECT_EQ(missing->get_rect(), (gui::rect_t{}));
}

TEST_F(ControlsTest, StaticPictureScalesItsImageAndReportsTheMouse) {
  gui::image_comp_t image({4, 2}, L"");
  image.fill_all({0, 0, 255, 255});
  auto picture = own(factory().create_bitmap(image, {20, 10}));
  auto* control = dynamic_cast<wxGenericStaticBitmap*>(picture->native_window());
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetBitmap().GetSize(), wxSize(20, 10));
  // The requested size is taken as it is: a 4 by 2 image becomes 8 by 8, without keeping its
  // proportions.
  picture->set_image(image, {8, 8});
  picture->refresh();
  EXPECT_EQ(control->GetBitmap().GetSize(), wxSize(8, 8));

  auto empty = own(factory().create_bitmap(L"/no/such/picture.png"));
  EXPECT_NE(empty->native_window(), nullptr);

  std::vector<std::pair<char, unsigned>> calls;
  gui::mouse_record_t last;
  picture->set_mouse_handler(
      [&](gui::mouse_record_t& r, unsigned kind) {
        calls.push_back({'a', kind});
      },
      gui::mouse_any);
  picture->set_mouse_handler(
      [&](gui::mouse_record_t& r, unsigned kind) {
        calls.push_back({'m', kind});
        last = r;
      },
      gui::mouse_motion);
  picture->set_mouse_handler(
      [&](gui::mouse_record_t&, unsigned kind) {
        calls.push_back({'l', kind});
      },
      gui::mouse_left_down);

  wxMouseEvent move(wxEVT_MOTION);
  move.m_x = 5;
  move.m_y = 6;
  move.SetLeftDown(true);
  move.SetShiftDown(true);
  // True means the motion event was consumed, unlike the left press below.
  EXPECT_TRUE(control->ProcessWindowEvent(move));
  EXPECT_EQ(last.x, 5);
  EXPECT_EQ(last.y, 6);
  // Compared for equality, so a flag for a button or key that is not down would fail too.
  EXPECT_EQ(last.flags, gui::mouse_record_t::left_down | gui::mouse_record_t::shift_down);

  // A left press reaches its handler and still passes on to the toolkit.
  wxMouseEvent press(wxEVT_LEFT_DOWN);
  EXPECT_FALSE(control->ProcessWindowEvent(press));
  // A kind without its own handler is not subscribed: the any-kind
  // handler does not see it either.
  wxMouseEvent release(wxEVT_LEFT_UP);
  control->ProcessWindowEvent(release);

  // The handlers receive kind 6 for motion and 0 for a left press. For each event the any-kind
  // handler, which was set first, runs before the specific one, and the release adds no entry.
  const std::vector<std::pair<char, unsigned>> expected = {{'a', 6}, {'m', 6}, {'a', 0}, {'l', 0}};
  EXPECT_EQ(calls, expected);
}

// Keypad digits share their number with the keypad navigation key in the same place, but the
// separate Home, End and page keys have numbers of their own: keypad Home gives 5, Home gives 9.
// Zero stands for a key that is not special.
TEST_F(ControlsTest, SpecialKeysFollowTheTable) {
  const std::pair<int, int> keys[] = {
      {WXK_UP, 1},
      {WXK_NUMPAD8, 1},
      {WXK_NUMPAD_UP, 1},
      {WXK_LEFT, 2},
      {WXK_NUMPAD4, 2},
      {WXK_DOWN, 3},
      {WXK_NUMPAD2, 3},
      {WXK_RIGHT, 4},
      {WXK_NUMPAD6, 4},
      {WXK_NUMPAD_HOME, 5},
      {WXK_NUMPAD_BEGIN, 5},
      {WXK_NUMPAD7, 5},
      {WXK_NUMPAD_PAGEUP, 6},
      {WXK_NUMPAD9, 6},
      {WXK_NUMPAD_END, 7},
      {WXK_NUMPAD1, 7},
      {WXK_NUMPAD_PAGEDOWN, 8},
      {WXK_NUMPAD3, 8},
      {WXK_HOME, 9},
      {WXK_END, 10},
      {WXK_PAGEUP, 11},
      {WXK_PAGEDOWN, 12},
      {'A', 0},
      {WXK_RETURN, 0},
  };
  for (const auto& [key, special] : keys) EXPECT_EQ(gui::wx::special_key_of(key), special) << key;
}

TEST_F(ControlsTest, ScrolledSurfaceScrollsPaintsAndReportsKeys) {
  auto surface = own(factory().create_scroll());
  surface->set_rect({0, 0, 200, 150});
  auto* window = dynamic_cast<wxScrolledWindow*>(surface->native_window());
  ASSERT_NE(window, nullptr);
  surface->set_scroll({0, 0}, {1000, 800});
  EXPECT_EQ(window->GetVirtualSize(), wxSize(1000, 800));
  EXPECT_EQ(surface->get_scroll_position(), (gui::point_t{0, 0}));

  // The thumb position is taken over unscaled: 120 on a vertical event moves y to 120 and leaves x
  // at 0. It lies well within the range, as 800 of content in a height of 150 leaves 650 to
  // scroll.
  wxScrollWinEvent drag(wxEVT_SCROLLWIN_THUMBTRACK, 120, wxVERTICAL);
  drag.SetEventObject(window);
  window->ProcessWindowEvent(drag);
  EXPECT_EQ(surface->get_scroll_position(), (gui::point_t{0, 120}));

  std::vector<gui::key_record_t> keys;
  surface->set_key_handler([&](gui::key_record_t& key) { keys.push_back(key); });
  for (int code : {static_cast<int>(WXK_NUMPAD8), static_cast<int>('A')}) {
    wxKeyEvent press(wxEVT_KEY_DOWN);
    press.m_keyCode = code;
    window->ProcessWindowEvent(press);
  }
  ASSERT_EQ(keys.size(), 2u);
  // The keypad 8 arrives with the number the key table gives it; an ordinary key has 0 there and
  // is told apart by its code.
  EXPECT_EQ(keys[0].special, 1);
  EXPECT_EQ(keys[1].code, 'A');
  EXPECT_EQ(keys[1].special, 0);

  gui::image_comp_t image({8, 8}, L"");
  image.fill_all({0, 255, 0, 255});
  int paints = 0;
  surface->set_paint_handler([&](gui::aspect_paint_t& paint) {
    ++paints;
    paint.draw_image_at({4, 4}, image);
  });
  int moves = 0;
  surface->set_mouse_handler([&](gui::mouse_record_t&, unsigned) { ++moves; }, gui::mouse_motion);
  // This only requests a repaint, which arrives through the event loop, hence the wait. How many
  // paints follow is up to the platform, so the test asks for at least one.
  surface->invalidate();
  EXPECT_TRUE(pump_until([&] { return paints > 0; }));

  // The window stays with the frame; once the widget is gone it neither
  // paints nor reports the mouse.
  surface.reset();
  // The count is cleared after the reset so that earlier paints do not matter. Refresh and Update
  // then ask for a paint at once, and the pumps give any delayed one time to show up.
  paints = 0;
  window->Refresh();
  window->Update();
  for (int i = 0; i < 5; ++i) pump();
  wxMouseEvent move(wxEVT_MOTION);
  window->ProcessWindowEvent(move);
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(moves, 0);
}

}  // namespace
