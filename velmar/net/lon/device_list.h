// The tool's data files in the "Firmware" folder beside the program: the
// device list "Devices.lst", which tells for each family of devices (by the
// beginning of its program id) the default firmware image, the type text
// shown to the user and the configuration handler to use, and the firmware
// images offered in debug mode.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace net {
namespace lon {

// One record of the device list.
struct device_info_t {
  std::string prefix;    // beginning of the program ids of the devices it describes
  std::string firmware;  // default firmware file, a name inside the firmware folder
  std::string type;      // device type text, shown to the user
  std::string handler;   // configuration handler kind: "Velmar", "Velmaro" or "NONE"

  friend bool operator==(const device_info_t&, const device_info_t&) = default;
};
using device_list_t = std::vector<device_info_t>;

// The firmware folder: program_path("Firmware").
std::wstring firmware_folder();

// The firmware folder + "/" + name.
std::wstring firmware_path(const std::wstring& name);

// folder + "/" + name.
std::wstring path_in_folder(const std::wstring& folder, const std::wstring& name);

// Appends the records of a device list file to `list`, in file order. Each
// record is four fields separated by "," and ended by ";"; tab, carriage
// return and line feed are skipped between tokens, blanks around a field are
// removed. A file that cannot be opened adds nothing and is no error; text
// after the last ";" that does not form a whole record is ignored. A
// malformed record raises "Device info description error"; the records read
// before it stay in the list.
void read_device_list(const std::wstring& file_name, device_list_t& list);
// The same over an open stream.
void read_device_list(std::istream& in, device_list_t& list);

// Appends the names (without folder) of the entries of `folder` that match
// "*.nxe", in the order the folder listing gives them; nothing when the
// folder does not exist.
void list_firmware_files(const std::wstring& folder, std::vector<std::wstring>& names);

}  // namespace lon
}  // namespace net
