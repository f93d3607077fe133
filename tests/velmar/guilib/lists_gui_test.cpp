// The widget layer's item controls on a display: the list view with its
// rows and item callback, the tree with its items, data objects and
// callbacks, the notebook with its page functions, image lists with their
// derived pictures, cursors from picture files and text drawn into images.
#include <unistd.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/treectrl.h>
#include <wx/weakref.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "guilib/factory.h"
#include "guilib/image.h"
#include "guilib/wx_facets.h"
#include "guilib/wx_image_list.h"
#include "stdext/paths.h"
#include "wx_test_app.h"

namespace {

using guitest::pump;

// Takes over a raw pointer returned by a factory, so the widget is deleted at the end of the test
// body, before TearDown deletes the window it was made in.
template <class W>
std::unique_ptr<W> own(W* widget) {
  return std::unique_ptr<W>(widget);
}

class ListsTest : public guitest::gui_test_t {
 protected:
  void SetUp() override {
    gui_test_t::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be asked for here.
    // TearDown still runs afterwards and finds window_ null, which reset() accepts.
    if (IsSkipped()) return;
    window_.reset(gui::create_frame(nullptr));
    window_->set_rect({0, 0, 640, 480});
    window_->show();
    // Pictures: red and black opaque, a half-transparent blue, and a file
    // that is not a picture at all.
    guitest::write_picture(folder_.path() / "red.png", 16, 255, 0, 0, 255, wxBITMAP_TYPE_PNG);
    guitest::write_picture(folder_.path() / "black.png", 16, 0, 0, 0, 255, wxBITMAP_TYPE_PNG);
    guitest::write_picture(folder_.path() / "blue.png", 16, 0, 0, 255, 128, wxBITMAP_TYPE_PNG);
    guitest::write_picture(folder_.path() / "green.ico", 16, 0, 255, 0, -1, wxBITMAP_TYPE_ICO);
    std::ofstream(folder_.path() / "text.png") << "not a picture";
  }
  void TearDown() override {
    window_.reset();
    // Destroy() on a top-level window queues it for deletion and leaves it in this list for the
    // moment, so windows already on their way out are passed over.
    for (wxWindow* window : wxTopLevelWindows)
      if (!window->IsBeingDeleted()) window->Destroy();
    pump();
  }

  gui::widget_factory_t& factory() { return *window_; }
  // The cast to the wx class gives the tests wxImageList calls such as GetImageCount(). The caller
  // owns the result, which is null if the factory made another kind of list.
  std::unique_ptr<gui::wx::wx_image_list_t> image_list(unsigned size) {
    return std::unique_ptr<gui::wx::wx_image_list_t>(
        dynamic_cast<gui::wx::wx_image_list_t*>(factory().create_image_list(folder_.wide(), size)));
  }

  // Declared before window_, so the folder is destroyed after it.
  const guitest::scratch_folder_t folder_{"guilib-lists"};
  std::unique_ptr<gui::widget_factory_t> window_;
};

// Red, green, blue and alpha of a pixel of an image-list picture.
std::vector<int> colour_at(const gui::wx::wx_image_list_t& list, int index, int x = 0, int y = 0) {
  // A picture without an alpha channel counts as fully opaque, so expected colours can be written
  // with four values in either case.
  const wxImage image = list.image_at(index);
  return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y),
          image.HasAlpha() ? image.GetAlpha(x, y) : 255};
}

