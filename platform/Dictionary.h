// A name-to-integer dictionary: a string list whose entries carry an integer.
// Names compare without regard to letter case; a name added twice keeps both
// entries and a lookup finds the first.
#pragma once

#include <string>

#include "platform/StringList.h"

class TDictionary : public TStringList {
 public:
  // The integer of the first entry named `name`; -1 when there is none.
  int GetValue(const std::string& name) const;
  // Appends an entry, even when the name is already there.
  void AddValue(const std::string& name, int value);
};
