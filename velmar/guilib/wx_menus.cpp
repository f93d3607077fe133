// Menus, menu bar, tool bar and status bar.
#include "guilib/wx_menus.h"

#include <wx/log.h>

#include "guilib/wx_basic_widgets.h"
#include "guilib/wx_buttons.h"
#include "guilib/wx_combo.h"
#include "guilib/wx_windows.h"
#include "stdext/paths.h"

namespace gui::wx {

namespace {

// Controls on a tool bar belong to the bar, which destroys them with their
// tools: their widgets leave them alone.
class tool_bar_combo_t final : public wx_combo_t {
 public:
  using wx_combo_t::wx_combo_t;
  ~tool_bar_combo_t() override { detach_native(); }
};

class tool_bar_label_t final : public wx_label_t {
 public:
  using wx_label_t::wx_label_t;
  ~tool_bar_label_t() override { detach_native(); }
};

}  // namespace

// Gives the pictures of menu items and tools alike. A missing file is caught before the loader is
// called, and callers see it only as a bitmap whose IsOk() is false.
wxBitmap menu_picture(const std::wstring& name) {
  if (name.empty()) return wxBitmap();
  const std::wstring path = stdext::program_path(L"Graphics/menu/" + name);
  if (!stdext::file_exists(path)) return wxBitmap();
  return load_png_bitmap(path);
}

// The title is stored twice: wxMenu shows it as the heading when the menu pops up, while caption_
// keeps it for wx_menu_bar_t::append, which needs it as the text on the bar.
wx_menu_item_t::wx_menu_item_t(wxWindow* owner, const std::wstring& title)
    : wxMenu(to_wx(title)), owner_(owner), caption_(title) {}

// Always removes position 0, because the remaining items move up after each removal.
// wxMenu::Destroy also deletes the submenu of an item that has one, so pointers returned by
// add_submenu are dead afterwards.
void wx_menu_item_t::clear() {
  while (GetMenuItemCount() > 0) Destroy(FindItemByPosition(0));
}

void wx_menu_item_t::popup() {
  // PopupMenu returns only once the menu is closed. The weak reference turns null when the owner
  // window is destroyed, and the call then does nothing.
  if (wxWindow* owner = owner_.get()) owner->PopupMenu(this);
}

int wx_menu_item_t::add_item(const std::wstring& text, callback_fn command, const std::wstring& picture) {
  // Only an empty text together with an empty command makes a separator. A text without a command
  // still becomes an ordinary item with its own identifier.
  if (text.empty() && !command) {
    AppendSeparator();
    return 0;
  }
  my_event_handling_t* table = find_command_table(owner_.get());
  if (table == nullptr) return 0;
  // The table hands out the identifier that ties the item to its function. It is returned so that
  // the caller can give the same command to add_tool.
  const int id = table->register_command(std::move(command));
  // An empty text on a command identifier would be replaced by the
  // toolkit's stock text for that identifier.
  auto* item = new wxMenuItem(this, id, text.empty() ? wxString(" ") : to_wx(text), wxEmptyString);
  const wxBitmap bitmap = menu_picture(picture);
  // The bitmap has to be set before Append, since some platforms ignore a picture given to an item
  // that is already in the menu.
  if (bitmap.IsOk()) item->SetBitmap(bitmap);
  Append(item);
  return id;
}

menu_item_t* wx_menu_item_t::add_submenu(const std::wstring& text, const std::wstring& picture) {
  // The submenu gets no title, which would show as an extra heading inside it. The text goes on
  // the parent's item, and caption_ is filled in by hand so that caption() still returns it.
  auto* submenu = new wx_menu_item_t(owner_.get(), L"");
  submenu->caption_ = text;
  auto* item = new wxMenuItem(this, wxID_ANY, to_wx(text), wxEmptyString, wxITEM_NORMAL, submenu);
  const wxBitmap bitmap = menu_picture(picture);
  if (bitmap.IsOk()) item->SetBitmap(bitmap);
  // Appending hands the item and its submenu to this menu, so the returned pointer is for filling
  // the submenu, not for deleting it.
  Append(item);
  return submenu;
}

wx_menu_bar_t::wx_menu_bar_t(wxMyFrame* frame) : frame_(frame) {
  if (frame == nullptr) return;
  auto* bar = new wxMenuBar;
  frame->SetMenuBar(bar);
  // The frame owns the bar. The weak reference empties itself when the frame destroys it, after
  // which add_menu returns null and append does nothing.
  bar_ = bar;
}

menu_item_t* wx_menu_bar_t::add_menu(const std::wstring& title) {
  wxMenuBar* bar = bar_.get();
  if (bar == nullptr) return nullptr;
  // The heading of a bar menu is the bar's text, not the menu's own title.
  auto* menu = new wx_menu_item_t(frame_.get(), L"");
  bar->Append(menu, to_wx(title));
  return menu;
}

void wx_menu_bar_t::append(menu_item_t* menu) {
  // A menu of another back end fails the cast and is left alone, so it also stays with the caller.
  auto* own = dynamic_cast<wx_menu_item_t*>(menu);
  if (wxMenuBar* bar = bar_.get(); bar != nullptr && own != nullptr) bar->Append(own, to_wx(own->caption()));
}

wx_tool_bar_t::wx_tool_bar_t(wxMyFrame* frame) {
  if (frame != nullptr)
    bar_ =
        frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT | wxTB_HORZ_LAYOUT, wxID_ANY, "toolbar");
}

