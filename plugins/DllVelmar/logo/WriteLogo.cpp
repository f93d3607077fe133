// The build's logo writer: writes the door panel's built-in logo to the file
// named on the command line, the LOGO.BIN delivered beside the program.
#include <cstdio>
#include <fstream>

#include "plugins/DllVelmar/bus/BuiltInLogo.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <LOGO.BIN>\n", argv[0]);
    return 2;
  }
  const std::string& logo = velmar::BuiltInLogo();
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(logo.data(), static_cast<std::streamsize>(logo.size()));
  file.close();
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
