// The main dialog, the tool's only top-level window: the user picks the
// serial port, starts the search for the one device on the bus and then the
// upgrade, each as a job under a modal progress dialog, and opens the trace
// window and the help dialog. The device handler reports back to it from
// the worker thread; it hands every report to the GUI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/dialog_base.h"
#include "net/lon/device_handler.h"
#include "net/lon/device_list.h"
#include "net/lon/device_ui.h"
#include "net/port_list.h"

namespace gui {

// What the device handler calls: status texts, states and progress. Every
// operation may be called from any thread and only queues the work for
// the GUI thread.
class dialog_main_base_t : public dialog_thread_base_t, public net::lon::device_ui_t {
 public:
  enum status_e {
    status_start = state_start,      // button "Start"
    status_next = state_next,        // button "Next"
    status_restart = state_restart,  // button "Restart"
  };

  using dialog_thread_base_t::dialog_thread_base_t;
};

class dialog_main_t : public dialog_main_base_t {
 public:
  // `ports` is the list of known ports the port box shows (the process-wide
  // one in the program); `folder` holds the device list and the firmware
  // files; `kept_folder` is where the configurations of panels under
  // upgrade are kept (the installer's data folder in the program).
  explicit dialog_main_t(net::port_watch_t& ports, std::wstring folder = net::lon::firmware_folder(),
                         std::wstring kept_folder = net::lon::kept_configurations_t::data_folder());
  ~dialog_main_t() override;

  void layout(container_t& container) override;

  void set_status(const std::wstring& text) override;
  void set_state(int state) override;
  void set_progress(int remaining) override;
  // Asks in a message box on the GUI thread: Yes, No (and Cancel when the
  // kept configuration can be used) as the question says.
  int choose_kept(const std::wstring& question, bool can_use) override;

  // Refills the port box: the last port whose friendly name holds "USB
  // Serial Port" is selected.
  void fill_ports();
  // Shows what changed among the serial ports, if anything, in the
  // notification window, refills the port box and lays the dialog out
  // again, so that the box shows its longest entry whole.
  void on_port_change();
  // The "Start" / "Next" / "Restart" button: a search with a fresh device
  // handler, or the upgrade of the device found, each under a progress
  // dialog whose Cancel stops it. A failure shows its text in a message
  // box.
  void on_main_button();
  void on_help();
  void on_debug();

  int state() const { return state_; }
  combo_t* port_box() const { return port_box_.widget; }
  combo_t* firmware_box() const { return firmware_box_.widget; }
  button_t* main_button() const { return main_button_.widget; }
  button_t* help_button() const { return help_button_.widget; }
  button_t* debug_button() const { return debug_button_.widget; }
  label_t* status_label() const { return status_.widget; }
  const net::port_list_t& ports() const { return port_list_; }
  const net::lon::device_list_t& devices() const { return devices_; }
  const std::shared_ptr<net::lon::device_handler_t>& handler() const { return handler_; }

 private:
  void show_status(const std::wstring& text);
  // The height the status row needs to show its whole text at the width,
  // broken between words; two lines at least.
  int status_height(int width) const;
  void show_state(int state);
  void press_main_button();

  net::port_watch_t& port_watch_;
  const std::wstring folder_;
  widget_slot_t<combo_t> port_box_;
  widget_slot_t<button_t> main_button_;
  widget_slot_t<button_t> help_button_;
  widget_slot_t<button_t> debug_button_;
  widget_slot_t<label_t> status_;
  widget_slot_t<combo_t> firmware_box_;
  net::port_list_t port_list_;
  std::shared_ptr<net::lon::device_handler_t> handler_;
  // Kept for the whole run: a Restart's fresh handler finds them.
  std::shared_ptr<net::lon::kept_configurations_t> kept_;
  net::lon::device_list_t devices_;
  int state_ = status_start;
};

// The program's run of the main dialog over the process-wide port list:
// builds it, shows it modally and destroys it. The input file is not used.
// Returns no window.
wxWindow* run_main_dialog(const std::wstring& input_file);

// The header line: program name, version, build date and time.
std::wstring main_dialog_header();

}  // namespace gui
