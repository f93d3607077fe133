// The access-level table of the data sheet.
#include "platform/datasheet/AccessLevel.h"

#include <iterator>

namespace {

// Decides what each view shows from one constant table, with a letter and three display rules per
// access level. The level is the row's index, so the order of the rows carries meaning. The public
// functions check the level against the table's size, pick a rule and let Applies test it against
// the login mode.
enum class Shown { Never, Always, InMaintenance, InDebug };

struct AccessRule {
  const char* letter;
  Shown filter1;
  Shown filter2;
  Shown editing;
};

constexpr AccessRule kRules[] = {
    {"", Shown::Always, Shown::Always, Shown::Always},            // 0
    {"P", Shown::InDebug, Shown::InDebug, Shown::InMaintenance},  // 1
    {"R", Shown::Always, Shown::Never, Shown::Never},             // 2
    {"W", Shown::Never, Shown::Always, Shown::Always},            // 3
    {"H", Shown::Never, Shown::Never, Shown::Never},              // 4
    {"M", Shown::Always, Shown::Never, Shown::Never},             // 5
};

constexpr int kLoginMaintenance = 2;
constexpr int kLoginDebug = 3;

bool Applies(Shown shown, int loginMode) {
  switch (shown) {
    case Shown::Always:
      return true;
    case Shown::InMaintenance:
      return loginMode == kLoginMaintenance;
    case Shown::InDebug:
      return loginMode == kLoginDebug;
    case Shown::Never:
      break;
  }
  return false;
}

}  // namespace

const char* AccessLetter(std::uint8_t access) {
  return access < std::size(kRules) ? kRules[access].letter : "";
}

bool IsShownReadOnly(std::uint8_t access, char filter, int loginMode) {
  // Compares with the numbers 1 and 2, not the digits '1' and '2'. Coming first, it lets any other
  // filter show even a level outside the table.
  if (filter != 1 && filter != 2) return true;
  if (access >= std::size(kRules)) return false;
  return Applies(filter == 1 ? kRules[access].filter1 : kRules[access].filter2, loginMode);
}

bool IsShownEditing(std::uint8_t access, int loginMode) {
  // Level 1 is editable in login mode 2 but not in 3, where the read-only filters show it instead.
  return access < std::size(kRules) && Applies(kRules[access].editing, loginMode);
}
