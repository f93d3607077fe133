// System error texts.
#include "platform/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A number without a known text is put into the message itself, read as unsigned: 4294967295 must
// not come out as -1.
TEST(SystemError, KnownAndUnknownNumbers) {
  EXPECT_EQ(FormatSystemError(ENOENT), "No such file or directory");
  EXPECT_EQ(FormatSystemError(EACCES), "Permission denied");
  EXPECT_EQ(FormatSystemError(99999), "Unknown error: 99999");
  EXPECT_EQ(FormatSystemError(4294967295ul), "Unknown error: 4294967295");
}

}  // namespace
