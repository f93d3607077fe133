// Test fixture: a small ustar writer, so that tests can build project
// archives (good and broken) in code.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Writes a ustar archive of text members (name, content) to `path`.
void WriteTar(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& members) {
  std::string data;
  for (const auto& [name, content] : members) {
    std::string header(512, '\0');
    name.copy(header.data(), name.size());
    std::snprintf(header.data() + 100, 8, "%07o", 0644);
    std::snprintf(header.data() + 108, 8, "%07o", 0);
    std::snprintf(header.data() + 116, 8, "%07o", 0);
    std::snprintf(header.data() + 124, 12, "%011o", static_cast<unsigned>(content.size()));
    std::snprintf(header.data() + 136, 12, "%011o", 0);
    header[156] = '0';
    std::memcpy(header.data() + 257,
                "ustar\0"
                "00",
                8);
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    data += header + content + std::string((512 - content.size() % 512) % 512, '\0');
  }
  data += std::string(1024, '\0');
  std::ofstream(path, std::ios::binary) << data;
}

}  // namespace
