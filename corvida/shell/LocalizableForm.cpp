// Walks a form's windows and menus and puts their texts into the current
// language, keeping the English originals for the next switch.
#include "corvida/shell/LocalizableForm.h"

#include <wx/bookctrl.h>
#include <wx/control.h>
#include <wx/ctrlsub.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>

#include "platform/wx/WxText.h"

namespace {

// Slots of one object's texts; items, pages and columns add their index.
enum : int {
  // Slots only have to differ within one object, because the key in texts_ is the pair of object
  // and slot. The bases lie a million apart, so the third list item gets 1000002 and the second
  // page 2000001, and the groups stay separate as long as an index is below 1000000.
  kLabel = 0,
  kToolTip = 1,
  kHelp = 2,
  kItems = 1000000,
  kPages = 2000000,
  kColumns = 3000000,
  kMenus = 4000000,
};

// True when `property` of `object` must not be translated (or the whole
// object, with an empty property), judged on every class of its ancestry.
bool Excluded(const wxObject* object, const char* property) {
  // The walk follows the first base class only and ends at the root, whose GetBaseClass1 is null.
  // Excluding a class therefore excludes everything derived from it.
  for (const wxClassInfo* info = object->GetClassInfo(); info != nullptr; info = info->GetBaseClass1()) {
    const std::string name = FromWx(info->GetClassName());
    // A class name excluded on its own blocks each property too. With a null property only that
    // whole-class question is asked.
    if (IsTranslationExcluded(name) || (property != nullptr && IsTranslationExcluded(name, property)))
      return true;
  }
  return false;
}

}  // namespace

// A text still equal to `shown` was last written by this translator, so its English stays and is
// translated afresh. Suppose "Close" was shown as "Chiudi": finding "Chiudi" keeps "Close" as the
// source, while finding "Stop" means the program changed the text, and "Stop" becomes the new
// original. Without this test, translated text would be fed to Translate as if it were English.
std::string TFormTranslator::Next(const void* object, int slot, const std::string& current) {
  auto [it, added] = texts_.try_emplace({object, slot});
  KeptText& kept = it->second;
  if (added || current != kept.shown) kept.english = current;
  // `shown` has to be updated at every call, since the next call compares against it.
  kept.shown = Translate(kept.english);
  return kept.shown;
}

void TFormTranslator::TranslateWindow(wxWindow* window) {
  if (window == nullptr) return;
  // An excluded window is skipped alone: TranslateOne returns early, but the loop below still
  // visits its children.
  TranslateOne(window);
  // A wxMenu is not a window, so the walk over the children would not reach the menu items.
  if (dynamic_cast<wxFrame*>(window) != nullptr) TranslateMenuBar(window);
  for (wxWindow* child : window->GetChildren()) {
    // A child top-level window is a form of its own and translates itself.
    if (child->IsTopLevel()) continue;
    TranslateWindow(child);
  }
}