// Separators and embedded controls count as tools too, so this is the range of positions that
// delete_tool_at accepts.
int wx_tool_bar_t::tool_count() {
  wxToolBar* bar = bar_.get();
  return bar == nullptr ? 0 : static_cast<int>(bar->GetToolsCount());
}

void wx_tool_bar_t::add_tool(int command, const std::wstring& label, const std::wstring& picture,
                             const std::wstring& help) {
  if (wxToolBar* bar = bar_.get())
    bar->AddTool(command, to_wx(label), menu_picture(picture), wxNullBitmap, wxITEM_NORMAL, to_wx(help),
                 wxEmptyString);
}

void wx_tool_bar_t::add_separator() {
  if (wxToolBar* bar = bar_.get()) bar->AddSeparator();
}

combo_t* wx_tool_bar_t::add_combo_box() {
  wxToolBar* bar = bar_.get();
  if (bar == nullptr) return nullptr;
  auto* combo = new tool_bar_combo_t(bar, true);
  // AddControl requires a control whose parent is the tool bar, which is why the combo box is
  // created with the bar as parent.
  bar->AddControl(combo->native());
  return combo;
}

label_t* wx_tool_bar_t::add_label(const std::wstring& text) {
  wxToolBar* bar = bar_.get();
  if (bar == nullptr) return nullptr;
  auto* label = new tool_bar_label_t(bar, text);
  bar->AddControl(label->native());
  return label;
}

// Later tools move down by one after a deletion. With 5 tools, positions 0 to 4 are valid;
// deleting 1 turns the former 2 into 1, so delete several from the highest position down.
void wx_tool_bar_t::delete_tool_at(int position) {
  if (wxToolBar* bar = bar_.get();
      bar != nullptr && position >= 0 && position < static_cast<int>(bar->GetToolsCount()))
    bar->DeleteToolByPos(static_cast<std::size_t>(position));
}

// Call this after adding tools: the toolkit lays out and shows them only when the bar is realized.
void wx_tool_bar_t::realize() {
  if (wxToolBar* bar = bar_.get()) bar->Realize();
}

wx_status_bar_t::wx_status_bar_t(wxMyFrame* frame) {
  if (frame == nullptr) return;
  auto* bar = new wxStatusBar(frame, wxID_ANY, wxSTB_SIZEGRIP, "statusBar");
  frame->SetStatusBar(bar);
  bar_ = bar;
}

void wx_status_bar_t::set_fields(int count, const int* widths) {
  wxStatusBar* bar = bar_.get();
  // When given, widths must hold count entries. A null pointer leaves the toolkit's equal widths.
  if (bar == nullptr || count <= 0) return;
  bar->SetFieldsCount(count, widths);
  if (widths != nullptr) bar->SetStatusWidths(count, widths);
}

void wx_status_bar_t::set_text(const std::wstring& text, int field) {
  wxStatusBar* bar = bar_.get();
  if (bar != nullptr && field >= 0 && field < bar->GetFieldsCount()) bar->SetStatusText(to_wx(text), field);
}

}  // namespace gui::wx
