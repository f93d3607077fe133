// Notebook.
#include "guilib/wx_notebook.h"

#include "guilib/wx_factory.h"

namespace gui::wx {

wxMyNotebook::wxMyNotebook(wxWindow* parent, wxWindowID id, std::function<void(int)> on_close)
    : wxNotebook(parent, id, wxDefaultPosition, wxDefaultSize, wxNB_TOP, "notebook"),
      on_close_(std::move(on_close)) {
  Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &wxMyNotebook::on_page_changed, this);
}

void wxMyNotebook::on_page_changed(wxBookCtrlEvent& event) {
  // A notebook inside one of the pages reports its own changes.
  if (event.GetEventObject() != this) {
    // Skipping lets the inner notebook's event travel on to other handlers; its page number means
    // nothing in this notebook's list.
    event.Skip();
    return;
  }
  const int index = event.GetSelection();
  if (index < 0 || static_cast<std::size_t>(index) >= page_functions_.size()) return;
  // Works on a copy, because the function may add or remove pages and so change the vector that
  // holds it.
  const callback_fn function = page_functions_[static_cast<std::size_t>(index)];
  if (function) function();
}

wx_notebook_t::wx_notebook_t(wxWindow* parent, std::function<void(int)> on_close) {
  set_native(new wxMyNotebook(parent, wxID_ANY, std::move(on_close)));
}

int wx_notebook_t::remove_page(int index) {
  wxMyNotebook* book = native();
  if (book == nullptr) return 0;
  std::vector<callback_fn>& functions = book->page_functions();
  if (index == -1) {
    // The functions go first, so a page change reported while the pages are being deleted finds
    // nothing to run.
    functions.clear();
    return book->DeleteAllPages();
  }
  if (index < 0 || static_cast<std::size_t>(index) >= book->GetPageCount()) return 0;
  // Keeps function i matched to page i. Removing page 1 from functions f0, f1, f2 leaves f0, f2,
  // and f2 now sits at 1 like its page. Erasing before DeletePage means that a change reported
  // during the deletion is looked up in the shortened list.
  if (static_cast<std::size_t>(index) < functions.size()) functions.erase(functions.begin() + index);
  return book->DeletePage(static_cast<std::size_t>(index));
}

int wx_notebook_t::add_page(widget_factory_t* page, const std::wstring& title, const std::wstring&,
                            callback_fn on_selected) {
  wxMyNotebook* book = native();
  auto* factory = dynamic_cast<wx_widget_factory_base_t*>(page);
  // The page is the window that the factory creates its controls in, so a factory of another back
  // end or one without a window cannot be added.
  if (book == nullptr || factory == nullptr || factory->parent_window() == nullptr) return 0;
  // The function follows the page: a page change reported while the first
  // page is added finds no function for it.
  book->AddPage(factory->parent_window(), to_wx(title), false);
  book->page_functions().push_back(std::move(on_selected));
  // The new page is the last one: with 3 pages after adding, the result is 2.
  return static_cast<int>(book->GetPageCount()) - 1;
}

void wx_notebook_t::set_page_title(int index, const std::wstring& title) {
  wxMyNotebook* book = native();
  if (book != nullptr && index >= 0 && static_cast<std::size_t>(index) < book->GetPageCount())
    book->SetPageText(static_cast<std::size_t>(index), to_wx(title));
}

}  // namespace gui::wx