void TFormTranslator::TranslateOne(wxWindow* window) {
  if (Excluded(window, nullptr)) return;
  // Texts the user types or the program reports are not labels.
  if (dynamic_cast<wxTextCtrl*>(window) != nullptr || dynamic_cast<wxStatusBar*>(window) != nullptr) return;

  // A window takes either the title branch or the label branch, so both can use slot kLabel
  // without clashing.
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) {
    if (!Excluded(window, "Title")) {
      const std::string text = Next(window, kLabel, FromWx(top->GetTitle()));
      if (FromWx(top->GetTitle()) != text) top->SetTitle(ToWx(text));
    }
  } else if (dynamic_cast<wxControl*>(window) != nullptr && !Excluded(window, "Label")) {
    const std::string current = FromWx(window->GetLabel());
    const std::string text = Next(window, kLabel, current);
    if (current != text) window->SetLabel(ToWx(text));
  }

  if (!Excluded(window, "ToolTip")) {
    const std::string current = FromWx(window->GetToolTipText());
    // A window that never had a tool tip gets no slot. Once a slot exists, an emptied tool tip
    // still goes through Next, which then replaces the old original instead of holding on to it.
    if (!current.empty() || texts_.count({window, kToolTip}) != 0) {
      const std::string text = Next(window, kToolTip, current);
      if (current != text) window->SetToolTip(ToWx(text));
    }
  }

  // wxRadioBox does not derive from wxItemContainer, so the cast in the other branch would miss it
  // and its strings need a loop of their own.
  if (auto* radio = dynamic_cast<wxRadioBox*>(window)) {
    if (!Excluded(window, "Items")) {
      for (unsigned i = 0; i < radio->GetCount(); ++i) {
        const std::string current = FromWx(radio->GetString(i));
        const std::string text = Next(window, kItems + static_cast<int>(i), current);
        if (current != text) radio->SetString(i, ToWx(text));
      }
    }
  } else if (auto* items = dynamic_cast<wxItemContainer*>(window)) {
    if (!Excluded(window, "Items")) {
      for (unsigned i = 0; i < items->GetCount(); ++i) {
        const std::string current = FromWx(items->GetString(i));
        // An item is remembered by its position in the list, not by its text.
        const std::string text = Next(window, kItems + static_cast<int>(i), current);
        if (current != text) items->SetString(i, ToWx(text));
      }
    }
  }

  if (auto* book = dynamic_cast<wxBookCtrlBase*>(window)) {
    if (!Excluded(window, "Pages")) {
      for (size_t i = 0; i < book->GetPageCount(); ++i) {
        const std::string current = FromWx(book->GetPageText(i));
        const std::string text = Next(window, kPages + static_cast<int>(i), current);
        if (current != text) book->SetPageText(i, ToWx(text));
      }
    }
  }

  // Column headers exist only in report view, so lists in other views are passed over.
  if (auto* list = dynamic_cast<wxListCtrl*>(window); list != nullptr && list->InReportView()) {
    if (!Excluded(window, "Columns")) {
      for (int i = 0; i < list->GetColumnCount(); ++i) {
        wxListItem column;
        // The mask names the field wanted from GetColumn; the text is read from the item right
        // after.
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(i, column);
        const std::string current = FromWx(column.GetText());
        const std::string text = Next(window, kColumns + i, current);
        if (current != text) {
          column.SetText(ToWx(text));
          list->SetColumn(i, column);
        }
      }
    }
  }

  if (auto* tools = dynamic_cast<wxToolBar*>(window)) {
    for (size_t i = 0; i < tools->GetToolsCount(); ++i) {
      const wxToolBarToolBase* tool = tools->GetToolByPos(static_cast<int>(i));
      // A control placed on the tool bar is a child window of it and gets its turn in
      // TranslateWindow.
      if (tool == nullptr || tool->IsSeparator() || tool->IsControl()) continue;
      const int id = tool->GetId();
      const std::string help = FromWx(tool->GetShortHelp());
      if (!help.empty()) {
        const std::string text = Next(tool, kToolTip, help);
        // The tool is held through a const pointer, so the new text is set through the bar by the
        // tool's id, while the tool's address serves as the key in texts_.
        if (help != text) tools->SetToolShortHelp(id, ToWx(text));
      }
      const std::string longHelp = FromWx(tool->GetLongHelp());
      if (!longHelp.empty()) {
        const std::string text = Next(tool, kHelp, longHelp);
        if (longHelp != text) tools->SetToolLongHelp(id, ToWx(text));
      }
    }
  }
}

void TFormTranslator::TranslateMenuBar(wxWindow* window) {
  // The unchecked cast relies on TranslateWindow, which calls this only after a dynamic_cast to
  // wxFrame has succeeded.
  auto* frame = static_cast<wxFrame*>(window);
  wxMenuBar* bar = frame->GetMenuBar();
  if (bar == nullptr || Excluded(bar, nullptr)) return;
  for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
    const std::string current = FromWx(bar->GetMenuLabel(i));
    // Menu titles are kept under the bar with the menu's position, for example 4000001 for the
    // second menu; the items are kept under their own addresses in TranslateMenu.
    const std::string text = Next(bar, kMenus + static_cast<int>(i), current);
    if (current != text) bar->SetMenuLabel(i, ToWx(text));
    TranslateMenu(bar->GetMenu(i));
  }
}

void TFormTranslator::TranslateMenu(wxMenu* menu) {
  // Unlike an excluded window, an excluded menu also hides its sub-menus, because the recursion
  // starts below this return.
  if (menu == nullptr || Excluded(menu, nullptr)) return;
  for (wxMenuItem* item : menu->GetMenuItems()) {
    if (item->IsSeparator()) continue;
    // GetItemLabel includes the mnemonic and the accelerator, as in "&Open\tCtrl+O", so these are
    // part of the text that is looked up and written back.
    const std::string current = FromWx(item->GetItemLabel());
    const std::string text = Next(item, kLabel, current);
    if (current != text) item->SetItemLabel(ToWx(text));
    const std::string help = FromWx(item->GetHelp());
    if (!help.empty() || texts_.count({item, kHelp}) != 0) {
      const std::string helpText = Next(item, kHelp, help);
      if (help != helpText) item->SetHelp(ToWx(helpText));
    }
    // The sub-menu's caption is this item's label and is already done; the call handles the items
    // inside it.
    if (item->IsSubMenu()) TranslateMenu(item->GetSubMenu());
  }
}
