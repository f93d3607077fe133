// The tolerant reader of a data channel's configuration text: one XML-ish
// element per channel, as the program writes it (attribute values without
// quotes, elements never closed) and as well-formed XML would write it. The
// reader never fails: whatever it cannot make sense of it skips.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The declaration the program writes in front of every configuration element.
inline constexpr char kConfigurationDeclaration[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";

// One element of a configuration text: its name and its attributes in the
// order written. A declaration ("<?...?>"), a comment ("<!--...-->") or other
// markup ("<!...>") is an element without a name and without attributes.
struct TConfigurationElement {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;

  // The value of the first attribute called `name` (names compare
  // case-sensitively); empty when there is none.
  std::string Attribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
};

// Reads the elements of a configuration text in the order they start. Rules:
// - "<" followed by a name starts an element; its name runs to a blank, "/",
//   ">" or the end of the text. Closing tags ("</...>") and text between
//   elements are skipped.
// - An attribute is a name, optionally followed by "=" (blanks allowed around
//   it) and a value. A value is in double or single quotes (an unterminated
//   quote runs to the end of the text), or bare, ending at the first blank or
//   ">". An attribute without "=" has the empty value. The entities &lt; &gt;
//   &amp; &quot; &apos; are decoded in values.
// - An element ends at ">" or at the end of the text; it need not be closed.
class TConfigurationReader {
 public:
  explicit TConfigurationReader(std::string text);

  // Fills `element` with the next element and answers true; answers false,
  // leaving `element` alone, when the text holds no further element.
  bool Next(TConfigurationElement& element);

  // The next element that has a name, skipping declarations and comments;
  // false when there is none.
  bool NextNamed(TConfigurationElement& element);

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

// All elements of `text`, in order (a convenience over TConfigurationReader).
std::vector<TConfigurationElement> ReadConfigurationElements(std::string text);

// The reading rule of the serial kind: reads the elements from the start until
// a SERIAL element whose port attribute is not empty. Each SERIAL element met
// replaces `port`, even with an empty value. True when a non-empty port was
// found.
bool ReadSerialConfiguration(const std::string& text, std::string& port);

// The reading rule of the TCP/IP kind: the first element with a name must be
// REMOTE; its ip and port attributes are then stored in `ip` and `port` (an
// absent attribute gives the empty text), and the answer is true when both
// are non-empty. Any other first element leaves both alone and answers false.
// A leading declaration or comment is skipped, so that the text the program
// writes (declaration, then the element) reads back.
bool ReadRemoteConfiguration(const std::string& text, std::string& ip, std::string& port);
