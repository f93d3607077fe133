// The serial ports present and the choice of the port the stack opens. A
// process-wide list of known ports is filled by the first look and replaced
// only by the change check, which also tells which ports were connected or
// disconnected since the last look. The serial interface adapter is the port
// whose friendly name carries "Ostrel": when exactly one is present it wins
// over the name the caller gave.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/serial_port.h"

namespace net {

// A port: its name ("/dev/ttyUSB0") and its friendly name, a description
// ending in the name between parentheses.
struct port_entry_t {
  std::wstring name;
  std::wstring friendly_name;
  friend bool operator==(const port_entry_t&, const port_entry_t&) = default;
};
using port_list_t = std::vector<port_entry_t>;

// The serial ports of the system that really exist (USB adapters ttyUSB*,
// ttyACM* and the built-in ttyS*), in the system's order; empty when they
// cannot be listed.
port_list_t enumerate_ports();

// The friendly name of a port: the description (maker and product for a USB
// port, with "USB Serial Port"), then " (" + name + ")".
std::wstring friendly_port_name(const std::wstring& name, const std::wstring& description, bool usb);

// A list of known ports over a source of present ports. Safe to use from
// several threads.
class port_watch_t {
 public:
  using source_t = std::function<port_list_t()>;

  explicit port_watch_t(source_t source);

  // Empties `list`, copies the known ports into it and returns their count.
  std::size_t copy_known_ports(port_list_t& list);
  // Compares the present ports with the known ones and returns
  // "Connected %1" followed by "%1 disconnected" (each with its port names
  // joined by ", ", each left out when it has none). When the text is not
  // empty the present ports become the known ones.
  std::wstring check_port_changes();
  // A new, not yet opened port: the given name when `force` is set;
  // otherwise the one known adapter port, or the given name when there is
  // none (a debug line says so) or more than one.
  std::unique_ptr<posix::serial_port_imp_t> choose_port(const std::wstring& name, bool force);

 private:
  void fill_once();  // under mutex_

  source_t source_;
  std::mutex mutex_;
  bool filled_ = false;
  port_list_t known_;
};

// The process-wide list, over enumerate_ports.
port_watch_t& known_ports();
std::size_t copy_known_ports(port_list_t& list);
std::wstring check_port_changes();
std::unique_ptr<posix::serial_port_imp_t> choose_port(const std::wstring& name, bool force);

}  // namespace net
