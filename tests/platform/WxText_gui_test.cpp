// wxString conversions through the window code page (no display needed).
#include <gtest/gtest.h>

#include "platform/CodePages.h"
#include "platform/wx/WxText.h"

namespace {

// Checks conversion between byte strings and wxString in both directions under a chosen window
// code page; the page outlives a test, so each test sets its own and teardown puts 1252 back.
class WxText : public testing::Test {
 protected:
  void TearDown() override { SetWindowCodePage(1252); }
};

TEST_F(WxText, WesternTextRoundTrips) {
  SetWindowCodePage(1252);
  wxString text = ToWx("Caf\xE9 \x80 5");
  EXPECT_EQ(text, wxString::FromUTF8("Caf\xC3\xA9 \xE2\x82\xAC 5"));
  EXPECT_EQ(FromWx(text), "Caf\xE9 \x80 5");
  EXPECT_EQ(ToWx(""), wxString());
  EXPECT_EQ(FromWx(wxString()), "");
}

TEST_F(WxText, FollowsTheWindowCodePage) {
  SetWindowCodePage(1251);
  wxString text = ToWx("\xC0\xE9");
  EXPECT_EQ(text, wxString::FromUTF8("\xD0\x90\xD0\xB9"));
  EXPECT_EQ(FromWx(text), "\xC0\xE9");
  // A character the page lacks becomes "?".
  EXPECT_EQ(FromWx(wxString::FromUTF8("\xC3\xA9")), "?");
}

TEST_F(WxText, UndefinedByteStaysVisible) {
  SetWindowCodePage(1252);
  wxString text = ToWx("a\x81z");
  // Byte 81 hex has no character in page 1252, yet it must keep its place between "a" and "z".
  EXPECT_EQ(text.length(), 3u);
}

}  // namespace
