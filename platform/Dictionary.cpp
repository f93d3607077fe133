// Name-to-integer dictionary; the integer is kept in the entry's object slot.
#include "platform/Dictionary.h"

#include <cstdint>

int TDictionary::GetValue(const std::string& name) const {
  int index = IndexOf(name);
  return index < 0 ? -1 : static_cast<int>(reinterpret_cast<intptr_t>(Objects(index)));
}

void TDictionary::AddValue(const std::string& name, int value) {
  Add(name, reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}
