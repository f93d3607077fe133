// The firmware folder that ships beside the program: every image its device
// list names, and every image the help table names, is there and loads as
// the upgrade loads it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gui/dialog_progress.h"
#include "net/lon/device_handler.h"
#include "net/lon/device_list.h"
#include "stdext/text.h"

namespace {

const std::wstring shipped_firmware = stdext::from_utf8(VELMAR_SHIPPED_FIRMWARE);

// The load's error, or empty when the image loads with data.
std::string load_error(const std::wstring& name) {
  try {
    net::lon::firmware_image_t image =
        net::lon::load_firmware_image(net::lon::path_in_folder(shipped_firmware, name));
    if (net::lon::firmware_image_bytes(image) == 0) return "no bytes";
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(ShippedFirmware, EveryImageTheDeviceListAndTheHelpTableNameLoads) {
  net::lon::device_list_t devices;
  net::lon::read_device_list(net::lon::path_in_folder(shipped_firmware, L"Devices.lst"), devices);
  ASSERT_GE(devices.size(), 2u);
  std::set<std::wstring> names;
  for (const auto& device : devices) names.insert(stdext::from_utf8(device.firmware));
  for (const auto& row : gui::firmware_map) {
    names.insert(row.old_display);
    names.insert(row.new_display);
  }
  EXPECT_EQ(names.size(), devices.size() + 8);
  for (const auto& name : names) EXPECT_EQ(load_error(name), "") << stdext::to_utf8(name);
}
