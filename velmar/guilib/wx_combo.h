// The combo box of the toolkit back end: a drop-down list of texts, each
// with a pointer-sized value of the caller's, and a change function run
// once each time the user picks an entry.
#pragma once

#include <wx/combobox.h>

#include "guilib/wx_facets.h"

namespace gui::wx {

// Adapts the toolkit's combo box to the text list aspect. Entries live in the native control, each
// text with an untyped pointer, and lookups by index or value read them back from there. The
// change function is stored in the native control too, so it is lost with the control and cannot
// be set without one.
constexpr int combo_id = 4000;

class wxMyComboBox : public wxComboBox {
 public:
  wxMyComboBox(wxWindow* parent, wxWindowID id, bool read_only);
  void set_change_handler(callback_fn handler) { on_change_ = std::move(handler); }

 private:
  void on_selected(wxCommandEvent& event);

  callback_fn on_change_;
};

template <class Native>
class wx_aspect_textlist_t : public virtual aspect_textlist_t, public virtual wx_native_t<Native> {
 public:
  int get_selection() override {
    Native* box = this->native();
    if (box == nullptr) return -1;
    const int selected = box->GetSelection();
    if (selected != wxNOT_FOUND) return selected;
    // An editable box can hold typed text with no entry selected. With entries "one" and "two",
    // typing "two" gives 1; among equal texts the first wins.
    const wxString text = box->GetValue();
    for (unsigned i = 0; i < box->GetCount(); ++i)
      if (box->GetString(i) == text) return static_cast<int>(i);
    return -1;
  }
  // Looks at the real selection only: typed text that get_selection would match to an entry still
  // gives null here.
  void* selected_value() override {
    Native* box = this->native();
    if (box == nullptr) return nullptr;
    const int selected = box->GetSelection();
    return selected == wxNOT_FOUND ? nullptr : box->GetClientData(static_cast<unsigned>(selected));
  }
  void clear() override {
    if (Native* box = this->native()) box->Clear();
  }
  void select(int index) override {
    Native* box = this->native();
    // With three entries, -1 to 2 are accepted, and -1 clears the selection. Selecting from code
    // sends no selection event, so the change function does not run.
    if (box != nullptr && index >= -1 && index < static_cast<int>(box->GetCount())) box->SetSelection(index);
  }
  // The first entry with this pointer wins; without a match the selection stays as it was.
  void select_value(void* value) override {
    Native* box = this->native();
    if (box == nullptr) return;
    for (unsigned i = 0; i < box->GetCount(); ++i)
      if (box->GetClientData(i) == value) {
        box->SetSelection(static_cast<int>(i));
        return;
      }
  }
  void append(const std::wstring& text, void* value) override {
    if (Native* box = this->native()) box->Append(to_wx(text), value);
  }
  void set_change_handler(callback_fn handler) override {
    if (Native* box = this->native()) box->set_change_handler(std::move(handler));
  }
  void append_all(const std::vector<entry_t>& entries) override {
    Native* box = this->native();
    if (box == nullptr) return;
    // Holds back repainting until Thaw, so a long list is not redrawn for each entry.
    box->Freeze();
    for (const entry_t& entry : entries) box->Append(to_wx(entry.first), entry.second);
    box->Thaw();
  }
};

class wx_combo_t : public combo_t,
                   public wx_aspect_text_t<wxMyComboBox>,
                   public wx_aspect_focus_t<wxMyComboBox>,
                   public wx_aspect_textlist_t<wxMyComboBox>,
                   public wx_aspect_visible_t<wxMyComboBox>,
                   public wx_aspect_position_t<wxMyComboBox> {
 public:
  wx_combo_t(wxWindow* parent, bool read_only);
  ~wx_combo_t() override { destroy_native(); }
  virtual void detach_native() { forget_native(); }
};

}  // namespace gui::wx
