// Fuzz target: a plant notes file as it lies in the database folder, any
// bytes. It must read without a fault; written back and read again it must
// give the same notes (the file's own line ends aside).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "corvida/shell/PlantNotesFile.h"
#include "tests/support/FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TFuzzScratch file("PlantNotes");
  const std::string path = file.Path().string() + ".txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string notes;
  std::string error;
  if (!LoadPlantNotes(path, notes, error)) std::abort();
  if (!SavePlantNotes(path, notes, error)) std::abort();
  std::string again;
  if (!LoadPlantNotes(path, again, error) || again != notes) std::abort();
  return 0;
}
