// String list with objects.
#include "platform/StringList.h"

#include <stdexcept>

#include "platform/TextFunctions.h"

// Keeps texts and their object pointers together as items of one vector, so inserting or deleting
// moves both. Access by index goes through At, which holds the range check; Insert checks for
// itself because it also accepts Count().
int TStringList::Add(const std::string& text, void* object) {
  items_.push_back({text, object});
  return Count() - 1;
}

void TStringList::Insert(int index, const std::string& text, void* object) {
  if (index < 0 || index > Count())
    throw std::out_of_range("TStringList::Insert: index " + std::to_string(index));
  items_.insert(items_.begin() + index, {text, object});
}

void TStringList::Delete(int index) {
  // Called only for its range check, since erasing at an invalid position is undefined.
  At(index);
  items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(const std::string& text) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameText(items_[size_t(i)].text, text)) return i;
  }
  return -1;
}

const std::string& TStringList::Strings(int index) const { return At(index).text; }

void TStringList::SetString(int index, const std::string& text) { At(index).text = text; }

void* TStringList::Objects(int index) const { return At(index).object; }

void TStringList::SetObject(int index, void* object) { At(index).object = object; }

const TStringList::Item& TStringList::At(int index) const {
  // The test for negative comes first, before the cast to size_t below.
  if (index < 0 || index >= Count()) throw std::out_of_range("TStringList: index " + std::to_string(index));
  return items_[size_t(index)];
}

TStringList::Item& TStringList::At(int index) {
  // Reuses the const overload's check; casting const away is allowed because this object is not
  // const here.
  return const_cast<Item&>(static_cast<const TStringList&>(*this).At(index));
}
