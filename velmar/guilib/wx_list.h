// The list view of the toolkit back end: a report-mode list of rows with a
// number stored per row, row colours, pictures from an image list and one
// item callback for selections and right clicks. The control stays with its
// parent window when the widget is deleted.
#pragma once

#include <wx/listctrl.h>

#include "guilib/wx_facets.h"

namespace gui::wx {

constexpr int list_id = 1000;

class wx_image_list_t;

// Delivers selections (the row) and right clicks (the row | 0x80000000) to
// the item callback aspect it keeps; nothing while that is null.
class wxMyListView : public wxListView {
 public:
  wxMyListView(wxWindow* parent, wxWindowID id, aspect_callback_item_t<unsigned>* handler);
  void set_handler(aspect_callback_item_t<unsigned>* handler) { handler_ = handler; }

 private:
  void on_selected(wxListEvent& event);
  void on_right_click(wxListEvent& event);

  aspect_callback_item_t<unsigned>* handler_;
};

class wx_list_t : public list_t,
                  public wx_aspect_visible_t<wxMyListView>,
                  public wx_aspect_position_t<wxMyListView>,
                  public wx_aspect_callback_item_t<wxMyListView>,
                  public wx_aspect_factory_t<wxMyListView> {
 public:
  explicit wx_list_t(wxWindow* parent);
  // Leaves the control to its parent window; it reports nothing from then
  // on.
  ~wx_list_t() override;
  virtual void detach_native();

  unsigned row_data(int row) override;
  int row_count() override;
  bool clear_rows() override;
  // Clears the selected state of the row the last select_row selected (of
  // every row when there was none) and selects this one.
  void select_row(int row) override;
  void remove_row(int row) override;
  void set_row_colour(int row, unsigned colour) override;
  void add_column(const std::wstring& title, int width) override;
  void add_row(const std::vector<std::wstring>& cells, unsigned data) override;
  void set_cell_text(const std::wstring& text, int row, int column) override;

  // The list must be a wx_image_list_t or null (anything else is a
  // programming error; the list view then has no image list). Without a
  // list the rows lose their pictures.
  void set_image_list(image_list_t* list) override;
  void set_item_image(unsigned row, int index) override;
  void set_item_image_by_name(unsigned row, const std::wstring& name) override;

 private:
  bool has_row(long row);

  int remembered_row_ = -1;
  wx_image_list_t* images_ = nullptr;
};

}  // namespace gui::wx
