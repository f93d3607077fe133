// The device list file and the firmware folder.
#include "net/lon/device_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "sim/test_files.h"

using net::lon::device_info_t;
using net::lon::device_list_t;

namespace {

// The members stand in the order of the fields in a record of the file, so these two values are
// what the texts below must read back to.
const device_info_t velmar{"Velm01", "velm01.hex", "Velmar display", "Velmar"};
const device_info_t velmaro{"Velm02", "velm02.s37", "Velmaro display", "Velmaro"};

// Each call writes Devices.lst anew and reads it into an empty list, so the cases of one test can
// share a folder. An error of the reader passes through to the caller.
device_list_t read_text(const velmar_sim::scratch_folder_t& folder, const std::string& text) {
  folder.write("Devices.lst", text);
  device_list_t list;
  net::lon::read_device_list(folder.wpath() + L"/Devices.lst", list);
  return list;
}

}  // namespace

// A record ends at its ';' and not at a line end. Line ends, tabs and blanks around a field are
// dropped, while the blank inside "Velmar display" stays. In the last case the third record breaks
// off in its second field and adds nothing.
TEST(LonDeviceList, RecordsReadTheSameHoweverTheyAreLaidOut) {
  velmar_sim::scratch_folder_t folder;
  const struct {
    const char* layout;
    const char* text;
  } cases[] = {
      {"one per line",
       "Velm01,velm01.hex,Velmar display,Velmar;\nVelm02,velm02.s37,Velmaro display,Velmaro;\n"},
      {"two on a line", "Velm01,velm01.hex,Velmar display,Velmar;Velm02,velm02.s37,Velmaro display,Velmaro;"},
      {"split over lines",
       "Velm01,\r\nvelm01.hex,\r\n\tVelmar display,Velmar;\r\nVelm02,velm02.s37,\nVelmaro "
       "display,\nVelmaro;"},
      {"blanks around fields",
       "  Velm01 , velm01.hex ,Velmar display  ,  Velmar ;\n"
       "Velm02,velm02.s37,   Velmaro display,Velmaro ;\n"},
      {"junk after the last record",
       "Velm01,velm01.hex,Velmar display,Velmar;\n"
       "Velm02,velm02.s37,Velmaro display,Velmaro;\nVelm03,velm"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_text(folder, c.text), (device_list_t{velmar, velmaro})) << c.layout;
}

// Trimming applies only to a field with something in it: " Velmar display " loses its outer
// blanks, but the two blanks of the second field are kept. Such a field therefore differs from an
// empty one, which is an error.
TEST(LonDeviceList, AFieldOfBlanksOnlyIsKeptAsItStands) {
  velmar_sim::scratch_folder_t folder;
  EXPECT_EQ(read_text(folder, "Velm03,  , Velmar display ,Velmar;\n"),
            (device_list_t{{"Velm03", "  ", "Velmar display", "Velmar"}}));
}

TEST(LonDeviceList, AMalformedRecordIsAnErrorAndKeepsTheRecordsBeforeIt) {
  velmar_sim::scratch_folder_t folder;
  // In the last case the line end after the fourth field makes the difference: with it the missing
  // ';' is an error, while the same text without it counts as cut short and is dropped without
  // one.
  const struct {
    const char* fault;
    const char* record;
  } cases[] = {
      {"';' as the third separator", "Velm02,velm02.s37;Velmaro display,Velmaro;"},
      {"an empty field", "Velm02,,Velmaro display,Velmaro;"},
      {"',' at the end", "Velm02,velm02.s37,Velmaro display,Velmaro,"},
      {"no ';' before a line end at the end of the file", "Velm02,velm02.s37,Velmaro display,Velmaro\n"},
  };
  for (const auto& c : cases) {
    folder.write("Devices.lst", std::string("Velm01,velm01.hex,Velmar display,Velmar;\n") + c.record);
    // Declared outside the try block so that what was read before the error can still be compared
    // after it.
    device_list_t list;
    try {
      net::lon::read_device_list(folder.wpath() + L"/Devices.lst", list);
      ADD_FAILURE() << c.fault << ": no error";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Device info description error") << c.fault;
    }
    // The good first record stays in the list: the reader adds records as it goes and does not
    // take them back when a later one fails.
    EXPECT_EQ(list, device_list_t{velmar}) << c.fault;
  }
}

TEST(LonDeviceList, ARecordCutShortByTheEndOfTheFileIsLeftOutQuietly) {
  velmar_sim::scratch_folder_t folder;
  // The first text lacks only the closing ';', the next one stops after the second field. Either
  // way the record before it is kept and the partial one is not.
  EXPECT_EQ(read_text(folder,
                      "Velm01,velm01.hex,Velmar display,Velmar;\nVelm02,velm02.s37,Velmaro display,Velmaro"),
            device_list_t{velmar});
  EXPECT_EQ(read_text(folder, "Velm01,velm01.hex,Velmar display,Velmar;\nVelm02,velm02.s37"),
            device_list_t{velmar});
  EXPECT_EQ(read_text(folder, ""), device_list_t{});

  // Starts with an entry, so that a reader which cleared the list for a missing file would be
  // noticed.
  device_list_t list{velmaro};
  net::lon::read_device_list(folder.wpath() + L"/Missing.lst", list);  // no file: nothing added, no error
  EXPECT_EQ(list, device_list_t{velmaro});
}

TEST(LonDeviceList, TheFirmwareListOffersTheNxeEntriesOfTheFolder) {
  velmar_sim::scratch_folder_t folder;
  folder.write("velm01.nxe", "");
  folder.write("velm01.hex", "");
  folder.write(".test.nxe", "");
  // A folder, not a file: entries are picked by the ending of their name alone, so this one is
  // listed as well. The name that starts with a dot is not skipped either.
  std::filesystem::create_directory(folder.path() + "/old.nxe");
  std::vector<std::wstring> names;
  net::lon::list_firmware_files(folder.wpath(), names);
  // The order in which a folder is listed is not defined, so the names are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L".test.nxe", L"old.nxe", L"velm01.nxe"}));

  std::vector<std::wstring> none;
  // A folder that does not exist gives an empty list and no exception.
  net::lon::list_firmware_files(folder.wpath() + L"/missing", none);
  EXPECT_TRUE(none.empty());

  EXPECT_EQ(net::lon::path_in_folder(L"/opt/velmar/Firmware", L"velm01.hex"),
            L"/opt/velmar/Firmware/velm01.hex");
  const std::wstring path = net::lon::firmware_path(L"Devices.lst");
  // The tail is 21 characters long, 9 for "/Firmware" and 12 for "/Devices.lst". What stands
  // before it depends on where the program is, so it is not compared.
  EXPECT_EQ(path.substr(path.size() - 21), L"/Firmware/Devices.lst");
}
