// Tolerant reader of the configuration text of the data channels.
#include "corvida/bus/ConfigurationText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Decodes the five predefined entities; anything else after "&" stays as it is.
std::string DecodeEntities(std::string_view value) {
  // Most values hold no "&", so they are copied without the entity scan.
  if (value.find('&') == std::string_view::npos) return std::string(value);
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    bool decoded = false;
    if (value[i] == '&') {
      for (const auto& [entity, character] : kEntities) {
        // Near the end of the value substr gives a shorter piece, which matches no entity, so a
        // cut-off "&am" is copied through literally.
        if (value.substr(i, entity.size()) == entity) {
          out.push_back(character);
          // Moves past the whole entity in the source and never looks at the decoded character
          // again, so "&amp;lt;" gives "&lt;" and not "<".
          i += entity.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out.push_back(value[i++]);
  }
  return out;
}

}  // namespace

std::string TConfigurationElement::Attribute(std::string_view name) const {
  for (const auto& [key, value] : Attributes) {
    if (key == name) return value;
  }
  return {};
}

// Tells an absent attribute from one written without a value; Attribute answers the empty text for
// both.
bool TConfigurationElement::HasAttribute(std::string_view name) const {
  for (const auto& attribute : Attributes) {
    if (attribute.first == name) return true;
  }
  return false;
}

TConfigurationReader::TConfigurationReader(std::string text) : text_(std::move(text)) {}

// All progress is kept in pos_, and each pass of the loop either returns or moves it forward, so
// the loop ends on any input. `element` is assigned just before an answer of true.
bool TConfigurationReader::Next(TConfigurationElement& element) {
  const std::string_view text(text_);
  const std::size_t size = text.size();
  while (pos_ < size) {
    std::size_t open = text.find('<', pos_);
    // A "<" as the very last character has nothing after it to read, so the text counts as used
    // up. This check also keeps the read of text[pos_] below within bounds.
    if (open == std::string_view::npos || open + 1 >= size) {
      pos_ = size;
      return false;
    }
    pos_ = open + 1;
    char first = text[pos_];

    // Closing tags and stray "<" are not elements.
    if (first == '/' || IsBlank(first) || first == '<' || first == '>') {
      // Only a closing tag is skipped up to its ">". For the other cases pos_ stays on the
      // character after the "<", so in "<<a>" the second "<" is found next and starts the element
      // a.
      if (first == '/') {
        std::size_t close = text.find('>', pos_);
        pos_ = close == std::string_view::npos ? size : close + 1;
      }
      continue;
    }

    // Declarations, processing instructions, comments and other markup: an
    // element without a name.
    if (first == '?' || first == '!') {
      std::string_view terminator = ">";
      if (first == '?') terminator = "?>";
      if (text.substr(pos_, 3) == "!--") terminator = "-->";
      // The search starts behind the opening characters so that they cannot serve as part of the
      // terminator: in "<!-->" the dashes that open the comment do not also close it.
      std::size_t end = text.find(terminator, pos_ + (first == '!' && terminator == "-->" ? 3 : 1));
      pos_ = end == std::string_view::npos ? size : end + terminator.size();
      element = TConfigurationElement{};
      return true;
    }

    TConfigurationElement read;
    std::size_t nameEnd = pos_;
    // The first character was checked above, so the name has at least one character. NextNamed
    // relies on this: an empty name means markup.
    while (nameEnd < size && !IsBlank(text[nameEnd]) && text[nameEnd] != '/' && text[nameEnd] != '>')
      ++nameEnd;
    read.Name = std::string(text.substr(pos_, nameEnd - pos_));
    pos_ = nameEnd;

    // Attributes up to ">" or the end of the text.
    while (pos_ < size) {
      char c = text[pos_];
      if (c == '>') {
        ++pos_;
        break;
      }
      // A "/" between attributes is passed over like a blank, so "<a/>" and "<a>" read the same.
      if (IsBlank(c) || c == '/') {
        ++pos_;
        continue;
      }
      std::size_t keyEnd = pos_;
      // The key may be empty, as in "<a =5>". The pass still moves on, because the "=" is then
      // consumed below.
      while (keyEnd < size && !IsBlank(text[keyEnd]) && text[keyEnd] != '=' && text[keyEnd] != '>' &&
             text[keyEnd] != '/') {
        ++keyEnd;
      }
      std::string key(text.substr(pos_, keyEnd - pos_));
      pos_ = keyEnd;
      // Looks past blanks for the "=" without moving pos_. In "a b=1" no "=" follows a, so a gets
      // the empty value and b is read by the next pass.
      std::size_t look = pos_;
      while (look < size && IsBlank(text[look])) ++look;
      std::string value;
      if (look < size && text[look] == '=') {
        pos_ = look + 1;
        while (pos_ < size && IsBlank(text[pos_])) ++pos_;
        if (pos_ < size && (text[pos_] == '"' || text[pos_] == '\'')) {
          char quote = text[pos_];
          std::size_t end = text.find(quote, pos_ + 1);
          if (end == std::string_view::npos) end = size;
          value = DecodeEntities(text.substr(pos_ + 1, end - pos_ - 1));
          pos_ = end < size ? end + 1 : size;
        } else {
          // A "/" does not end a bare value, so a device path such as port=/dev/ttyS0 is read
          // whole. With "port=>" the value is empty and pos_ stays on the ">", which then ends the
          // element.
          std::size_t end = pos_;
          while (end < size && !IsBlank(text[end]) && text[end] != '>') ++end;
          value = DecodeEntities(text.substr(pos_, end - pos_));
          pos_ = end;
        }
      }
      read.Attributes.emplace_back(std::move(key), std::move(value));
    }
    element = std::move(read);
    return true;
  }
  return false;
}

// Reads into a local element, so the caller's stays untouched even when markup was skipped before
// the text ran out.
bool TConfigurationReader::NextNamed(TConfigurationElement& element) {
  TConfigurationElement read;
  while (Next(read)) {
    if (!read.Name.empty()) {
      element = std::move(read);
      return true;
    }
  }
  return false;
}

// Keeps the nameless markup elements too. Reusing the moved-from `element` is fine because Next
// replaces it as a whole.
std::vector<TConfigurationElement> ReadConfigurationElements(std::string text) {
  std::vector<TConfigurationElement> elements;
  TConfigurationReader reader(std::move(text));
  TConfigurationElement element;
  while (reader.Next(element)) elements.push_back(std::move(element));
  return elements;
}

bool ReadSerialConfiguration(const std::string& text, std::string& port) {
  TConfigurationReader reader(text);
  TConfigurationElement element;
  while (reader.Next(element)) {
    if (element.Name != "SERIAL") continue;
    // With "<SERIAL port=><SERIAL port=COM3>" the first element empties `port` and the loop goes
    // on; the second sets COM3 and ends it.
    port = element.Attribute("port");
    if (!port.empty()) return true;
  }
  return false;
}

bool ReadRemoteConfiguration(const std::string& text, std::string& ip, std::string& port) {
  TConfigurationReader reader(text);
  TConfigurationElement element;
  if (!reader.NextNamed(element) || element.Name != "REMOTE") return false;
  ip = element.Attribute("ip");
  port = element.Attribute("port");
  return !ip.empty() && !port.empty();
}
