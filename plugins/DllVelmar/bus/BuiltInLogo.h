// The door panel's built-in logo: the picture sent when LOGO.BIN beside the
// program cannot be read whole, and the picture the build delivers as that
// file. It needs nothing but the standard library, so the build's small logo
// writer compiles it on its own.
#pragma once

#include <string>

namespace velmar {

// The built-in 91 x 32 one-bit logo: width, height and 364 bytes of picture.
const std::string& BuiltInLogo();

}  // namespace velmar
