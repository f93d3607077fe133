// The program's command-line parameters: each is a static object that
// registers itself in one process-wide list, so that the application can
// describe them to the toolkit's parser and hand each its value. The values
// are read directly by the code that needs them.
#pragma once

#include <string>
#include <utility>

namespace details {

// One command-line parameter: its long name (without dashes), its
// description and the link to the parameter registered before it.
class cmd_line_text_t {
 public:
  cmd_line_text_t(std::wstring long_name, std::wstring description);
  cmd_line_text_t(const cmd_line_text_t&) = delete;
  cmd_line_text_t& operator=(const cmd_line_text_t&) = delete;
  virtual ~cmd_line_text_t();

  // Takes the option's value text; throws a standard exception when the
  // text does not suit the parameter's type.
  virtual void parse(const std::wstring& value) = 0;

  const std::wstring& long_name() const { return long_name_; }
  const std::wstring& description() const { return description_; }
  // The parameter registered before this one, or null.
  cmd_line_text_t* next() const { return next_; }

  // The parameter registered last (head of the list), or null.
  static cmd_line_text_t* head();

 private:
  std::wstring long_name_;
  std::wstring description_;
  cmd_line_text_t* next_;
};

}  // namespace details

// A parameter with a value of type T (int or std::wstring), which starts as
// the default given at construction.
template <class T>
class cmd_line_param_t : public details::cmd_line_text_t {
 public:
  cmd_line_param_t(std::wstring long_name, std::wstring description, T default_value)
      : cmd_line_text_t(std::move(long_name), std::move(description)), value_(std::move(default_value)) {}

  // int: the whole text as a decimal number, else std::bad_cast;
  // std::wstring: the text unchanged.
  void parse(const std::wstring& value) override;

  const T& value() const { return value_; }

 private:
  T value_;
};

template <>
void cmd_line_param_t<int>::parse(const std::wstring& value);
template <>
void cmd_line_param_t<std::wstring>::parse(const std::wstring& value);

// "debug" (default 0): a non-zero value shows the developer's controls.
extern cmd_line_param_t<int> cmd_line_debug;
// "emulate" (default empty): names a trace file to replay instead of
// opening a serial port.
extern cmd_line_param_t<std::wstring> cmd_line_emulate;
// "emulate-speed" (default 1): the replay's delays are divided by it.
extern cmd_line_param_t<int> cmd_line_emulate_speed;
