// Path functions: ".." removal, folder and extension, program paths and
// folder listing.
#include "stdext/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "stdext/text.h"

using namespace stdext;

// Checks path functions first on literal strings, then against the running process and a scratch
// folder on disk. The string cases expect both slash kinds to act as separators and the input's
// own kind to be kept. Removal works on the text, not on whole names: in x/ab..c the part /ab..
// goes and xc stays. The last two tests need Linux's /proc and a writable temporary folder.
TEST(VelmarPaths, NormalizeRemovesParentSteps) {
  struct {
    const wchar_t* in;
    const wchar_t* out;
  } cases[] = {
      {L"C:\\tool\\bin\\..\\Firmware", L"C:\\tool\\Firmware"},
      {L"a//b/../c", L"a/c"},
      {L"a/b/..", L"a"},
      {L"x/ab..c", L"xc"},
      {L"a/b/../../c", L"a/../c"},  // the second ".." has no step before it
      {L"/b/../c", L"/b/../c"},     // only separators before the step: left as it is
      {L"../x", L"../x"},
      {L"/opt/velmar/bin/../Firmware/Devices.lst", L"/opt/velmar/Firmware/Devices.lst"},
      {L"plain/path", L"plain/path"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.in), c.out) << to_utf8(c.in);
}

TEST(VelmarPaths, FolderAndExtension) {
  EXPECT_EQ(extension_of(L"Firmware/IMAGE.NXE"), L"nxe");
  // The last dot counts even when it stands in a folder name, so the slash ends up in the result.
  EXPECT_EQ(extension_of(L"dir.old/file"), L"old/file");
  EXPECT_EQ(extension_of(L"noext"), L"");
  EXPECT_EQ(extension_of(L"image.S37"), L"s37");
  // A colon ends the folder part too, and like a slash it is not returned.
  EXPECT_EQ(folder_of(L"C:file.hex"), L"C");
  EXPECT_EQ(folder_of(L"file.hex"), L"");
  EXPECT_EQ(folder_of(L"/opt/v/Firmware/a.nxe"), L"/opt/v/Firmware");
  EXPECT_EQ(folder_of(L"dir\\sub\\a.nxe"), L"dir\\sub");
}

TEST(VelmarPaths, ProgramPathIsBesideTheTestExecutable) {
  std::wstring folder = program_folder();
  char exe[4096];
  // readlink adds no terminating 0, so the text is built below from the buffer and n.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(folder, from_utf8(std::filesystem::path(std::string(exe, n)).parent_path().string()));
  EXPECT_EQ(program_path(L"Firmware/Devices.lst"), folder + L"/Firmware/Devices.lst");
  EXPECT_EQ(program_path(L"../Firmware"), normalize_path(folder + L"/../Firmware"));
}

TEST(VelmarPaths, ListFolderAndFileExists) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("velmar-paths-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "empty");
  std::filesystem::create_directories(dir / "sub.nxe");
  for (const char* name : {"a.nxe", ".hidden.nxe", "b.hex", "c.NXE"}) std::ofstream(dir / name) << "x";
  std::wstring folder = from_utf8(dir.string());

  std::vector<std::wstring> names{L"kept"};
  // Names are appended, so "kept" must survive. The pattern respects case (c.NXE is left out),
  // matches a leading dot, and lists the folder sub.nxe as well.
  EXPECT_TRUE(list_folder(folder, L"*.nxe", names));
  // Folder order is not defined, so the names after "kept" are sorted before the comparison.
  std::sort(names.begin() + 1, names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L".hidden.nxe", L"a.nxe", L"sub.nxe"}));

  std::vector<std::wstring> none;
  // An empty folder counts as success with no names; a missing one gives false.
  EXPECT_TRUE(list_folder(folder + L"/empty", L"*.nxe", none));
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(list_folder(folder + L"/missing", L"*", none));

  EXPECT_TRUE(file_exists(folder + L"/a.nxe"));
  EXPECT_FALSE(file_exists(folder + L"/sub.nxe"));
  EXPECT_FALSE(file_exists(folder + L"/missing.nxe"));
  std::filesystem::remove_all(dir);
}
