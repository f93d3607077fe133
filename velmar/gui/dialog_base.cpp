// Dialog bases, the window record and the run under a progress dialog.
#include "gui/dialog_base.h"

#include "gui/dialog_progress.h"
#include "stdext/message.h"

namespace gui {

window_record_t& window_record() {
  static window_record_t record;
  return record;
}

dialog_base_t::dialog_base_t(widget_factory_t* parent, const std::wstring& title)
    : container_(create_dialog(parent)) {
  if (widget_factory_t* w = container_.window()) w->set_text(title);
}

dialog_base_t::~dialog_base_t() {
  // A hidden dialog goes with its factory; one still shown would outlive
  // this object and keep calling it.
  if (widget_factory_t* w = window()) w->set_visible(false);
}

int dialog_base_t::show_modal() {
  if (widget_factory_t* w = window()) create(*w);
  return container_.show();
}

void dialog_base_t::end(int code) {
  if (widget_factory_t* w = window()) w->close(code);
}

dialog_thread_base_t::dialog_thread_base_t(widget_factory_t* parent, const std::wstring& title)
    : dialog_base_t(parent, title) {}

dialog_thread_base_t::~dialog_thread_base_t() {
  worker_.clear_and_stop();
  // The worker itself is joined as a member, before the window goes; the
  // close handler must not reach this object any more.
  if (widget_factory_t* w = window()) w->set_close_handler({});
}

void dialog_thread_base_t::create(widget_factory_t& window) {
  window.set_close_handler([this] {
    worker_.clear_and_stop();
    return false;
  });
  gui_command_ = window.add_handler([this] { drain_gui_calls(); });
  layout(container());
}

void dialog_thread_base_t::run_on_worker(std::function<void()> function) {
  worker_.push(std::make_shared<thrd::command_funct_t>(std::move(function)));
}

void dialog_thread_base_t::run_on_gui(std::function<void()> function) {
  {
    std::lock_guard<std::mutex> lock(gui_mutex_);
    gui_calls_.push_back(std::move(function));
  }
  if (widget_factory_t* w = window()) w->post_command(gui_command_);
}

void dialog_thread_base_t::end_from_worker(int code) {
  run_on_gui([this, code] { end(code); });
}

void dialog_thread_base_t::drain_gui_calls() {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(gui_mutex_);
      if (gui_calls_.empty()) return;
      call = std::move(gui_calls_.front());
      gui_calls_.pop_front();
    }
    if (call) call();
  }
}

int run_with_progress(const std::wstring& text, std::function<void()> job, std::function<void()> cancel) {
  dialog_progress_t progress(text);
  progress.set_job(std::move(job));
  progress.set_cancel(std::move(cancel));
  return progress.show_modal();
}

}  // namespace gui