TEST_F(ListsTest, ImageListGivesEachNameOneIndex) {
  // Asking for size 0 gives the default of 16 pixels.
  auto list = image_list(0);
  EXPECT_EQ(list->icon_size(), 16);
  EXPECT_EQ(list->add(L"red.png"), 0);
  EXPECT_EQ(list->add(L"black.png"), 1);
  // A name already in the list returns its old index and adds no picture, which is why the count
  // below stays at 2.
  EXPECT_EQ(list->add(L"red.png"), 0);
  EXPECT_EQ(list->GetImageCount(), 2);
  EXPECT_EQ(list->find(L"black.png"), 1);
  // Missing files and files that are no pictures get no index.
  EXPECT_EQ(list->add(L"none.png"), -1);
  EXPECT_EQ(list->add(L"text.png"), -1);
  EXPECT_EQ(list->find(L"text.png"), -1);
  EXPECT_EQ(list->add(L"green.ico"), 2);
  const std::vector<int> green = colour_at(*list, 2);  // the icon file's palette is close, not exact
  EXPECT_LT(green[0], 16);
  EXPECT_GT(green[1], 240);

  // Other sizes rescale pictures; a 24-pixel list wants the icon file's
  // second picture, which this one lacks.
  auto large = image_list(24);
  EXPECT_EQ(large->add(L"red.png"), 0);
  EXPECT_EQ(large->image_at(0).GetSize(), wxSize(24, 24));
  EXPECT_EQ(large->add(L"green.ico"), -1);

  // The copy must carry the names along with the pictures. Both have to agree on the index, or an
  // index found in one list would show the wrong picture from the other.
  std::unique_ptr<gui::image_list_t> copy(list->clone());
  for (const wchar_t* name : {L"red.png", L"black.png", L"green.ico"})
    EXPECT_EQ(copy->find(name), list->find(name));
  EXPECT_EQ(dynamic_cast<gui::wx::wx_image_list_t&>(*copy).GetImageCount(), 3);
}

TEST_F(ListsTest, DerivedPicturesAreStoredUnderTheirKeys) {
  auto list = image_list(16);
  // Without a base picture there is nothing to derive from, so no index is given.
  EXPECT_EQ(list->add_derived(L"none.png", L"grey-none", true), -1);
  // The base is not in the list yet, so the call adds it as 0 and stores the grey version as 1.
  // Pure red turns into 255 * 0.3 = 76 in all three channels.
  const int grey = list->add_derived(L"red.png", L"red-grey", true);
  EXPECT_EQ(grey, 1);  // the base came first
  EXPECT_EQ(colour_at(*list, grey), (std::vector<int>{76, 76, 76, 255}));
  const int light = list->add_derived(L"black.png", L"black-light", false);
  EXPECT_EQ(colour_at(*list, light), (std::vector<int>{127, 127, 127, 255}));
  // The key alone decides: the call names another base and another rule, yet gets the index stored
  // before.
  EXPECT_EQ(list->add_derived(L"black.png", L"red-grey", false), grey);  // the key is taken

  // The overlay's opacity decides; a missing overlay gives the base.
  const int mixed = list->add_overlay(L"red.png", L"blue.png", L"red+blue", false);
  // The blue has opacity 128 over an opaque red, so red is 255 * (255 - 128) / 255 = 127 and blue
  // is 255 * 128 / 255 = 128.
  EXPECT_EQ(colour_at(*list, mixed), (std::vector<int>{127, 0, 128, 255}));
  // Index 0 is red.png itself. If the base is missing too, as in the next call, the result is -1
  // and no name is recorded.
  EXPECT_EQ(list->add_overlay(L"red.png", L"none.png", L"red+none", false), 0);
  EXPECT_EQ(list->add_overlay(L"unknown.png", L"none.png", L"unknown+none", false), -1);
  EXPECT_EQ(list->find(L"unknown.png"), -1);
}

