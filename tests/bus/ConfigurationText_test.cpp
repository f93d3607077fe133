// The tolerant reader of channel configuration texts.
#include "corvida/bus/ConfigurationText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Elements written as "name{key=value,...}" for compact comparison.
std::string Summary(const std::string& text) {
  std::string out;
  for (const auto& element : ReadConfigurationElements(text)) {
    // The separator goes in before every element but the first, so the expected strings need no
    // trailing blank, and a text without elements gives an empty string.
    if (!out.empty()) out += ' ';
    // A nameless element, such as a declaration or comment, comes out as a bare "{}", which keeps
    // it visible in the comparison.
    out += element.Name + "{";
    for (std::size_t i = 0; i < element.Attributes.size(); ++i) {
      if (i) out += ',';
      out += element.Attributes[i].first + "=" + element.Attributes[i].second;
    }
    out += "}";
  }
  return out;
}

TEST(ConfigurationText, ReadsWhatTheProgramAndWellFormedXmlWrite) {
  struct Case {
    const char* name;
    std::string text;
    std::string elements;
  };
  // Held as a std::string so that + can join it to the literals below. The reader reports the
  // declaration as one nameless element, hence the leading "{}" in rows that use it.
  const std::string decl = kConfigurationDeclaration;
  // An unquoted value ends at a blank, at '>' or at the end of the text, while a quoted one runs
  // to its matching quote and may contain both. An attribute with no value is kept with an empty
  // one. Markup opening with '<!' or '<?' yields a nameless element, but closing tags and a stray
  // '<' yield nothing.
  const std::vector<Case> cases = {
      {"serial form as written", decl + "<SERIAL port=COM3>", "{} SERIAL{port=COM3}"},
      {"remote form as written", decl + "<REMOTE ip=10.0.0.5 port=5001>", "{} REMOTE{ip=10.0.0.5,port=5001}"},
      {"remote form, quoted and closed", "<REMOTE ip=\"10.0.0.5\" port=\"5001\" />",
       "REMOTE{ip=10.0.0.5,port=5001}"},
      {"single quotes and blanks around =", "<SERIAL port = '/dev/ttyUSB0' >", "SERIAL{port=/dev/ttyUSB0}"},
      {"quoted value keeps blanks and >", "<A v=\"a b>c\">", "A{v=a b>c}"},
      {"empty values", "<SERIAL port=><SERIAL port=\"\"><SERIAL port>",
       "SERIAL{port=} SERIAL{port=} SERIAL{port=}"},
      {"element never closed, text ends inside it", "<SERIAL port=COM2", "SERIAL{port=COM2}"},
      {"unterminated quote runs to the end", "<SERIAL port=\"COM2", "SERIAL{port=COM2}"},
      {"closing tags and text between are skipped", "<A x=1>text</A> <B/>", "A{x=1} B{}"},
      {"comments and declarations have no name", "<!-- a <B> c --><?pi x?><!DOCTYPE d><C>", "{} {} {} C{}"},
      {"names keep their case", "<serial port=COM1><SERIAL Port=COM2>",
       "serial{port=COM1} SERIAL{Port=COM2}"},
      {"entities in values", "<A v=\"&lt;&amp;&gt;&quot;&apos;&unknown;\">", "A{v=<&>\"'&unknown;}"},
      {"nothing to read", "just text < > </ <", ""},
      {"empty text", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Summary(c.text), c.elements) << c.name;
}

TEST(ConfigurationText, ReaderWalksElementsAndFindsNamedOnes) {
  TConfigurationReader reader(std::string(kConfigurationDeclaration) +
                              "<SERIAL port=><SERIAL port=COM2><SERIAL port=COM4>");
  TConfigurationElement element;
  // NextNamed passes over the nameless element of the declaration; Next would have stopped there
  // first.
  ASSERT_TRUE(reader.NextNamed(element));
  EXPECT_EQ(element.Name, "SERIAL");
  // An attribute written without a value still counts as present, so HasAttribute can tell "port="
  // from no port at all, where the value alone could not.
  EXPECT_TRUE(element.HasAttribute("port"));
  EXPECT_EQ(element.Attribute("port"), "");
  // The same element object is reused; reading COM2 shows that Next replaced the earlier empty
  // port instead of adding a second one behind it.
  ASSERT_TRUE(reader.Next(element));
  EXPECT_EQ(element.Attribute("port"), "COM2");
  EXPECT_FALSE(element.HasAttribute("PORT"));
  ASSERT_TRUE(reader.Next(element));
  EXPECT_EQ(element.Attribute("port"), "COM4");
  EXPECT_FALSE(reader.Next(element));
  EXPECT_EQ(element.Attribute("port"), "COM4");  // left alone at the end
}

}  // namespace

