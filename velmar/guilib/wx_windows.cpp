// Frames, dialogs, their command table and the stack panel.
#include "guilib/wx_windows.h"

#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/log.h>

#include <memory>

namespace gui::wx {

// Routes menu commands, close requests and device checks of frames and dialogs to registered
// functions, and runs dialogs modally over their parent. A command event carries first_command
// plus an index into the table, which dispatch_command turns back into that index. A close either
// destroys the window or, during a modal run, ends the loop and leaves a mark for
// take_destroy_after_modal to collect after the run. The timer class here calls on_device_change
// periodically while a handler is set.
class my_event_handling_t::device_watch_t : public wxTimer {
 public:
  explicit device_watch_t(my_event_handling_t& table) : table_(table) {}
  void Notify() override { table_.on_device_change(); }

 private:
  my_event_handling_t& table_;
};

my_event_handling_t::my_event_handling_t(wxWindow* owner) : owner_(owner) {}

// Defined here because the unique_ptr needs the complete device_watch_t to delete it.
my_event_handling_t::~my_event_handling_t() = default;

int my_event_handling_t::register_command(callback_fn command) {
  commands_.push_back(std::move(command));
  // The third command registered gets 5000 + 3 - 1 = 5002.
  return first_command + static_cast<int>(commands_.size()) - 1;
}

void my_event_handling_t::dispatch_command(wxCommandEvent& event) {
  const int index = event.GetId() - first_command;
  // With two commands, 5001 gives index 1 and runs, while 5002 gives index 2 and is dropped.
  if (index < 0 || static_cast<std::size_t>(index) >= commands_.size()) return;
  // A copy: the command may register further commands while it runs.
  const callback_fn command = commands_[static_cast<std::size_t>(index)];
  if (command) command();
}

void my_event_handling_t::post_command(wxWindow* wnd, int command) {
  wxWindow* wnd_ = owner_;
  wxASSERT(wnd == wnd_);
  wxCommandEvent* event = new wxCommandEvent(wxEVT_MENU, command);
  event->SetEventObject(wnd);
  // The queue takes ownership of the event, and the command runs later from the event loop, not
  // inside this call.
  wnd->GetEventHandler()->QueueEvent(event);
}

void my_event_handling_t::on_close(wxWindow* wnd, wxCloseEvent& event) {
  wxWindow* wnd_ = owner_;
  wxASSERT(wnd_ == wnd);
  const std::function<bool()> handler = close_handler_;
  // The handler is asked even when the close cannot be refused; its answer then has no effect.
  if (handler && handler() && event.CanVeto()) {
    event.Veto();
    return;
  }
  // A dialog may not go while its modal run is still on the stack: the run
  // ends here and the dialog goes when it has returned.
  if (auto* dialog = dynamic_cast<wxMyDialog*>(wnd); dialog != nullptr && dialog->in_modal_run()) {
    destroy_after_modal_ = true;
    dialog->end_modal_run(wxID_CANCEL);
    return;
  }
  wnd->Destroy();
}

bool my_event_handling_t::take_destroy_after_modal() {
  const bool destroy = destroy_after_modal_;
  destroy_after_modal_ = false;
  return destroy;
}

void my_event_handling_t::on_device_change() {
  const callback_fn handler = device_change_handler_;
  if (handler) handler();
}

void my_event_handling_t::set_device_change_handler(callback_fn handler) {
  device_change_handler_ = std::move(handler);
  // Replacing one handler with another leaves the running timer as it is; only an empty handler
  // stops it.
  if (!device_change_handler_) {
    device_watch_.reset();
  } else if (!device_watch_) {
    device_watch_ = std::make_unique<device_watch_t>(*this);
    device_watch_->Start(device_check_interval_ms, wxTIMER_CONTINUOUS);
  }
}

wxMyFrame::wxMyFrame(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxString& title)
    : wxFrame(parent, id, title, position, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"), events_(this) {
  Bind(wxEVT_MENU, &wxMyFrame::on_command, this, first_command, last_routed_command);
  Bind(wxEVT_CLOSE_WINDOW, &wxMyFrame::on_close, this);
}

wxMyDialog::wxMyDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
               "dialog"),
      events_(this) {
  Bind(wxEVT_MENU, &wxMyDialog::on_command, this, first_command, last_routed_command);
  Bind(wxEVT_CLOSE_WINDOW, &wxMyDialog::on_close, this);
}

int wxMyDialog::run_modal_over_parent() {
  wxWindow* parent = GetParent() != nullptr ? wxGetTopLevelParent(GetParent()) : nullptr;
  // A parent that is already disabled is not held, so this run does not enable a window that
  // something else disabled. The weak reference turns null if the parent is destroyed during the
  // run, and the later steps then skip it.
  const wxWeakRef<wxWindow> held = parent != nullptr && parent->IsEnabled() ? parent : nullptr;
  if (held) held->Disable();
  Show(true);
  Raise();
  std::unique_ptr<wxEventLoopBase> loop(wxApp::GetTraitsIfExists()->CreateEventLoop());
  // Set before Run, so that handlers called by the loop see a modal run and can end it, and
  // cleared before the loop is destroyed.
  loop_ = loop.get();
  const int code = loop->Run();
  loop_ = nullptr;
  // The parent is enabled before the dialog hides, so that it can take the activation back.
  if (held) held->Enable();
  Show(false);
  if (held) held->Raise();
  return code;
}

void wxMyDialog::end_modal_run(int code) {
  // This only asks the loop to stop; Run returns the code once the current handler has finished.
  if (loop_ != nullptr) loop_->ScheduleExit(code);
}

my_event_handling_t* find_command_table(wxWindow* window) {
  for (wxWindow* w = window; w != nullptr; w = w->GetParent()) {
    if (auto* frame = dynamic_cast<wxMyFrame*>(w)) return &frame->events();
    if (auto* dialog = dynamic_cast<wxMyDialog*>(w)) return &dialog->events();
  }
  return nullptr;
}

wxStackPanel::wxStackPanel(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
  Bind(wxEVT_SIZE, &wxStackPanel::on_size, this);
}

void wxStackPanel::on_size(wxSizeEvent& event) {
  const wxSize size = event.GetSize();
  // Positions stay as they are. A child added later gets the panel's size only at the next resize.
  for (wxWindow* child : GetChildren()) child->SetSize(size);
}

}  // namespace gui::wx