TEST_F(ListsTest, ListViewRowsSelectionAndCallback) {
  auto list = own(factory().create_list());
  list->set_rect({0, 0, 400, 300});
  auto* control = dynamic_cast<wxListView*>(list->native_window());
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetId(), 1000);
  list->add_column(L"Time", 120);
  list->add_column(L"Protocol", -1);
  EXPECT_EQ(control->GetColumnWidth(0), 120);
  // A width of -1 stands for the default of the wx list control.
  EXPECT_EQ(control->GetColumnWidth(1), wxLIST_DEFAULT_COL_WIDTH);

  EXPECT_EQ(list->row_count(), 0);
  // A row without cells is not added, so the next row becomes row 0 and the value 9 appears
  // nowhere. Of that next row, the third cell is dropped because there are two columns.
  list->add_row({}, 9);
  list->add_row({L"10:15:02", L"LON", L"not shown"}, 7);
  EXPECT_EQ(list->row_count(), 1);
  EXPECT_EQ(list->row_data(0), 7u);
  // A row that does not exist reads as 0, so a caller cannot tell it from a row that was stored
  // with 0.
  EXPECT_EQ(list->row_data(5), 0u);
  EXPECT_EQ(control->GetItemText(0, 1), "LON");
  list->set_cell_text(L"Bus", 0, 1);
  EXPECT_EQ(control->GetItemText(0, 1), "Bus");
  // Rows 1 to 5 carry their own index as data, which makes six rows with row 0 and its 7.
  for (unsigned i = 1; i < 6; ++i) list->add_row({L"row"}, i);

  auto selected = [&] {
    std::vector<long> rows;
    for (long row = control->GetFirstSelected(); row != -1; row = control->GetNextSelected(row))
      rows.push_back(row);
    return rows;
  };
  control->Select(1);  // the user's choice
  // select_row drops the first selected row and no more. Here that is row 1. Later rows 2 and 3
  // are selected when row 5 is asked for, so 2 goes and 3 stays beside 5.
  list->select_row(2);
  EXPECT_EQ(selected(), (std::vector<long>{2}));
  control->Select(3);
  list->select_row(5);
  EXPECT_EQ(selected(), (std::vector<long>{3, 5}));
  // With row 5 removed, row 3 is the single selected one, and selecting row 0 replaces it.
  list->remove_row(5);
  list->select_row(0);
  EXPECT_EQ(selected(), (std::vector<long>{0}));

  // The number is read as red, green, blue from the high byte down, so 0xFF0000 is red.
  list->set_row_colour(0, 0xFF0000);
  EXPECT_EQ(control->GetItemBackgroundColour(0), *wxRED);

  std::vector<unsigned> values;
  list->set_callback([&](unsigned value) { values.push_back(value); });
  for (wxEventType type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_RIGHT_CLICK}) {
    // The events are built by hand and sent straight to the control, so no mouse is needed. Both
    // name row 3; the right click reports the same value with the top bit set, so a callback must
    // mask that bit before using the number.
    wxListEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.m_itemIndex = 3;
    control->ProcessWindowEvent(event);
  }
  EXPECT_EQ(values, (std::vector<unsigned>{3, 0x80000003u}));

  // Pictures by index or name, once an image list is set.
  list->set_item_image_by_name(0, L"red.png");
  gui::image_list_t* pictures = factory().create_image_list(folder_.wide(), 16);
  pictures->add(L"red.png");
  pictures->add(L"black.png");
  list->set_image_list(pictures);
  auto image_of = [&](long row) {
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    control->GetItem(item);
    return item.GetImage();
  };
  // Picture 1 is set first so that the next two calls have something to spoil: neither -1 nor an
  // unknown name may change it.
  list->set_item_image(0, 1);
  list->set_item_image(0, -1);
  list->set_item_image_by_name(0, L"not-in-the-list.png");
  EXPECT_EQ(image_of(0), 1);
  list->set_item_image_by_name(0, L"red.png");
  EXPECT_EQ(image_of(0), 0);

  // A list of another kind is a programming error: the list view takes
  // none.
  class other_list_t : public gui::image_list_t {
  } other;
  // Announces one assertion so that it does not fail the test. The counter is back at 0
  // afterwards, which shows that the assertion was really raised.
  guitest::wx_environment_t::expected_assertions = 1;
  list->set_image_list(&other);
  EXPECT_EQ(guitest::wx_environment_t::expected_assertions, 0);
  EXPECT_EQ(guitest::wx_environment_t::last_assertion, "list == 0 || wx_list != 0");
  // The earlier list is taken off as well; the refused one does not leave it in place.
  EXPECT_EQ(control->GetImageList(wxIMAGE_LIST_SMALL), nullptr);
  EXPECT_EQ(image_of(0), -1);  // no list, no pictures

  // The control stays with the window and reports nothing once the widget
  // is gone.
  list.reset();
  // The control pointer is still good because the window owns the control, not the widget. The
  // count of values stays at 2, so the callback is cut off, and five of the six rows remain after
  // the one removal.
  wxListEvent late(wxEVT_LIST_ITEM_SELECTED, control->GetId());
  control->ProcessWindowEvent(late);
  EXPECT_EQ(values.size(), 2u);
  EXPECT_EQ(control->GetItemCount(), 5);
}

