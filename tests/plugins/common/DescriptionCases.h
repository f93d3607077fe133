// What a device's description comes back as when a family reads the device
// back, whatever the family: the cases every family's bus test runs through
// its own read-back. The host's device font is the default one, code page
// 437, where 0x82 is "é" and 0x80 is "Ç" (0xE9 and 0xC7 in code page 1252).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/tree/TreeNodes.h"

namespace description_cases {

// The node's name before each read-back.
inline const std::string kNodeName =
    "Entr\xE9"
    "e";

// `text` as the 16 bytes of a device's description field, zero-padded.
inline std::string Held(const std::string& text) {
  std::string held = text;
  held.resize(16, '\0');
  return held;
}

// Reads the device back through `readBack` (true when done) once for each
// description `hold` puts on the device, and checks the node's text: a
// non-ASCII description comes back as it was typed, a device in its factory
// state (16 blanks) leaves the name, a first byte 0x80 is a character, and
// the device's flag bit on the first character is dropped.
inline void ExpectDescriptionsComeBackAsTyped(TTreeNode* node,
                                              const std::function<void(const std::string&)>& hold,
                                              const std::function<bool()>& readBack) {
  struct Case {
    const char* name;
    std::string held;
    std::string expected;
  } const cases[] = {
      {"code page 437",
       Held("Sal\x82"
            "n 2"),
       "Sal\xE9"
       "n 2"},
      {"factory state", std::string(16, ' '), kNodeName},
      {"first byte 0x80",
       Held("\x80"
            "ancello"),
       "\xC7"
       "ancello"},
      {"flag on the first character",
       Held("\xC8"
            "all "),
       "Hall"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    node->SetText(kNodeName);
    hold(c.held);
    ASSERT_TRUE(readBack());
    EXPECT_EQ(node->Text(), c.expected);
  }
}

}  // namespace description_cases
