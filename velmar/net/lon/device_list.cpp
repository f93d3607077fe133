// The device list and the firmware folder.
#include "net/lon/device_list.h"

#include <fstream>

#include "stdext/message.h"
#include "stdext/paths.h"
#include "stdext/text.h"

namespace net {
namespace lon {
namespace {

const char* const separators = ",;";
const char* const skipped = "\t\r\n";

[[noreturn]] void malformed() { stdext::raise_error(stdext::translate(L"Device info description error")); }

// Reads one field without the blanks around it; a field made only of blanks
// is kept as it stands. False when the file ended (the record is
// incomplete).
bool read_field(std::istream& in, std::string& field) {
  const std::string token = stdext::read_token(in, separators, skipped);
  field = stdext::trim_blanks(token);
  if (field.empty()) field = token;
  return !in.eof();
}

// Reads the separator that must follow a field.
void expect(std::istream& in, const char* separator) {
  if (stdext::read_token(in, separators, skipped) != separator) malformed();
}

// Reads one record; false when the file ended before it was whole.
bool read_record(std::istream& in, device_info_t& record) {
  if (!read_field(in, record.prefix)) return false;
  expect(in, ",");
  if (!read_field(in, record.firmware)) return false;
  expect(in, ",");
  if (!read_field(in, record.type)) return false;
  expect(in, ",");
  if (!read_field(in, record.handler)) return false;
  expect(in, ";");
  return true;
}

}  // namespace

std::wstring firmware_folder() { return stdext::program_path(L"Firmware"); }

std::wstring firmware_path(const std::wstring& name) { return path_in_folder(firmware_folder(), name); }

std::wstring path_in_folder(const std::wstring& folder, const std::wstring& name) {
  return folder + L"/" + name;
}

void read_device_list(const std::wstring& file_name, device_list_t& list) {
  std::ifstream in(stdext::to_utf8(file_name));
  if (in.is_open()) read_device_list(in, list);
}

void read_device_list(std::istream& in, device_list_t& list) {
  while (!in.eof()) {
    device_info_t record;
    if (read_record(in, record) && !in.eof()) list.push_back(std::move(record));
  }
}

void list_firmware_files(const std::wstring& folder, std::vector<std::wstring>& names) {
  stdext::list_folder(folder, L"*.nxe", names);
}

}  // namespace lon
}  // namespace net
