// The top-level windows of the widget layer's toolkit back end: the frame
// and the dialog with their command table (menu commands, posted commands,
// the close handler and the device-change handler), and the stack panel,
// whose children all take its size.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <vector>

#include "guilib/object.h"

namespace gui::wx {

// First command identifier of a window; command n answers first_command + n.
constexpr int first_command = 5000;
// Last identifier the windows route to their command table.
constexpr int last_routed_command = 6000;
// How often a window with a device-change handler lets it look for serial
// devices that came or went (this system sends no device-change message).
constexpr int device_check_interval_ms = 2000;

// The command table of one frame or dialog. Entries are never removed, so a
// command identifier stays valid for the window's lifetime.
class my_event_handling_t {
 public:
  explicit my_event_handling_t(wxWindow* owner);
  ~my_event_handling_t();

  // Appends the function; returns its identifier (5000 + its index).
  int register_command(callback_fn command);
  // Runs the function of the event's identifier; identifiers outside the
  // table are ignored. The function may register further commands.
  void dispatch_command(wxCommandEvent& event);
  // Queues a menu command event for `window` (which must be the owner).
  // Safe from any thread.
  void post_command(wxWindow* window, int command);
  // The close event of `window` (the owner): a close handler returning true
  // keeps the window open when the close can be refused; otherwise the
  // window is destroyed (a dialog in its modal run once the run is over).
  void on_close(wxWindow* window, wxCloseEvent& event);
  // Calls the device-change handler when one is set.
  void on_device_change();
  // Whether the window was closed during its modal run and is to be
  // destroyed once the run has returned (asking clears the mark).
  bool take_destroy_after_modal();

  void set_close_handler(std::function<bool()> handler) { close_handler_ = std::move(handler); }
  // Also starts (or, for an empty handler, stops) the periodic device check.
  void set_device_change_handler(callback_fn handler);

  std::size_t command_count() const { return commands_.size(); }

 private:
  class device_watch_t;

  wxWindow* owner_;
  std::vector<callback_fn> commands_;
  std::function<bool()> close_handler_;
  callback_fn device_change_handler_;
  std::unique_ptr<device_watch_t> device_watch_;
  bool destroy_after_modal_ = false;
};

class wxMyFrame : public wxFrame {
 public:
  wxMyFrame(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxString& title);
  my_event_handling_t& events() { return events_; }

 private:
  void on_command(wxCommandEvent& event) { events_.dispatch_command(event); }
  void on_close(wxCloseEvent& event) { events_.on_close(this, event); }

  my_event_handling_t events_;
};

// A dialog whose modal run holds only its parent: while it runs, the
// parent's window takes no input, and every other window of the program
// (the trace window beside the main dialog) stays usable. The toolkit's own
// modal run would hold them all.
class wxMyDialog : public wxDialog {
 public:
  wxMyDialog(wxWindow* parent, wxWindowID id, const wxString& title);
  my_event_handling_t& events() { return events_; }

  // Shows the dialog and runs events until end_modal_run; returns its code.
  int run_modal_over_parent();
  // Ends the run with the code; nothing when no run is going on.
  void end_modal_run(int code);
  bool in_modal_run() const { return loop_ != nullptr; }
  // The toolkit's own ways to end a modal dialog (Escape, a Cancel button)
  // end this run.
  bool IsModal() const override { return in_modal_run(); }
  void EndModal(int code) override { end_modal_run(code); }

 private:
  void on_command(wxCommandEvent& event) { events_.dispatch_command(event); }
  void on_close(wxCloseEvent& event) { events_.on_close(this, event); }

  my_event_handling_t events_;
  wxEventLoopBase* loop_ = nullptr;
};

// The command table of the nearest frame or dialog at or above `window`;
// null when there is none.
my_event_handling_t* find_command_table(wxWindow* window);

// A panel whose children all take the panel's size when it is resized.
class wxStackPanel : public wxPanel {
 public:
  wxStackPanel(wxWindow* parent, wxWindowID id);

 private:
  void on_size(wxSizeEvent& event);
};

}  // namespace gui::wx
