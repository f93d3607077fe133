// Menus, the menu bar, the tool bar and the status bar of a frame in the
// toolkit back end. Items and tools carry command identifiers of the
// owning window's command table, so choosing one runs the registered
// function; their pictures come from "Graphics/menu/" beside the program.
#pragma once

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "guilib/wx_facets.h"

namespace gui::wx {

class wxMyFrame;
class my_event_handling_t;

// The picture "Graphics/menu/<name>" beside the program; an empty bitmap
// for an empty name or a file that is missing or unreadable.
wxBitmap menu_picture(const std::wstring& name);

// One menu; it is itself the toolkit menu. A menu on a menu bar or under a
// parent menu belongs to the bar or the parent (which delete it with
// themselves): only a free-standing popup menu is the caller's to delete.
class wx_menu_item_t : public menu_item_t, public wxMenu {
 public:
  // `owner` is the window the menu belongs to; the menu shows `title` as
  // its heading.
  wx_menu_item_t(wxWindow* owner, const std::wstring& title);

  void clear() override;
  void popup() override;
  // Needs a frame or dialog at or above the owner for its command table;
  // without one nothing is added and the result is 0.
  int add_item(const std::wstring& text, callback_fn command, const std::wstring& picture) override;
  menu_item_t* add_submenu(const std::wstring& text, const std::wstring& picture) override;

  // The text the menu appears under on a menu bar.
  const std::wstring& caption() const { return caption_; }

 private:
  wxWeakRef<wxWindow> owner_;
  std::wstring caption_;
};

class wx_menu_bar_t : public menu_bar_t {
 public:
  // Installs a new menu bar on the frame.
  explicit wx_menu_bar_t(wxMyFrame* frame);

  menu_item_t* add_menu(const std::wstring& title) override;
  // The bar takes the menu over (it must be a menu of this back end).
  void append(menu_item_t* menu) override;

 private:
  wxWeakRef<wxMyFrame> frame_;
  wxWeakRef<wxMenuBar> bar_;
};

class wx_tool_bar_t : public tool_bar_t {
 public:
  // Creates the frame's tool bar.
  explicit wx_tool_bar_t(wxMyFrame* frame);

  int tool_count() override;
  void add_tool(int command, const std::wstring& label, const std::wstring& picture,
                const std::wstring& help) override;
  void add_separator() override;
  // The control belongs to the bar; deleting the widget leaves it there.
  combo_t* add_combo_box() override;
  label_t* add_label(const std::wstring& text) override;
  void delete_tool_at(int position) override;
  void realize() override;

 private:
  wxWeakRef<wxToolBar> bar_;
};

class wx_status_bar_t : public status_bar_t {
 public:
  // Installs a new status bar on the frame.
  explicit wx_status_bar_t(wxMyFrame* frame);

  void set_fields(int count, const int* widths) override;
  // A field the bar does not have is ignored.
  void set_text(const std::wstring& text, int field) override;

 private:
  wxWeakRef<wxStatusBar> bar_;
};

}  // namespace gui::wx
