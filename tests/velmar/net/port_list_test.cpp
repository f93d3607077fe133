// Serial port enumeration and choice: the change text, the known-port list
// and the adapter rule.
#include "net/port_list.h"

#include <gtest/gtest.h>

#include "stdext/sleep.h"
#include "support/debug_capture.h"

using namespace net;

namespace {

// Drives the port watcher with a made-up port list instead of the machine's own. Each test sets
// this shared list, and the watcher gets it through present_ports whenever it enumerates, so
// changing it between two checks plays the part of plugging and unplugging. The checks cover the
// change text, the renewed known list and the choice between an adapter's port and the given name.
port_list_t present;
port_list_t present_ports() { return present; }

// With the default maker, /dev/ttyUSB0 gets the friendly name "Generic Adapter USB Serial Port
// (/dev/ttyUSB0)".
port_entry_t usb(const std::wstring& name, const std::wstring& maker = L"Generic") {
  return {name, friendly_port_name(name, maker + L" Adapter", true)};
}

void no_sleep(unsigned) {}

class VelmarPortWatch : public testing::Test {
 protected:
  void SetUp() override {
    present.clear();
    // The sleep function is process-wide, so the one replaced is kept and TearDown puts it back
    // for later tests.
    previous_sleep_ = stdext::set_sleep_function(&no_sleep);
  }
  void TearDown() override { stdext::set_sleep_function(previous_sleep_); }
  stdext::sleep_fn previous_sleep_ = nullptr;
};

}  // namespace

TEST_F(VelmarPortWatch, FriendlyNamesEndInThePortName) {
  EXPECT_EQ(friendly_port_name(L"/dev/ttyUSB0", L"Ostrel LON Adapter", true),
            L"Ostrel LON Adapter USB Serial Port (/dev/ttyUSB0)");
  // Without a description, a port that is not USB uses its own name as the text before the
  // brackets.
  EXPECT_EQ(friendly_port_name(L"/dev/ttyS0", L"", false), L"/dev/ttyS0 (/dev/ttyS0)");
  EXPECT_EQ(friendly_port_name(L"/dev/ttyACM0", L"", true), L"USB Serial Port (/dev/ttyACM0)");
  // Whatever the system has, every entry is a real port of the listed kinds.
  for (const auto& port : enumerate_ports()) {
    EXPECT_EQ(port.name.rfind(L"/dev/tty", 0), 0u);
    EXPECT_NE(port.friendly_name.find(L"(" + port.name + L")"), std::wstring::npos);
  }
}

TEST_F(VelmarPortWatch, ChangesAreReportedOnceAndRenewTheKnownList) {
  present = {usb(L"/dev/ttyUSB0"), usb(L"/dev/ttyUSB3")};
  port_watch_t watch(&present_ports);
  port_list_t known{usb(L"stale")};
  // The stale entry must vanish: the call replaces the caller's list and returns the new count.
  EXPECT_EQ(watch.copy_known_ports(known), 2u);
  EXPECT_EQ(known, present);
  EXPECT_EQ(watch.check_port_changes(), L"");

  present = {usb(L"/dev/ttyUSB0"), usb(L"/dev/ttyUSB3"), usb(L"/dev/ttyUSB5"), usb(L"/dev/ttyACM7")};
  EXPECT_EQ(watch.check_port_changes(), L"Connected /dev/ttyUSB5, /dev/ttyACM7");
  EXPECT_EQ(watch.check_port_changes(), L"");

  present = {usb(L"/dev/ttyUSB0"), usb(L"/dev/ttyUSB5"), usb(L"/dev/ttyUSB1")};
  // One check can report both directions: new ports come first, then the lost ones in the order of
  // the previous list.
  EXPECT_EQ(watch.check_port_changes(), L"Connected /dev/ttyUSB1/dev/ttyUSB3, /dev/ttyACM7 disconnected");
  EXPECT_EQ(watch.copy_known_ports(known), 3u);

  present.clear();  // nothing can be listed: every known port is gone
  EXPECT_EQ(watch.check_port_changes(), L"/dev/ttyUSB0, /dev/ttyUSB5, /dev/ttyUSB1 disconnected");
  // A port whose description changed counts as a new one.
  present = {{L"/dev/ttyUSB0", L"Other (/dev/ttyUSB0)"}};
  EXPECT_EQ(watch.check_port_changes(), L"Connected /dev/ttyUSB0");
}

TEST_F(VelmarPortWatch, OneAdapterPortWinsOverTheGivenName) {
  velmar_test::debug_capture_t debug;
  struct {
    port_list_t ports;
    // When set, the given name is kept even though exactly one adapter port is present.
    bool force;
    std::wstring chosen;
  } cases[] = {
      {{usb(L"/dev/ttyUSB0")}, false, L"/dev/ttyS1"},                                     // no adapter
      {{usb(L"/dev/ttyUSB0"), usb(L"/dev/ttyUSB2", L"Ostrel")}, false, L"/dev/ttyUSB2"},  // exactly one
      {{usb(L"/dev/ttyUSB0", L"Ostrel"), usb(L"/dev/ttyUSB2", L"Ostrel")}, false, L"/dev/ttyS1"},  // two
      {{usb(L"/dev/ttyUSB2", L"Ostrel")}, true, L"/dev/ttyS1"},                                    // forced
      {{usb(L"/dev/ttyUSB2", L"ostrel")}, false, L"/dev/ttyS1"},  // the maker's name is case-sensitive
  };
  for (const auto& c : cases) {
    present = c.ports;
    // A new watcher for each case, made after the list is set, so no case sees the ports of the
    // one before.
    port_watch_t watch(&present_ports);
    auto port = watch.choose_port(L"/dev/ttyS1", c.force);
    EXPECT_EQ(port->name(), c.chosen);
    EXPECT_FALSE(port->is_open());
  }
  // The message belongs to the first and last cases, where no port matches the maker; two matches
  // or a forced name do not produce it.
  EXPECT_EQ(debug.count(L"No Ostrel COM port found, opening '/dev/ttyS1'\n"), 2u);
}
