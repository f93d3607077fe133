// What the device access reports to the window that started it: status
// texts, the state of the search and upgrade, and the upgrade's progress.
// The main dialog implements it; tests record the calls. Every operation may
// be called from any thread (the jobs' worker and the bus reader thread) and
// must return at once, handing the work to the window's own thread.
#pragma once

#include <string>

namespace net {
namespace lon {

class device_ui_t {
 public:
  // The states of the main dialog.
  enum state_e {
    state_start = 0,    // nothing found yet, or an upgrade has ended well
    state_next = 1,     // one device found and its configuration read
    state_restart = 2,  // no single device found, or a job failed
  };

  device_ui_t() = default;
  device_ui_t(const device_ui_t&) = delete;
  device_ui_t& operator=(const device_ui_t&) = delete;
  virtual ~device_ui_t() = default;

  // Shows a status text (already translated).
  virtual void set_status(const std::wstring& text) = 0;
  // Moves the dialog to a state of state_e; other values change nothing.
  virtual void set_state(int state) = 0;
  // What the installer chooses for a kept configuration the search cannot
  // simply take (damaged, or older than the one the panel holds).
  enum kept_choice_e {
    kept_use = 0,        // give the panel the kept configuration
    kept_set_aside = 1,  // rename the kept file and go on without it
    kept_stop = 2,       // stop the search, change nothing
  };
  // Asks the installer the question (already translated: it says what each
  // answer does) and returns a kept_choice_e; kept_use only when `can_use`.
  // Called from the job's thread, it returns once the installer answered.
  // Without a window to ask in, the search stops.
  virtual int choose_kept(const std::wstring& question, bool can_use) { return kept_stop; }
  // The upgrade's remaining work, 10000 at the start down to 0 at the end;
  // called only when the value changes. Shown by the progress dialog if one
  // is open, ignored otherwise.
  virtual void set_progress(int remaining) = 0;
};

}  // namespace lon
}  // namespace net
