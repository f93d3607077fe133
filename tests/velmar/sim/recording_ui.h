// A device_ui_t for tests: records every status text, state and progress
// value it is given, from whichever thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "net/lon/device_ui.h"

namespace velmar_sim {

class recording_ui_t : public net::lon::device_ui_t {
 public:
  void set_status(const std::wstring& text) override;
  void set_state(int state) override;
  void set_progress(int remaining) override;
  // Records the question and answers with kept_answer (kept_use unless a
  // test changes it: what the failure texts advise after a Restart).
  int choose_kept(const std::wstring& question, bool can_use) override;

  std::vector<std::wstring> questions() const;
  int kept_answer = kept_use;

  std::vector<std::wstring> statuses() const;
  std::vector<int> states() const;
  std::vector<int> progress() const;
  // The last status text and state (empty and -1 when none came).
  std::wstring status() const;
  int state() const;
  // Forgets what was recorded.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::wstring> statuses_;
  std::vector<int> states_;
  std::vector<int> progress_;
  std::vector<std::wstring> questions_;
};

}  // namespace velmar_sim
