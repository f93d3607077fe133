// The edit mask of a masked edit.
#include "corvida/shell/EditMask.h"

#include <cctype>

namespace {
// Turns a mask text into a row of slots, one for each shown position, and keeps the typed
// characters in them. The constructor fixes the slots; afterwards only their values change,
// through SetText for a whole value or TypeChar and Backspace at a cursor the caller owns.
// EditText and Text read the same slots back as the shown text and as the value. A slot value of 0
// means empty, and a typed blank is stored as 0 too. The unsigned cast is needed because isdigit
// is undefined for negative char values.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
}  // namespace

TEditMask::TEditMask(const std::string& mask) {
  const std::size_t first = mask.find(';');
  // Without a ";" the position is npos and the whole text is the picture. "!90:00;1;_" splits into
  // the picture "!90:00", the save field "1" and the blank "_".
  const std::string picture = mask.substr(0, first);
  if (first != std::string::npos) {
    const std::size_t second = mask.find(';', first + 1);
    const std::string save =
        mask.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // Only an exact "0" leaves the literals out; an empty field, as in "00;;", keeps them.
    saveLiterals_ = save != "0";
    if (second != std::string::npos && second + 1 < mask.size()) blank_ = mask[second + 1];
  }
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const char c = picture[i];
    if (c == '!') {
      rightAligned_ = true;
    } else if (c == '0') {
      slots_.push_back({Kind::Required, 0, 0});
    } else if (c == '9') {
      slots_.push_back({Kind::Optional, 0, 0});
    } else if (c == '\\' && i + 1 < picture.size()) {
      // A backslash that ends the picture has no character to take, so it falls to the last branch
      // and is itself a literal.
      slots_.push_back({Kind::Literal, picture[++i], 0});
    } else {
      slots_.push_back({Kind::Literal, c, 0});
    }
  }
}

bool TEditMask::IsInput(std::size_t pos) const {
  return pos < slots_.size() && slots_[pos].kind != Kind::Literal;
}

bool TEditMask::Accepts(std::size_t pos, char c) const {
  if (!IsInput(pos)) return false;
  if (IsDigit(c)) return true;
  return c == ' ' && slots_[pos].kind == Kind::Optional;
}

std::string TEditMask::EditText() const {
  std::string text;
  for (const Slot& slot : slots_) {
    if (slot.kind == Kind::Literal)
      text += slot.literal;
    else
      text += slot.value && slot.value != ' ' ? slot.value : blank_;
  }
  return text;
}

std::string TEditMask::Text() const {
  std::string text;
  for (const Slot& slot : slots_) {
    if (slot.kind == Kind::Literal) {
      if (saveLiterals_) text += slot.literal;
    } else {
      // An empty position still adds a blank, so the characters after it keep their columns.
      text += slot.value ? slot.value : ' ';
    }
  }
  if (rightAligned_) {
    text.erase(0,
               text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  } else {
    const std::size_t last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
  }
  return text;
}

void TEditMask::SetText(const std::string& value) {
  Clear();
  std::string chars;
  for (char c : value) {
    bool literal = false;
    // Digits and blanks are kept even when the mask has them as literals, because they may be
    // input.
    if (!IsDigit(c) && c != ' ')
      for (const Slot& slot : slots_)
        if (slot.kind == Kind::Literal && slot.literal == c) literal = true;
    if (!literal) chars += c;
  }
  std::vector<std::size_t> inputs;
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (IsInput(i)) inputs.push_back(i);
  // Cutting the surplus first also keeps the unsigned subtraction below from wrapping round.
  if (chars.size() > inputs.size()) chars.resize(inputs.size());
  // With "!90:00" the value "9:30" loses its colon, leaving 3 characters for 4 inputs. The start
  // is 1, so they go to positions 1, 3 and 4, and position 0 stays empty.
  const std::size_t start = rightAligned_ ? inputs.size() - chars.size() : 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const std::size_t pos = inputs[start + i];
    // A refused character still uses up its position, so the ones after it do not shift.
    if (Accepts(pos, chars[i])) slots_[pos].value = chars[i] == ' ' ? 0 : chars[i];
  }
}

void TEditMask::Clear() {
  for (Slot& slot : slots_) slot.value = 0;
}

bool TEditMask::TypeChar(char c, std::size_t& cursor) {
  // The search runs on a copy, so a rejected key leaves the caller's cursor where it was.
  std::size_t pos = cursor;
  while (pos < slots_.size() && !IsInput(pos)) ++pos;
  if (!Accepts(pos, c)) return false;
  slots_[pos].value = c == ' ' ? 0 : c;
  ++pos;
  while (pos < slots_.size() && !IsInput(pos)) ++pos;
  cursor = pos;
  return true;
}

void TEditMask::ClearRange(std::size_t from, std::size_t to) {
  for (std::size_t pos = from; pos < to && pos < slots_.size(); ++pos)
    if (IsInput(pos)) slots_[pos].value = 0;
}

bool TEditMask::Backspace(std::size_t& cursor) {
  // A cursor beyond the end counts as the end. Literals on the way back are passed over, so one
  // key press always reaches an input position if there is one before the cursor.
  std::size_t pos = cursor < slots_.size() ? cursor : slots_.size();
  while (pos > 0) {
    --pos;
    if (IsInput(pos)) {
      slots_[pos].value = 0;
      cursor = pos;
      return true;
    }
  }
  return false;
}

bool TEditMask::IsComplete() const {
  // Optional positions do not count, and a blank cannot fill a required one.
  for (const Slot& slot : slots_)
    if (slot.kind == Kind::Required && !slot.value) return false;
  return true;
}