namespace {

// The out parameter has three outcomes. A non-empty port is stored and the result is true; a
// SERIAL element with only an empty port stores "" and gives false; without a SERIAL element the
// caller's string is left alone. In "empty, then COM2" the search goes past the empty element and
// ends with COM2.
TEST(ConfigurationText, SerialRuleTakesTheFirstNonEmptyPort) {
  const std::string decl = kConfigurationDeclaration;
  struct Case {
    const char* name;
    std::string text;
    bool found;
    std::string port;
  };
  const std::vector<Case> cases = {
      {"declaration and bare value", decl + "<SERIAL port=COM3>", true, "COM3"},
      {"empty port", decl + "<SERIAL port=>", false, ""},
      {"no SERIAL element", decl + "<REMOTE ip=1.2.3.4 port=5001>", false, "unchanged"},
      {"lower-case name", "<serial port=COM1>", false, "unchanged"},
      {"empty, then COM2", "<SERIAL port=\"\"><SERIAL port=COM2>", true, "COM2"},
      {"COM2, then COM4", "<SERIAL port=COM2><SERIAL port=COM4>", true, "COM2"},
  };
  for (const auto& c : cases) {
    // The starting text differs from every port in the table, so a string that was emptied can be
    // told from one that was not touched.
    std::string port = "unchanged";
    EXPECT_EQ(ReadSerialConfiguration(c.text, port), c.found) << c.name;
    EXPECT_EQ(port, c.port) << c.name;
  }
}

// The first named element decides: a declaration before it is passed over, but a SERIAL there ends
// the search even if a REMOTE follows. Address and port are stored separately, so an incomplete
// element still hands over the half it has and the result is false.
TEST(ConfigurationText, RemoteRuleReadsTheFirstElementOnly) {
  const std::string decl = kConfigurationDeclaration;
  struct Case {
    const char* name;
    std::string text;
    bool complete;
    std::string ip, port;
  };
  const std::vector<Case> cases = {
      {"the connection form's format", "<REMOTE ip=\"10.0.0.5\" port=\"5001\" />", true, "10.0.0.5", "5001"},
      {"as the channel writes it", decl + "<REMOTE ip=10.0.0.5 port=5001>", true, "10.0.0.5", "5001"},
      {"empty address", "<REMOTE ip=\"\" port=\"5001\" />", false, "", "5001"},
      {"no port attribute", "<REMOTE ip=10.0.0.5>", false, "10.0.0.5", ""},
      {"another first element", "<SERIAL port=COM1><REMOTE ip=10.0.0.5 port=5001>", false, "-", "-"},
      {"empty text", "", false, "-", "-"},
  };
  for (const auto& c : cases) {
    // The "-" marks a value never written, as opposed to the "" that a missing or empty attribute
    // leaves behind.
    std::string ip = "-";
    std::string port = "-";
    EXPECT_EQ(ReadRemoteConfiguration(c.text, ip, port), c.complete) << c.name;
    EXPECT_EQ(ip, c.ip) << c.name;
    EXPECT_EQ(port, c.port) << c.name;
  }
}

}  // namespace
