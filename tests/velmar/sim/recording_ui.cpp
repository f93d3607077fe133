// The recording device ui of the tests.
#include "sim/recording_ui.h"

namespace velmar_sim {

// Appends each value the device code reports to a list of its own kind and hands the lists back to
// the test. Every method takes the same mutex, since reports may come from another thread than the
// one that checks them. The getters return copies, which stay valid while recording goes on.
int recording_ui_t::choose_kept(const std::wstring& question, bool can_use) {
  std::lock_guard<std::mutex> lock(mutex_);
  questions_.push_back(question);
  // The use answer is given only when it is allowed: kept_use with can_use false turns into
  // kept_stop, and other answers pass unchanged.
  return kept_answer == kept_use && !can_use ? kept_stop : kept_answer;
}

std::vector<std::wstring> recording_ui_t::questions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return questions_;
}

void recording_ui_t::set_status(const std::wstring& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  statuses_.push_back(text);
}

void recording_ui_t::set_state(int state) {
  std::lock_guard<std::mutex> lock(mutex_);
  states_.push_back(state);
}

void recording_ui_t::set_progress(int remaining) {
  std::lock_guard<std::mutex> lock(mutex_);
  progress_.push_back(remaining);
}

std::vector<std::wstring> recording_ui_t::statuses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return statuses_;
}

std::vector<int> recording_ui_t::states() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return states_;
}

std::vector<int> recording_ui_t::progress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progress_;
}

std::wstring recording_ui_t::status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return statuses_.empty() ? std::wstring() : statuses_.back();
}

int recording_ui_t::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return states_.empty() ? -1 : states_.back();
}

void recording_ui_t::clear() {
  // One lock covers all four lists, so no reader sees them half cleared; kept_answer keeps its
  // setting.
  std::lock_guard<std::mutex> lock(mutex_);
  statuses_.clear();
  states_.clear();
  progress_.clear();
  questions_.clear();
}

}  // namespace velmar_sim
