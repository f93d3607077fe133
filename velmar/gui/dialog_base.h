// The dialogs of the tool: a dialog of the widget layer with its container,
// and the dialog with a worker thread, which runs the work that talks to the
// device on the worker and hands everything that touches a widget back to
// the GUI thread through its call queue. Also the process-wide record of
// the open windows and the routine that runs one job under a modal progress
// dialog.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "gui/formatter.h"
#include "guilib/factory.h"
#include "thrd/command.h"

namespace gui {

class dialog_progress_t;

// The windows of the process (GUI thread only); the trace window keeps its
// own instance (net/ui/window_diagnostic.h).
struct window_record_t {
  widget_factory_t* main_window = nullptr;  // parent of every other dialog
  dialog_progress_t* progress = nullptr;    // the progress dialog shown, or null
};
window_record_t& window_record();

class dialog_base_t {
 public:
  // Makes the dialog window at once, over `parent` (may be null).
  dialog_base_t(widget_factory_t* parent, const std::wstring& title);
  dialog_base_t(const dialog_base_t&) = delete;
  dialog_base_t& operator=(const dialog_base_t&) = delete;
  virtual ~dialog_base_t();

  // Builds the contents into the window.
  virtual void create(widget_factory_t& window) = 0;
  // create, lay out, size the window and show it modally; the code given to
  // end.
  virtual int show_modal();
  // Ends the modal run with the code.
  virtual void end(int code);

  widget_factory_t* window() const { return container_.window(); }
  container_t& container() { return container_; }

 private:
  container_t container_;
};

class dialog_thread_base_t : public dialog_base_t {
 public:
  dialog_thread_base_t(widget_factory_t* parent, const std::wstring& title);
  ~dialog_thread_base_t() override;

  // Registers the close handler (which drops the worker's queued jobs) and
  // the GUI callback, then calls layout.
  void create(widget_factory_t& window) override;
  // Builds the widgets.
  virtual void layout(container_t& container) = 0;

  // Queues the function on the worker.
  void run_on_worker(std::function<void()> function);
  // Queues the function for the GUI thread; from any thread. Functions run
  // in the order queued, each outside the queue's lock.
  void run_on_gui(std::function<void()> function);
  // run_on_gui of end(code).
  void end_from_worker(int code);

  // Runs the queued GUI functions (the registered callback does this).
  void drain_gui_calls();

 protected:
  thrd::command_list_t& worker() { return worker_; }

 private:
  std::mutex gui_mutex_;
  std::deque<std::function<void()>> gui_calls_;
  int gui_command_ = 0;
  // Declared last so that it is joined first: a running job may still queue
  // GUI calls.
  thrd::command_list_t worker_;
};

// Runs the job on the worker of a modal progress dialog showing the text,
// over the main window; returns the dialog's code once the job is over.
// `cancel` is what the dialog's Cancel asks of the job.
int run_with_progress(const std::wstring& text, std::function<void()> job, std::function<void()> cancel = {});

}  // namespace gui
