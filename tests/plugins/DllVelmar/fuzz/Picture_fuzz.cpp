// Fuzz target: the door panel's .BIN pictures on any file content. The file
// is read through LoadPictureFile (refusing an empty or oversized one) and
// drawn by RenderPreview, which must stay inside the picture and its preview.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugins/DllVelmar/ui/MessagesLogic.h"
#include "tests/support/FuzzScratch.h"

namespace {

void Draw(const std::string& picture) {
  velmar::TMessagePage page;
  page.FontCode = velmar::kPictureSize;
  page.Picture = picture;
  const velmar::TPicturePreview preview = velmar::RenderPreview(page);
  if (preview.Black.size() != static_cast<std::size_t>(velmar::kPreviewWidth * velmar::kPreviewHeight))
    std::abort();
  if (preview.IsPicture == picture.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TFuzzScratch scratch("picture.BIN");
  const std::string path = scratch.Path().string();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string loaded;
  std::string error;
  if (velmar::LoadPictureFile(path, loaded, error)) {
    if (loaded != bytes) std::abort();
    Draw(loaded);
  } else if (!bytes.empty() && bytes.size() <= velmar::kMaxPictureBytes) {
    std::abort();  // a readable picture within the bound was refused
  }
  Draw(bytes);
  return 0;
}
