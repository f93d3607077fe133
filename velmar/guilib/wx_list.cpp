// List view.
#include "guilib/wx_list.h"

#include "guilib/wx_image_list.h"

namespace gui::wx {

// Shows rows in a report-mode control and passes its selections and right clicks to the widget's
// item callback. wx_list_t creates the control with itself as handler, and the event methods fire
// the row number through that pointer. The control can outlive the widget, so the destructor and
// detach_native() clear the handler first. Row methods check has_row() or native(), so a missing
// control or row is tolerated. Pictures by name need an earlier set_image_list(). The events are
// bound for list_id, so a control created with another id would report nothing.
wxMyListView::wxMyListView(wxWindow* parent, wxWindowID id, aspect_callback_item_t<unsigned>* handler)
    : wxListView(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT, wxDefaultValidator, "listCtrl"),
      handler_(handler) {
  Bind(wxEVT_LIST_ITEM_SELECTED, &wxMyListView::on_selected, this, list_id);
  Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &wxMyListView::on_right_click, this, list_id);
}

void wxMyListView::on_selected(wxListEvent& event) {
  if (handler_ != nullptr) handler_->fire(static_cast<unsigned>(event.GetIndex()));
}

void wxMyListView::on_right_click(wxListEvent& event) {
  // The top bit marks a right click: row 3 arrives as 0x80000003, and the receiver masks that bit
  // off to get the row.
  if (handler_ != nullptr) handler_->fire(static_cast<unsigned>(event.GetIndex()) | list_right_click);
}

wx_list_t::wx_list_t(wxWindow* parent) { set_native(new wxMyListView(parent, list_id, this)); }

wx_list_t::~wx_list_t() {
  // The control outlives the widget: it must not call into it any more.
  if (wxMyListView* control = native()) control->set_handler(nullptr);
  drop_factory();
}

void wx_list_t::detach_native() {
  // Must precede forget_native(), after which the control can no longer be reached through
  // native() to clear its handler.
  if (wxMyListView* control = native()) control->set_handler(nullptr);
  forget_native();
}

bool wx_list_t::has_row(long row) {
  wxMyListView* control = native();
  // True also proves that the control exists, so callers use native() afterwards without another
  // check.
  return control != nullptr && row >= 0 && row < control->GetItemCount();
}

unsigned wx_list_t::row_data(int row) {
  // A missing row gives 0, the same as a row whose stored number is 0.
  return has_row(row) ? static_cast<unsigned>(native()->GetItemData(row)) : 0;
}

int wx_list_t::row_count() {
  wxMyListView* control = native();
  return control == nullptr ? 0 : control->GetItemCount();
}

bool wx_list_t::clear_rows() {
  wxMyListView* control = native();
  return control != nullptr && control->DeleteAllItems();
}

void wx_list_t::select_row(int row) {
  wxMyListView* control = native();
  if (control == nullptr) return;
  // State changes at -1 reach every row.
  if (remembered_row_ != row && (remembered_row_ == -1 || has_row(remembered_row_)))
    control->SetItemState(remembered_row_, 0, wxLIST_STATE_SELECTED);
  // Kept even when no such row exists. From the start, select_row(2) clears every row and selects
  // row 2, select_row(5) then clears only row 2, and select_row(-1) clears row 5 and selects
  // nothing.
  remembered_row_ = row;
  if (has_row(row)) control->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void wx_list_t::remove_row(int row) {
  // Forgotten before the deletion, or the next select_row() would clear whichever row moved into
  // this place. That call now clears every row instead.
  if (row == remembered_row_) remembered_row_ = -1;
  if (has_row(row)) native()->DeleteItem(row);
}

void wx_list_t::set_row_colour(int row, unsigned colour) {
  // The colour is 0xRRGGBB: 0xFF8000 gives red 255, green 128 and blue 0. Bits above these are
  // ignored.
  if (has_row(row))
    native()->SetItemBackgroundColour(row,
                                      wxColour((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
}

void wx_list_t::add_column(const std::wstring& title, int width) {
  wxMyListView* control = native();
  if (control == nullptr) return;
  control->InsertColumn(control->GetColumnCount(), to_wx(title), wxLIST_FORMAT_LEFT,
                        width >= 0 ? width : wxLIST_DEFAULT_COL_WIDTH);
}

void wx_list_t::add_row(const std::vector<std::wstring>& cells, unsigned data) {
  wxMyListView* control = native();
  if (control == nullptr || cells.empty()) return;
  // The first cell is the item itself and creates the row, so the number and the other cells can
  // only be set afterwards, at the index returned.
  const long row = control->InsertItem(control->GetItemCount(), to_wx(cells[0]));
  if (row < 0) return;
  control->SetItemData(row, data);
  // Cells past the last column have nowhere to go.
  const std::size_t columns = static_cast<std::size_t>(control->GetColumnCount());
  for (std::size_t i = 1; i < cells.size() && i < columns; ++i)
    control->SetItem(row, static_cast<int>(i), to_wx(cells[i]));
}

void wx_list_t::set_cell_text(const std::wstring& text, int row, int column) {
  if (has_row(row) && column >= 0 && column < native()->GetColumnCount())
    native()->SetItem(row, column, to_wx(text));
}

void wx_list_t::set_image_list(image_list_t* list) {
  wxMyListView* control = native();
  if (control == nullptr) return;
  auto* wx_list = dynamic_cast<wx_image_list_t*>(list);
  wxASSERT(list == 0 || wx_list != 0);
  // A borrowed pointer for looking up names; the control owns the list, so this is valid only
  // while the control keeps it.
  images_ = wx_list;
  // Without a list the rows show no pictures (and ask for none).
  if (wx_list == nullptr)
    for (long row = 0; row < control->GetItemCount(); ++row) control->SetItemImage(row, -1, -1);
  // The control owns the list from now on.
  control->AssignImageList(wx_list, wxIMAGE_LIST_SMALL);
}

void wx_list_t::set_item_image(unsigned row, int index) {
  // An index of -1 leaves the present picture in place rather than removing it.
  if (index == -1 || !has_row(static_cast<long>(row))) return;
  native()->SetItemImage(static_cast<long>(row), index, -1);
}

void wx_list_t::set_item_image_by_name(unsigned row, const std::wstring& name) {
  if (native() == nullptr || images_ == nullptr) return;
  // Finds only pictures already in the list and loads none; an unknown name gives -1, and the row
  // stays as it was.
  set_item_image(row, images_->find(name));
}

}  // namespace gui::wx
