// The notebook of the toolkit back end: tabs over pages, each page a
// control made through the notebook's own factory, each with a function run
// whenever its page becomes the selected one. The notebook window, with its
// functions, stays with its parent window when the widget is deleted.
#pragma once

#include <wx/notebook.h>

#include <functional>
#include <vector>

#include "guilib/wx_facets.h"

namespace gui::wx {

class wxMyNotebook : public wxNotebook {
 public:
  wxMyNotebook(wxWindow* parent, wxWindowID id, std::function<void(int)> on_close);

  // The function of page i is at position i.
  std::vector<callback_fn>& page_functions() { return page_functions_; }
  // Kept for the notebook's creator; nothing here calls it.
  const std::function<void(int)>& close_function() const { return on_close_; }

 private:
  void on_page_changed(wxBookCtrlEvent& event);

  std::vector<callback_fn> page_functions_;
  std::function<void(int)> on_close_;
};

class wx_notebook_t : public notebook_t,
                      public wx_aspect_visible_t<wxMyNotebook>,
                      public wx_aspect_position_t<wxMyNotebook>,
                      public wx_aspect_factory_t<wxMyNotebook> {
 public:
  wx_notebook_t(wxWindow* parent, std::function<void(int)> on_close);
  ~wx_notebook_t() override { drop_factory(); }

  int remove_page(int index) override;
  int add_page(widget_factory_t* page, const std::wstring& title, const std::wstring& picture,
               callback_fn on_selected) override;
  void set_page_title(int index, const std::wstring& title) override;
};

}  // namespace gui::wx
