// The progress dialog and the help dialog.
#include "gui/dialog_progress.h"

#include "stdext/message.h"
#include "stdext/paths.h"

namespace gui {

namespace {

// Runs one job behind a modal window and, separately, shows a fixed table of firmware images. The
// progress dialog's layout queues the job on the worker and, behind it, the call that ends the
// dialog, so the dialog's life follows the job. Cancel only passes a request to the job and leaves
// the dialog open. While it lives, the dialog is entered in the window record, where the main
// dialog finds it to forward texts and progress.
std::wstring tr(const wchar_t* text) { return stdext::translate(text); }

}  // namespace

// A text of 100 characters counts as 800 pixels, and 800 / 432 + 1 = 2 rows give 432 by 40.
extent_t progress_label_size(std::size_t characters) {
  const int w8 = static_cast<int>(8 * characters);
  if (w8 >= 432) return {432, (w8 / 432 + 1) * 20};
  return {(432 - w8) * 2 / 3 + 144, 20};
}

dialog_progress_t::dialog_progress_t(std::wstring text)
    : dialog_thread_base_t(window_record().main_window, tr(L"Velm display upgrade")) {
  label_.text = std::move(text);
  // From here on the main dialog's queued reports reach this dialog; the destructor takes the
  // entry out only if it still names this one.
  window_record().progress = this;
}

dialog_progress_t::~dialog_progress_t() {
  if (window_record().progress == this) window_record().progress = nullptr;
}

// The job must be set before this runs, because the worker may start it at once.
void dialog_progress_t::layout(container_t& container) {
  const extent_t size = progress_label_size(label_.text.size());
  container << fmt::push() << fmt::size(size.width, size.height);
  container.add(label_) << fmt::new_line();
  if (widget_factory_t* w = window()) {
    animation_ = w->create_animation(stdext::program_path(L"Graphics/status_anim.gif"));
    container << fmt::alignment(layout_context_t::align_centre);
    container.add_widget(animation_) << fmt::new_line();
    cancel_button_.text = tr(L"Cancel");
    // The button is made here and not by the container, which would give it an empty callback.
    cancel_button_.widget = w->create_button(cancel_button_.text, [this] { on_cancel(); });
    container << fmt::size(75, 24) << fmt::alignment(layout_context_t::align_centre);
    container.add(cancel_button_) << fmt::new_line();
    // Closing the dialog is a Cancel: the job's end closes it.
    w->set_close_handler([this] {
      // This handler is set after the base class's, which drops the worker's queued jobs and so
      // would also drop the queued end of this dialog.
      on_cancel();
      return true;
    });
  }
  container << fmt::pop();
  run_on_gui([this] { centre(); });
  run_on_worker([this] {
    if (job_) job_();
  });
  run_on_worker([this] { end_from_worker(0); });
}

// The flag makes a second click or a close after Cancel do nothing. cancel_ is called on the GUI
// thread while the job may be running on the worker, so it must be fit for that.
void dialog_progress_t::on_cancel() {
  if (cancel_asked_) return;
  cancel_asked_ = true;
  if (cancel_button_.widget != nullptr) cancel_button_.widget->set_enabled(false);
  set_text(tr(L"Cancelling: the job stops at its next safe point"));
  if (cancel_) cancel_();
}

void dialog_progress_t::set_progress(int remaining) {
  widget_factory_t* w = window();
  if (!progress_bar_ && w != nullptr) {
    // The bar takes the label's left edge and size but the animation's height in the window, and
    // the animation is hidden under it.
    rect_t place = label_.widget != nullptr ? label_.widget->get_rect() : rect_t{12, 12, 432, 20};
    if (animation_ != nullptr) {
      place.y = animation_->get_rect().y;
      animation_->set_visible(false);
    }
    // Owned here and not by the container, so a new layout does not move it, and it is destroyed
    // before the base class's window.
    progress_bar_.reset(w->create_progress());
    if (progress_bar_) progress_bar_->set_rect(place);
  }
  last_progress_ = remaining;
  // The plain label_.text is passed on each call, so one estimate is not added to another.
  if (progress_bar_) progress_bar_->set_remaining(remaining, label_.text, label_.widget);
}

// With the main window at x 100 and 800 wide, a dialog 300 wide goes to 100 + 250 = 350. Nothing
// is moved if either window is missing.
void dialog_progress_t::centre() {
  widget_factory_t* main = window_record().main_window;
  widget_factory_t* w = window();
  if (main == nullptr || w == nullptr) return;
  const rect_t outer = main->get_rect();
  rect_t own = w->get_rect();
  own.x = outer.x + (outer.width - own.width) / 2;
  own.y = outer.y + (outer.height - own.height) / 2;
  w->set_rect(own);
}

void dialog_progress_t::set_text(const std::wstring& text) {
  label_.text = text;
  if (label_.widget != nullptr) label_.widget->set_text(text);
}

const firmware_map_row_t firmware_map[4] = {
    {L"Velmar, English", L"velm01_en.hex", L"velm01_en_v2.hex"},
    {L"Velmar, Italian", L"velm01_it.hex", L"velm01_it_v2.hex"},
    {L"Velmaro, English", L"velm02_en.hex", L"velm02_en_v2.hex"},
    {L"Velmaro, Italian", L"velm02_it.hex", L"velm02_it_v2.hex"},
};

dialog_help_t::dialog_help_t(widget_factory_t* parent) : dialog_base_t(parent, L"") {}

// The header row is placed before the line because fill_width takes the widest row so far. The pop
// then brings back the cell size for the table rows, whose captions are translated while the file
// names are shown as they are.
void dialog_help_t::create(widget_factory_t& window) {
  window.set_text(tr(L"Device - firmware map"));
  widget_slot_t<button_t> ok{window.create_button(tr(L"Ok"), [this] { end(0); }), tr(L"Ok")};
  container_t& c = container();
  // The table's cells go left to right: a centred row would let each cell
  // cover the one before it.
  c.label(L"").label(tr(L"Old display")).label(tr(L"New display")) << fmt::new_line();
  c << fmt::push() << fmt::height(2) << fmt::fill_width();
  c.add_widget(window.create_line()) << fmt::new_line() << fmt::pop();
  for (const auto& row : firmware_map)
    c.label(tr(row.caption)).label(row.old_display).label(row.new_display) << fmt::new_line();
  c << fmt::size(75, 24) << fmt::alignment(layout_context_t::align_centre);
  c.add(ok) << fmt::new_line();
}

}  // namespace gui