// Tree item data that counts the live objects.
struct counted_t : gui::tree_item_data_t {
  counted_t() { ++alive; }
  ~counted_t() override { --alive; }
  // Static, so it outlives a test; the test sets it to 0 before the first object is made.
  static inline int alive = 0;
};

TEST_F(ListsTest, TreeItemsKeepTheirOrderAndData) {
  auto tree = own(factory().create_tree());
  EXPECT_EQ(tree->native_window()->GetId(), 1327);
  EXPECT_EQ(tree->first_child(nullptr), nullptr);
  counted_t::alive = 0;

  // A null parent means the top level, and the item takes over the data object. Null data is
  // allowed too, as the second item shows.
  gui::tree_item_t* first = tree->add_item(nullptr, new counted_t);
  EXPECT_EQ(tree->first_child(nullptr), first);
  gui::tree_item_t* second = tree->add_item(nullptr, nullptr);
  EXPECT_EQ(tree->next_sibling(first), second);
  EXPECT_EQ(tree->next_sibling(second), nullptr);

  std::vector<gui::tree_item_t*> children;
  for (int i = 0; i < 3; ++i) children.push_back(tree->add_item(first, new counted_t));
  std::vector<gui::tree_item_t*> listed;
  // Walking from the first child through its siblings must give the order in which the items were
  // added.
  for (gui::tree_item_t* c = tree->first_child(first); c != nullptr; c = tree->next_sibling(c))
    listed.push_back(c);
  EXPECT_EQ(listed, children);
  tree->set_item_text(children[0], L"Protocol hierarcy");
  auto* control = dynamic_cast<wxTreeCtrl*>(tree->native_window());
  // The handles are wxTreeItemData objects behind the interface, so a cast leads from a handle to
  // the id that the wx control uses.
  EXPECT_EQ(control->GetItemText(dynamic_cast<wxTreeItemData*>(children[0])->GetId()), "Protocol hierarcy");

  // Data objects: the same one stays, another replaces (and deletes) it.
  EXPECT_EQ(counted_t::alive, 4);
  gui::tree_item_data_t* kept = children[1]->data();
  // Setting the object an item already holds must not delete it, or data() would return a dead
  // pointer. Setting a new one raises the count to 5 and deleting the old brings it back to 4.
  children[1]->set_data(kept);
  EXPECT_EQ(children[1]->data(), kept);
  children[1]->set_data(new counted_t);
  EXPECT_EQ(counted_t::alive, 4);
  // Removing an item takes its children and all their data with it, from 4 down to 0. The pointers
  // in children and first are dead from here on.
  tree->remove_item(first);
  EXPECT_EQ(counted_t::alive, 0);
  EXPECT_EQ(tree->first_child(nullptr), second);

  // A handle of another kind: a new top-level item, no children.
  struct foreign_t : gui::tree_item_t {
  } foreign;
  // The new item turns up as the sibling after second, which proves that it went to the top level.
  gui::tree_item_t* third = tree->add_item(&foreign, nullptr);
  EXPECT_EQ(tree->next_sibling(second), third);
  EXPECT_EQ(tree->first_child(&foreign), nullptr);
}

