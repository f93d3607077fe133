// The generic realisation of the common aspects over any toolkit window.
// Each template is an aspect over the widget's native control of type
// Native; a widget derives from the templates of its aspects and from
// wx_native_t<Native>, which holds the control. The control is tracked:
// when the toolkit destroys it (with its parent, say), the widget's
// operations find no control and do nothing.
#pragma once

#include <wx/scrolwin.h>
#include <wx/textentry.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <memory>
#include <string>

#include "guilib/facets.h"
#include "guilib/factory.h"

namespace gui::wx {

class wx_cursor_t;

// wxString from and to the layer's wide texts.
inline wxString to_wx(const std::wstring& text) { return wxString(text); }
inline std::wstring from_wx(const wxString& text) { return text.ToStdWstring(); }

// Holds the widget's native control; null once the control is gone or was
// detached.
template <class Native>
class wx_native_t {
 public:
  virtual ~wx_native_t() = default;
  Native* native() const { return control_.get(); }

 protected:
  void set_native(Native* control) { control_ = control; }
  // Forgets the control without touching it.
  void forget_native() { control_ = nullptr; }
  // Destroys the control when there still is one.
  void destroy_native() {
    if (Native* control = native()) {
      control_ = nullptr;
      control->Destroy();
    }
  }

 private:
  wxWeakRef<Native> control_;
};

template <class Native>
class wx_aspect_text_t : public virtual aspect_text_t, public virtual wx_native_t<Native> {
 public:
  std::wstring get_text() override {
    wxWindow* w = this->native();
    if (w == nullptr) return {};
    if (auto* entry = dynamic_cast<wxTextEntry*>(w)) return from_wx(entry->GetValue());
    return from_wx(w->GetLabel());
  }
  void set_text(const std::wstring& text) override {
    wxWindow* w = this->native();
    if (w == nullptr) return;
    if (auto* entry = dynamic_cast<wxTextEntry*>(w))
      entry->SetValue(to_wx(text));
    else
      w->SetLabel(to_wx(text));
  }
};

template <class Native>
class wx_aspect_visible_t : public virtual aspect_visible_t, public virtual wx_native_t<Native> {
 public:
  bool is_visible() override { return visible_; }
  void set_visible(bool visible) override {
    visible_ = visible;
    if (wxWindow* w = this->native()) w->Show(visible);
  }
  bool is_enabled() override {
    wxWindow* w = this->native();
    return w != nullptr && w->IsEnabled();
  }
  void set_enabled(bool enabled) override {
    if (wxWindow* w = this->native()) w->Enable(enabled);
  }

 private:
  bool visible_ = true;
};

// Moves and sizes the native window, and gives a scrolled window its
// scrolled area as its client size.
template <class Native>
class wx_aspect_position_t : public virtual aspect_position_t, public virtual wx_native_t<Native> {
 public:
  rect_t get_rect() override {
    wxWindow* w = this->native();
    if (w == nullptr) return {};
    const wxRect r = w->GetRect();
    return {r.x, r.y, r.width, r.height};
  }
  extent_t get_client_size() override {
    wxWindow* w = this->native();
    if (w == nullptr) return {};
    const wxSize s = w->GetClientSize();
    return {s.x, s.y};
  }
  void set_rect(const rect_t& r) override {
    if (wxWindow* w = this->native()) w->SetSize(r.x, r.y, r.width, r.height, wxSIZE_AUTO);
  }
  void set_client_size(const extent_t& size) override {
    wxWindow* w = this->native();
    if (w == nullptr) return;
    if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(w)) {
      if (wxWindow* parent = scrolled->GetParent()) scrolled->SetClientSize(parent->GetClientSize());
      scrolled->SetScrollbars(1, 1, size.width, size.height, 0, 0);
    } else {
      w->SetClientSize(size.width, size.height);
    }
  }
  extent_t get_best_size() override {
    wxWindow* w = this->native();
    if (w == nullptr) return {};
    // The toolkit keeps the size it worked out; the content may have
    // changed since.
    w->InvalidateBestSize();
    const wxSize s = w->GetBestSize();
    return {s.x, s.y};
  }
  extent_t get_text_extent(const std::wstring& text) override {
    wxWindow* w = this->native();
    if (w == nullptr) return {};
    const wxSize s = w->GetTextExtent(to_wx(text));
    return {s.x, s.y};
  }
  wxWindow* native_window() override { return this->native(); }
};

