// The two small modal dialogs of the main dialog: the progress dialog, shown
// while a job runs on its worker (the status text over an animation, which a
// progress bar replaces at the job's first progress report, and a Cancel
// button; it ends itself when the job is over), and the help dialog with the
// map from device models to firmware images.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/dialog_base.h"

namespace gui {

// The label size for a text of `characters` characters, estimated at 8
// pixels each: 432 wide and 20 high per started 432 pixels of text for long
// texts, narrower for short ones.
extent_t progress_label_size(std::size_t characters);

class dialog_progress_t : public dialog_thread_base_t {
 public:
  // Over the main window of the window record, which records this dialog as
  // the current progress dialog until it is destroyed; titled with the
  // program's name, as its message boxes are.
  explicit dialog_progress_t(std::wstring text);
  ~dialog_progress_t() override;

  // The job run_with_progress hands over.
  void set_job(std::function<void()> job) { job_ = std::move(job); }
  // What Cancel (the button, the close box, Escape) asks of the job: to
  // stop at its next safe point. The dialog stays until the job is over,
  // so the window never waits for it.
  void set_cancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

  // Places the label, the animation and the Cancel button, centres the
  // dialog, then runs the job on the worker and ends the dialog after it.
  void layout(container_t& container) override;
  // GUI thread only: asks the job to stop (once) and says so.
  void on_cancel();

  // GUI thread only. The first call replaces the animation with a progress
  // bar; each shows the done part and, in the label, the text with an
  // estimate of the time left.
  void set_progress(int remaining);
  // GUI thread only: centres the dialog over the main window.
  void centre();
  // GUI thread only: the label's new text.
  void set_text(const std::wstring& text);

  int last_progress() const { return last_progress_; }
  const std::wstring& text() const { return label_.text; }
  label_t* label() const { return label_.widget; }
  bitmap_t* animation() const { return animation_; }
  progress_t* progress_bar() const { return progress_bar_.get(); }
  button_t* cancel_button() const { return cancel_button_.widget; }
  bool cancel_asked() const { return cancel_asked_; }

 private:
  widget_slot_t<label_t> label_;
  widget_slot_t<button_t> cancel_button_;
  bitmap_t* animation_ = nullptr;
  std::unique_ptr<progress_t> progress_bar_;
  std::function<void()> job_;
  std::function<void()> cancel_;
  bool cancel_asked_ = false;
  int last_progress_ = 100;
};

// One row of the help table: the model and the images for the old and the
// new display.
struct firmware_map_row_t {
  const wchar_t* caption;
  const wchar_t* old_display;
  const wchar_t* new_display;
};
extern const firmware_map_row_t firmware_map[4];

class dialog_help_t : public dialog_base_t {
 public:
  explicit dialog_help_t(widget_factory_t* parent);
  void create(widget_factory_t& window) override;
};

}  // namespace gui