TEST_F(ListsTest, TreeCallbacksReceiveTheirItems) {
  auto tree = own(factory().create_tree());
  tree->set_rect({0, 0, 300, 200});
  auto* control = dynamic_cast<wxTreeCtrl*>(tree->native_window());
  gui::tree_item_t* root = tree->add_item(nullptr, nullptr);
  gui::tree_item_t* child = tree->add_item(root, nullptr);
  std::vector<std::pair<char, gui::tree_item_t*>> calls;
  tree->on_select([&](gui::tree_item_t* item) { calls.push_back({'s', item}); });
  tree->on_expanded([&](gui::tree_item_t* item) { calls.push_back({'e', item}); });
  tree->on_right_button([&](gui::tree_item_t* item) { calls.push_back({'r', item}); });

  // The order of these calls gives the expected list below. Collapsing at the end adds no entry,
  // although the selected child disappears from view.
  tree->select_item(root);
  tree->expand_item(root, true);
  EXPECT_TRUE(tree->is_item_visible(child));
  tree->select_item(child);
  tree->expand_item(root, false);
  wxMouseEvent press(wxEVT_RIGHT_DOWN);
  // The point (600, 400) lies outside the 300 x 200 tree, so no item is hit and the callback
  // receives null. Callbacks must be ready for that.
  press.m_x = 600;
  press.m_y = 400;
  control->ProcessWindowEvent(press);
  const std::vector<std::pair<char, gui::tree_item_t*>> expected = {
      {'s', root}, {'e', root}, {'s', child}, {'r', nullptr}};
  EXPECT_EQ(calls, expected);

  // Without a begin-drag callback no drag starts.
  wxTreeEvent drag(wxEVT_TREE_BEGIN_DRAG, control, dynamic_cast<wxTreeItemData*>(child)->GetId());
  control->ProcessWindowEvent(drag);

  gui::image_list_t* pictures = factory().create_image_list(folder_.wide(), 16);
  pictures->add(L"red.png");
  pictures->add(L"black.png");
  tree->set_image_list(pictures);
  tree->set_item_image_by_name(child, L"black.png");
  EXPECT_EQ(control->GetItemImage(dynamic_cast<wxTreeItemData*>(child)->GetId()), 1);
  // An index of -1 does not clear the picture: black.png, index 1, stays.
  tree->set_item_image(child, -1);
  EXPECT_EQ(control->GetItemImage(dynamic_cast<wxTreeItemData*>(child)->GetId()), 1);
}

TEST_F(ListsTest, NotebookPagesRunTheirFunctionWhenSelected) {
  int closed = -1;
  auto book = own(factory().create_notebook([&](int page) { closed = page; }));
  book->set_rect({0, 0, 400, 300});
  auto* control = dynamic_cast<wxNotebook*>(book->native_window());
  ASSERT_NE(control, nullptr);
  gui::widget_factory_t* pages = book->get_factory();
  EXPECT_EQ(book->get_factory(), pages);

  std::vector<std::unique_ptr<gui::list_t>> sessions;
  std::vector<int> chosen;
  // Each function captures i by value, so it keeps its own number after the loop. The lists are
  // made by the factory of the notebook, and add_page then takes the factory of the list as the
  // page.
  for (int i = 0; i < 3; ++i) {
    sessions.push_back(own(pages->create_list()));
    EXPECT_EQ(book->add_page(sessions.back()->get_factory(), L"Session " + std::to_wstring(i + 1),
                             L"quit.png", [&chosen, i] { chosen.push_back(i); }),
              i);
  }
  // A null page is refused with 0, which is also the index of a first page; the unchanged count of
  // 3 is what tells them apart.
  EXPECT_EQ(book->add_page(nullptr, L"none", L"", [] {}), 0);
  EXPECT_EQ(control->GetPageCount(), 3u);
  // Drops whatever was run while pages were added, so that the checks see the selections made
  // here. SetSelection sends the page events, which ChangeSelection would not.
  chosen.clear();
  control->SetSelection(1);
  EXPECT_EQ(chosen, (std::vector<int>{1}));

  // Removing page 0 moves the others and their functions down.
  book->remove_page(0);
  EXPECT_EQ(control->GetPageCount(), 2u);
  chosen.clear();
  // After the removal, position 1 holds the page made with i = 2 and position 0 the one with i =
  // 1, hence the expected 2, 1. Functions left at their old positions would give 1, 0.
  control->SetSelection(1);
  control->SetSelection(0);
  EXPECT_EQ(chosen, (std::vector<int>{2, 1}));
  book->set_page_title(0, L"Session 9");
  EXPECT_EQ(control->GetPageText(0), "Session 9");

  // Here -1 means all pages, and the page added next starts again at index 0.
  book->remove_page(-1);
  EXPECT_EQ(control->GetPageCount(), 0u);
  sessions.push_back(own(pages->create_list()));
  EXPECT_EQ(book->add_page(sessions.back()->get_factory(), L"Session 4", L"", [] {}), 0);
  EXPECT_EQ(closed, -1);  // kept for the caller, never run here
}

