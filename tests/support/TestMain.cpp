// Entry point of every GoogleTest executable. Each test process gets its own
// settings folder, so that no test reads or writes a real user's settings.
// With CORVIDA_TRANSLATED_TEXTS naming a folder (CTest sets it), every text
// the program asked to translate during the run is written there into a
// file of this process, one text a line, for the catalogue check
// (locale/check-catalogue.pl).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "platform/TranslationObserver.h"

namespace {

std::mutex g_textsMutex;
std::set<std::string>* g_texts = nullptr;

void RecordText(const std::string& english) {
  std::lock_guard lock(g_textsMutex);
  if (g_texts) g_texts->insert(english);
}

// A text on one line: backslash, line feed, carriage return, tab and the
// other control bytes escaped as in C.
std::string EscapedLine(const std::string& text) {
  std::string line;
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        line += "\\\\";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\t':
        line += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
          line += escaped;
        } else {
          line += static_cast<char>(c);
        }
    }
  }
  return line;
}

void WriteTranslatedTexts(const char* folder) {
  SetTranslationObserver(nullptr);
  std::lock_guard lock(g_textsMutex);
  if (!g_texts || g_texts->empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream out(std::filesystem::path(folder) / (std::to_string(getpid()) + ".txt"), std::ios::binary);
  for (const std::string& text : *g_texts) out << EscapedLine(text) << '\n';
}

int RunAllTests() {
  const char* textsFolder = std::getenv("CORVIDA_TRANSLATED_TEXTS");
  static std::set<std::string> texts;
  if (textsFolder && *textsFolder) {
    g_texts = &texts;
    SetTranslationObserver(RecordText);
  }
  const int rc = RUN_ALL_TESTS();
  if (textsFolder && *textsFolder) WriteTranslatedTexts(textsFolder);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("CORVIDA_CONFIG_DIR")) {
    auto dir = std::filesystem::temp_directory_path() / ("corvida-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("CORVIDA_CONFIG_DIR", dir.c_str(), 1);
    int rc = RunAllTests();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
  }
  return RunAllTests();
}
