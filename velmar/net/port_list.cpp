// Serial port enumeration and choice.
#include "net/port_list.h"

#include <libserialport.h>

#include <algorithm>

#include "stdext/message.h"
#include "stdext/sleep.h"
#include "stdext/text.h"

namespace net {
namespace {

// Lists the system's serial ports through libserialport, remembers them to report later changes,
// and picks the port to open. enumerate_ports turns each accepted library entry into a name and a
// friendly name, and serves as the source of the one process-wide port_watch_t behind the free
// functions at the end. The known list is filled on first use and is read and replaced under the
// watch's mutex.
bool is_listed_kind(const std::string& name) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  for (const char* prefix : {"/dev/ttyUSB", "/dev/ttyACM", "/dev/ttyS"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

std::wstring text_of(const char* text) { return text ? stdext::from_utf8(text) : std::wstring(); }

std::wstring join_names(const port_list_t& ports) {
  std::wstring text;
  for (const auto& port : ports) {
    if (!text.empty()) text += L", ";
    text += port.name;
  }
  return text;
}

// Entries match on both name and friendly name, so a port whose description changed is missing
// from either list when compared with the other.
port_list_t missing_from(const port_list_t& these, const port_list_t& others) {
  port_list_t missing;
  for (const auto& entry : these)
    if (std::find(others.begin(), others.end(), entry) == others.end()) missing.push_back(entry);
  return missing;
}

}  // namespace

std::wstring friendly_port_name(const std::wstring& name, const std::wstring& description, bool usb) {
  std::wstring friendly = description;
  // "Maker Cable" on /dev/ttyUSB0 becomes "Maker Cable USB Serial Port (/dev/ttyUSB0)"; a port
  // that is not USB and has no description shows its name twice.
  if (usb) friendly += friendly.empty() ? L"USB Serial Port" : L" USB Serial Port";
  if (friendly.empty()) friendly = name;
  return friendly + L" (" + name + L")";
}

port_list_t enumerate_ports() {
  port_list_t ports;
  sp_port** list = nullptr;
  if (sp_list_ports(&list) != SP_OK || list == nullptr) return ports;
  for (sp_port** port = list; *port != nullptr; ++port) {
    const char* raw_name = sp_get_port_name(*port);
    if (raw_name == nullptr || !is_listed_kind(raw_name)) continue;
    std::wstring name = stdext::from_utf8(raw_name);
    const bool usb = sp_get_port_transport(*port) == SP_TRANSPORT_USB;
    std::wstring description;
    if (usb) {
      std::wstring maker = text_of(sp_get_port_usb_manufacturer(*port));
      std::wstring product = text_of(sp_get_port_usb_product(*port));
      description = maker;
      // Avoids naming the maker twice: "Ostrel" with "Link" gives "Ostrel Link", and so does
      // "Ostrel" with "Ostrel Link".
      if (!product.empty() && product.find(maker) == std::wstring::npos)
        description += (description.empty() ? L"" : L" ") + product;
      else if (!product.empty())
        description = product;
    } else {
      description = text_of(sp_get_port_description(*port));
    }
    ports.push_back({name, friendly_port_name(name, description, usb)});
  }
  // Freed only after the loop, as the entries hold converted copies of the library's texts.
  sp_free_port_list(list);
  return ports;
}

port_watch_t::port_watch_t(source_t source) : source_(std::move(source)) {}

void port_watch_t::fill_once() {
  // A flag rather than a test for an empty list, so that a first look finding no ports still
  // counts.
  if (filled_) return;
  known_ = source_();
  filled_ = true;
}

std::size_t port_watch_t::copy_known_ports(port_list_t& list) {
  std::lock_guard<std::mutex> lock(mutex_);
  fill_once();
  list = known_;
  return list.size();
}

std::wstring port_watch_t::check_port_changes() {
  std::lock_guard<std::mutex> lock(mutex_);
  // On a first call this sets the baseline, so ports already present are not reported as
  // connected.
  fill_once();
  port_list_t current = source_();
  port_list_t connected = missing_from(current, known_);
  port_list_t disconnected = missing_from(known_, current);
  std::wstring text;
  if (!connected.empty())
    text += (stdext::format_text_t(stdext::translate(L"Connected %1")) % join_names(connected)).str();
  if (!disconnected.empty())
    text += (stdext::format_text_t(stdext::translate(L"%1 disconnected")) % join_names(disconnected)).str();
  // Replaced last, since both differences are taken against the old list.
  if (!text.empty()) known_ = std::move(current);
  return text;
}

std::unique_ptr<posix::serial_port_imp_t> port_watch_t::choose_port(const std::wstring& name, bool force) {
  if (force) return std::make_unique<posix::serial_port_imp_t>(name);
  port_list_t ports;
  // Takes and releases the mutex itself; it is not recursive, so choose_port must not hold it
  // here.
  copy_known_ports(ports);
  std::wstring chosen;
  for (const auto& port : ports) {
    if (port.friendly_name.find(L"Ostrel") == std::wstring::npos) continue;
    // The first match selects its port, and a second puts the caller's name back, leaving the
    // choice to the caller.
    chosen = chosen.empty() ? port.name : name;
  }
  if (chosen.empty()) {
    chosen = name;
    stdext::debug_line_t() << L"No Ostrel COM port found, opening '" << name << L"'" << L'\n';
  }
  stdext::sleep_ms(1);
  return std::make_unique<posix::serial_port_imp_t>(chosen);
}

port_watch_t& known_ports() {
  // Built on the first call, which C++ makes thread-safe; the ports are not enumerated until the
  // list is first needed.
  static port_watch_t watch(&enumerate_ports);
  return watch;
}

std::size_t copy_known_ports(port_list_t& list) { return known_ports().copy_known_ports(list); }

std::wstring check_port_changes() { return known_ports().check_port_changes(); }

std::unique_ptr<posix::serial_port_imp_t> choose_port(const std::wstring& name, bool force) {
  return known_ports().choose_port(name, force);
}

}  // namespace net