TEST_F(ListsTest, CursorsComeFromTheProgramsPictureFolder) {
  // Cursors are looked up beside the program and not in the scratch folder, so the file name
  // carries the process id and the test has to tidy up by itself.
  const std::filesystem::path folder = std::filesystem::path(stdext::program_path(L"Graphics/menu"));
  const std::string name = "guilib-cursor-" + std::to_string(getpid()) + ".png";
  // The folder sub has to exist because the name below goes into it and back out again.
  std::filesystem::create_directories(folder / "sub");
  guitest::write_picture(folder / name, 16, 0, 0, 0, 255, wxBITMAP_TYPE_PNG);

  std::unique_ptr<gui::cursor_t> cursor(
      gui::wx::create_cursor(L"sub/../" + std::filesystem::path(name).wstring(), {3, 4}));
  EXPECT_NE(cursor, nullptr);
  EXPECT_EQ(gui::wx::create_cursor(L"no-such-cursor.png", {0, 0}), nullptr);

  auto surface = own(factory().create_scroll());
  surface->set_cursor(cursor.get());
  EXPECT_EQ(surface->get_cursor(), cursor.get());
  surface->set_cursor(nullptr);  // not a cursor of this back end: ignored
  EXPECT_EQ(surface->get_cursor(), cursor.get());

  std::error_code ignored;
  // Goes from the inside out, since remove() takes a folder only when it is empty. A folder
  // holding other files stays, and the error is dropped.
  std::filesystem::remove(folder / name, ignored);
  std::filesystem::remove(folder / "sub", ignored);
  std::filesystem::remove(folder, ignored);
  std::filesystem::remove(folder.parent_path(), ignored);
}

TEST_F(ListsTest, TextIsBlendedIntoTheImageInItsColour) {
  gui::image_comp_t image({60, 20}, L"");
  gui::text_style_t style;
  style.size = 16;
  style.red = 255;
  image.draw_text(L"W", {-10, 0, 60, 20}, style);  // partly outside: clipped
  image.draw_text(L"W", {0, 0, 1, 20}, style);     // too narrow: nothing
  int inked = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      const gui::pixel_t& p = *image.pixel({x, y});
      // Pixels at the edge of a letter may be partly transparent but must still be pure red, so
      // the colour is checked wherever alpha is not zero.
      if (p.alpha == 0) continue;
      ++inked;
      EXPECT_EQ(p.green, 0);
      EXPECT_EQ(p.blue, 0);
      EXPECT_GT(p.red, 0);
    }
  // Without this the test would also pass if nothing had been drawn, because the loop would skip
  // every pixel.
  EXPECT_GT(inked, 0);

  gui::image_comp_t small({10, 10}, L"");
  // Size 2 is too small to draw: the rectangle has room, yet no pixel may change.
  style.size = 2;
  small.draw_text(L"W", {0, 0, 10, 10}, style);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(small.pixel({x, y})->alpha, 0);
}

}  // namespace