// set_rect keeps the control's own size and centres it in the rectangle.
template <class Native>
class wx_aspect_position_native_t : public wx_aspect_position_t<Native> {
 public:
  void set_rect(const rect_t& r) override {
    wxWindow* w = this->native();
    if (w == nullptr) return;
    const wxSize own = w->GetSize();
    w->Move(r.x + (r.width - own.x) / 2, r.y + (r.height - own.y) / 2);
  }
};

// A new cursor from "Graphics/menu/<name>" beside the program with the hot
// spot, or null when the picture cannot be read. Owned by the caller.
cursor_t* create_cursor(const std::wstring& name, point_t hot_spot);

// Whether the cursor is one of this back end's.
bool is_wx_cursor(const cursor_t* cursor);

// Shows the cursor's picture over the window; the cursor must be one of
// this back end's.
void apply_cursor(wxWindow* window, cursor_t* cursor);

template <class Native>
class wx_aspect_cursor_t : public virtual aspect_cursor_t, public virtual wx_native_t<Native> {
 public:
  cursor_t* get_cursor() override { return cursor_; }
  void set_cursor(cursor_t* cursor) override {
    wxWindow* w = this->native();
    if (w == nullptr || !is_wx_cursor(cursor)) return;
    cursor_ = cursor;
    apply_cursor(w, cursor);
  }
  cursor_t* load_cursor(const std::wstring& file, point_t hot_spot) override {
    return create_cursor(file, hot_spot);
  }

 private:
  cursor_t* cursor_ = nullptr;
};

template <class Native>
class wx_aspect_focus_t : public virtual aspect_focus_t, public virtual wx_native_t<Native> {
 public:
  void set_focus() override {
    if (wxWindow* w = this->native()) w->SetFocus();
  }
};

template <class Native>
class wx_aspect_callback_t : public virtual aspect_callback_t, public virtual wx_native_t<Native> {
 public:
  void set_callback(callback_fn callback) override { callback_ = std::move(callback); }
  int fire() override {
    if (callback_) callback_();
    return 0;
  }

 private:
  callback_fn callback_;
};

template <class Native>
class wx_aspect_selectable_t : public virtual aspect_selectable_t, public virtual wx_native_t<Native> {
 public:
  std::pair<long, long> get_selection() override {
    long from = 0;
    long to = 0;
    if (Native* w = this->native()) w->GetSelection(&from, &to);
    return {from, to};
  }
  void set_selection(std::pair<long, long> range) override {
    if (Native* w = this->native()) w->SetSelection(range.first, range.second);
  }
};

template <class Native>
class wx_aspect_checkbox_t : public virtual aspect_checkbox_t, public virtual wx_native_t<Native> {
 public:
  bool is_checked() override {
    Native* w = this->native();
    return w != nullptr && w->GetValue();
  }
  void set_checked(bool checked) override {
    if (Native* w = this->native()) w->SetValue(checked);
  }
};

template <class Native>
class wx_aspect_callback_item_t : public virtual aspect_callback_item_t<unsigned>,
                                  public virtual wx_native_t<Native> {
 public:
  void set_callback(item_fn callback) override { callback_ = std::move(callback); }
  void fire(unsigned item) override {
    if (callback_) callback_(item);
  }

 private:
  item_fn callback_;
};

// A factory over an existing window (not owned), made by get_factory.
widget_factory_t* make_reference_factory(wxWindow* window);

template <class Native>
class wx_aspect_factory_t : public virtual aspect_factory_t, public virtual wx_native_t<Native> {
 public:
  widget_factory_t* get_factory() override {
    if (!factory_ && this->native() != nullptr) factory_.reset(make_reference_factory(this->native()));
    return factory_.get();
  }

 protected:
  // Deletes the factory made by get_factory.
  void drop_factory() { factory_.reset(); }

 private:
  std::unique_ptr<widget_factory_t> factory_;
};

}  // namespace gui::wx
