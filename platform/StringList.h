// A list of texts, each carrying an object pointer: kept in the order entries
// were added or inserted (never sorted), searched without regard to ASCII
// letter case. The list does not own the objects.
#pragma once

#include <string>
#include <vector>

class TStringList {
 public:
  TStringList() = default;
  virtual ~TStringList() = default;

  int Count() const { return static_cast<int>(items_.size()); }

  // Appends an entry and returns its index.
  int Add(const std::string& text, void* object = nullptr);
  // Inserts an entry before `index` (0 to Count()); throws std::out_of_range
  // for any other index.
  void Insert(int index, const std::string& text, void* object = nullptr);
  // Removes the entry at `index`; throws std::out_of_range when there is none.
  void Delete(int index);
  void Clear() { items_.clear(); }

  // The index of the first entry whose text equals `text` without regard to
  // letter case; -1 when there is none.
  int IndexOf(const std::string& text) const;

  // Entry access; an index outside 0..Count()-1 throws std::out_of_range.
  const std::string& Strings(int index) const;
  void SetString(int index, const std::string& text);
  void* Objects(int index) const;
  void SetObject(int index, void* object);

 private:
  struct Item {
    std::string text;
    void* object;
  };
  const Item& At(int index) const;
  Item& At(int index);

  std::vector<Item> items_;
};
