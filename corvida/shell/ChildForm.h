// The base of the main window's child windows (the plant list and the plant
// editor): a panel placed in the main window's client area, with no frame of
// its own, so that no window manager can close, hide or reorder it. Closing it
// offers the close event to its handlers (which may veto an optional close)
// and, when nobody vetoes, releases it once, after the events being handled,
// as a top-level window is released. GUI thread only.
#pragma once

#include <wx/frame.h>
#include <wx/panel.h>

#include <string>

#include "corvida/shell/LocalizableForm.h"

class TChildForm : public TLocalizableForm<wxPanel> {
 public:
  // A child of `parent` (the main window's client area) captioned `caption`.
  // Without a parent (a form tried on its own) the form is put into a plain
  // frame of `size` made for it, which goes with it.
  TChildForm(wxWindow* parent, const std::string& caption, const wxSize& size);
  ~TChildForm() override;

  // The caption the main window may show for the form (never translated by
  // the window manager: the form has no title bar).
  const std::string& Caption() const { return caption_; }

  // Shows the form (and the frame made for it, if any).
  bool Show(bool show = true) override;
  // Releases the form after the events being handled; a second call does
  // nothing. The frame made for it goes with it.
  bool Destroy() override;
  // True once Destroy has run: the form is going.
  bool Going() const { return going_; }
  // The frame made for a form without parent; null inside the main window.
  wxFrame* OwnFrame() const { return ownFrame_; }

 private:
  void OnCloseForm(wxCloseEvent& event);

  std::string caption_;
  wxFrame* ownFrame_ = nullptr;
  bool going_ = false;

  wxDECLARE_EVENT_TABLE();
};
