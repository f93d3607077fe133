// Database access and status texts shared by the panel's bus units: queries
// and statements on the main database with every value bound, and formats
// translated with their conversions checked.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/DataValue.h"
#include "plugin-interface/MainInterface.h"
#include "plugins/frame/CommonHandlers.h"
#include "plugins/frame/PluginFrame.h"

class TDatabase;

namespace velmar::rows {

using TBinding = std::pair<const char*, TValue>;

// An open query of the main database with `values` bound; throws
// EDatabaseError when it cannot run.
std::unique_ptr<TQuery> Select(const std::string& sql, const std::vector<TBinding>& values);
// Runs a statement with `values` bound; throws EDatabaseError when it fails.
void Execute(const std::string& sql, const std::vector<TBinding>& values);
// The main database, for a transaction; null when it is not known.
TDatabase* MainDatabase();

// The checked translation of `english` formatted with `args` (the
// conversions of the translation are those of `english`).
template <typename... Args>
std::string Format(const char* english, Args... args) {
  const std::string format = TranslateFormatText(english);
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format.c_str(), args...);
  return buffer;
}

// Sets (kind 1) or appends to (kind 2) the status text.
inline void Status(const std::string& text, int kind = 1) {
  if (TMainInterface* main = MainInterface())
    main->UserInterfaceCommand(static_cast<std::uint8_t>(kind), text);
}

}  // namespace velmar::rows
