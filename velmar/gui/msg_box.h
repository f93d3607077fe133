// The tool's message box: a text stream shown in a modal box when it goes
// out of scope, and the box itself. The box goes through a replaceable
// function so that tests can see what would be shown.
#pragma once

#include <string>

namespace gui {

// Flags of show_message_box, several may be set.
constexpr int mb_ok = 1;
constexpr int mb_cancel = 2;
constexpr int mb_yes_no = 4;
constexpr int mb_yes_no_default_no = 8;
constexpr int mb_icon_information = 16;
constexpr int mb_icon_error = 32;
constexpr int mb_icon_question = 64;

// Answers of show_message_box: the button clicked.
constexpr int mb_answer_yes = 2;
constexpr int mb_answer_ok = 4;
constexpr int mb_answer_no = 8;
constexpr int mb_answer_cancel = 16;

// The title used for an empty one.
const std::wstring& default_box_title();

// Shows the message modally, without parent, at the default position; an
// empty title becomes "Velm display upgrade". GUI thread only. Returns the
// toolkit's answer code.
int show_message_box(int flags, const std::wstring& message, const std::wstring& title);

// Installs the function that shows the boxes (given the final title); null
// restores the toolkit's box. Returns the previous one.
using message_box_fn = int (*)(int flags, const std::wstring& message, const std::wstring& title);
message_box_fn set_message_box_function(message_box_fn function);

// A text stream over a wide buffer.
class simple_stream_t {
 public:
  simple_stream_t& operator<<(const std::wstring& text) {
    buffer_ += text;
    return *this;
  }
  simple_stream_t& operator<<(const wchar_t* text) {
    buffer_ += text;
    return *this;
  }
  simple_stream_t& operator<<(long long value) {
    buffer_ += std::to_wstring(value);
    return *this;
  }
  const std::wstring& str() const { return buffer_; }

 private:
  std::wstring buffer_;
};

// Collects a message and shows it with an OK button when destroyed.
class msg_box_t : public simple_stream_t {
 public:
  explicit msg_box_t(std::wstring title = {}) : title_(std::move(title)) {}
  msg_box_t(const msg_box_t&) = delete;
  msg_box_t& operator=(const msg_box_t&) = delete;
  ~msg_box_t();

 private:
  int style_ = mb_ok;
  std::wstring title_;
  bool shown_ = false;
};

}  // namespace gui
