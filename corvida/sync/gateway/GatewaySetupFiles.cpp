// Writing and reading the gateway set-up files.
#include "corvida/sync/gateway/GatewaySetupFiles.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <utility>

#include "corvida/sync/gateway/GatewayCores.h"
#include "corvida/sync/identify/IdentifyText.h"
#include "platform/Translation.h"

namespace {

// Turns gateway set-up values into XML text and reads a core's set-up text back into values. The
// writing functions join the text by hand, pass single values through XmlEscape and end each line
// with kEol. Reading takes two steps: ParseCoreSetupXml judges the size and structure and fills a
// TCoreSetupReadBack, then CoreSetupProblem judges the values in it. A successful parse alone
// therefore doesn't mean the values can be used. Nothing here opens a file or a connection, and
// the functions share no changing state.
const char kEol[] = "\r\n";

std::string IpLine(const std::string& address, const std::string& netmask, const std::string& gateway,
                   const std::string& port, const std::string& mac) {
  return "   <IP    address=\"" + XmlEscape(address) + "\"    netmask=\"" + XmlEscape(netmask) +
         "\"    gateway=\"" + XmlEscape(gateway) + "\"    port=\"" + XmlEscape(port) + "\"    macaddress=\"" +
         XmlEscape(mac) + "\"   />" + kEol;
}

// A UTF-8 encoding of `code`, as the XML reader writes a character
// reference.
void AppendCodePoint(std::string& text, unsigned long code) {
  // The number of bytes grows with the code: 0xE8 is below 0x800 and becomes 0xC3 0xA8. Code 0
  // takes this first branch and adds a real zero byte.
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // DecodeReferences lets no code above 0x10FFFF through, so the first byte here is at most
    // 0xF4.
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The value of `raw` (an attribute as the file holds it) with its entity and
// character references replaced, each character counted: a reference to a
// zero byte or another control character stays in the value, where the
// checks see it, instead of ending the text there. A reference the reader
// does not know stays as it is.
std::string DecodeReferences(const char* raw) {
  // The names include the semicolon, so "&lt" without one is not replaced. The text is read in one
  // pass: "&amp;lt;" gives "&lt;", and that result is not decoded a second time.
  static const std::pair<const char*, char> kEntities[] = {
      {"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
  std::string text;
  for (const char* p = raw; *p != '\0';) {
    if (*p != '&') {
      text += *p++;
      continue;
    }
    const char* name = p + 1;
    bool done = false;
    for (const auto& [entity, c] : kEntities) {
      const std::size_t length = std::char_traits<char>::length(entity);
      if (std::strncmp(name, entity, length) == 0) {
        text += c;
        p = name + length;
        done = true;
        break;
      }
    }
    if (!done && *name == '#') {
      // Only a small x marks a hexadecimal number. "&#X41;" finds no decimal digit after the "#"
      // and stays as written.
      const bool hex = name[1] == 'x';
      const char* digits = name + (hex ? 2 : 1);
      const char* end = digits;
      unsigned long code = 0;
      // The limit is tested before each digit, so a long run of digits stops soon after passing
      // 0x10FFFF and cannot overflow `code`. For "&#65;" the code goes 6, then 65.
      while (code <= 0x10FFFF && (hex ? std::isxdigit(static_cast<unsigned char>(*end))
                                      : std::isdigit(static_cast<unsigned char>(*end)))) {
        const char c = *end++;
        const unsigned long digit = std::isdigit(static_cast<unsigned char>(c))
                                        ? static_cast<unsigned long>(c - '0')
                                        : static_cast<unsigned long>(std::tolower(c) - 'a' + 10);
        code = code * (hex ? 16 : 10) + digit;
      }
      // At least one digit, the closing semicolon and a code in range are all needed; otherwise
      // `p` has not moved and the reference is kept as text.
      if (end != digits && *end == ';' && code <= 0x10FFFF) {
        AppendCodePoint(text, code);
        p = end + 1;
        done = true;
      }
    }
    // Copies the ampersand alone; the characters after it then go through the loop as ordinary
    // text, so nothing is lost and the loop moves on.
    if (!done) text += *p++;
  }
  return text;
}

// A missing attribute gives the same empty text as an empty one, so callers cannot tell the two
// apart.
std::string Attribute(const pugi::xml_node& node, const char* name) {
  return DecodeReferences(node.attribute(name).value());
}

}  // namespace

// Works character by character on the input, so the ampersands it adds are not escaped again:
// "a<b&c" gives "a&lt;b&amp;c". Control characters and bytes above 0x7F pass unchanged.
std::string XmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&apos;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The element and attribute names must stay in step with those ParseCoreSetupXml looks for. Values
// are escaped but not converted to the encoding the first line declares, so their bytes must
// already suit it.
std::string BuildCoreSetupXml(const TCoreSetup& s) {
  std::string text;
  text += std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + kEol;
  text += std::string("<!-- Configurazion file for Norvik -->") + kEol;
  text += std::string("<!-- Corvida version=\"5.0\" -->") + kEol;
  text += std::string("<NorvikCONFIG>") + kEol;
  text += " <HOST name=\"" + XmlEscape(s.HostName) + "\"/>" + kEol;
  text += std::string(" <NETWORK>") + kEol;
  text += std::string("  <INTERNAL>") + kEol;
  // The internal side has no address in TCoreSetup's use here; the attribute is still written,
  // empty.
  text += IpLine("", s.InternalNetmask, s.InternalGateway, s.InternalPort, s.InternalMac);
  text += std::string("  </INTERNAL>") + kEol;
  text += std::string("  <EXTERNAL>") + kEol;
  text += IpLine(s.ExternalAddress, s.ExternalNetmask, s.ExternalGateway, s.ExternalPort, s.ExternalMac);
  text += std::string("  </EXTERNAL>") + kEol;
  text += std::string(" </NETWORK>") + kEol;
  text += " <PASSWORD value=\"" + XmlEscape(s.Password) + "\"/>" + kEol;
  text += " <VIDEO line=\"" + XmlEscape(s.VideoLine) + "\"/>" + kEol;
  text += std::string("</NorvikCONFIG>") + kEol;
  return text;
}

// Gives one DEVICE element with its primary address and a line for each secondary one. The entries
// are meant to be joined and handed to BuildCoreDevicesXml.
std::string BuildCoreDeviceEntry(const TCoreDevice& d) {
  std::string text = "  <DEVICE    name=\"" + XmlEscape(d.Name) + "\"    kind=\"" + XmlEscape(d.Kind) +
                     "\"    type=\"" + XmlEscape(d.Type) + "\"    ip=\"" + XmlEscape(d.Ip) +
                     "\"    neuronid=\"" + XmlEscape(d.NeuronId) + "\"  >" + kEol;
  text += std::string("  <SYSTEMVyr>") + kEol;
  text += "   <ADDRESS primary=\"" + XmlEscape(d.Primary) + "\" />" + kEol;
  for (const std::string& address : d.Secondary) {
    text += "   <ADDRESS secondary=\"" + XmlEscape(address) + "\" />" + kEol;
  }
  text += std::string("  </SYSTEMVyr>") + kEol;
  text += std::string("  </DEVICE>") + kEol;
  return text;
}

// `entries` goes in unescaped because it is already markup; escaping it would turn the device
// elements into plain text. Empty entries give a DEVICES element with nothing in it.
std::string BuildCoreDevicesXml(const std::string& entries) {
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") + kEol +
         "<!-- Configured devices -->" + kEol + "<!-- Corvida version=\"5.0\" -->" + kEol + "<DEVICES>" +
         kEol + entries + "</DEVICES>" + kEol;
}

// Keeps the order and any repeats, and drops empty items and the primary: "5,7,,9" with primary
// "7" gives "5" and "9". Blanks are not trimmed, so " 7" would not match the primary "7".
std::vector<std::string> SecondaryAddresses(const std::string& list, const std::string& primary) {
  std::vector<std::string> result;
  std::size_t start = 0;
  // After a trailing comma `start` equals the list's size, which substr still accepts; it gives an
  // empty item that is skipped.
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::string item =
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty() && item != primary) result.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return result;
}

// Every failure returns before the first assignment, so `values` is untouched on false. On true, a
// field whose element is absent keeps what it held before, so callers should pass a fresh object.
bool ParseCoreSetupXml(const std::string& text, TCoreSetupReadBack& values) {
  if (static_cast<std::int64_t>(text.size()) > kMaxCoreSetupBytes) return false;
  pugi::xml_document document;
  // The bytes stay as they are (Windows code page), whatever the declaration
  // says. References are replaced here, value by value (Attribute).
  if (!document.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_escapes,
                            pugi::encoding_utf8)) {
    return false;
  }
  // One document, one root: a second root is not a set-up file.
  pugi::xml_node root;
  for (const pugi::xml_node& node : document.children()) {
    // Text or other nodes beside the root don't count as a second root.
    if (node.type() != pugi::node_element) continue;
    if (root) return false;
    root = node;
  }
  if (!root || std::string(root.name()) != "NorvikCONFIG") return false;
  {
    const pugi::xml_node& config = root;
    for (const pugi::xml_node& child : config.children()) {
      const std::string name = child.name();
      if (name == "HOST") {
        values.HostName = Attribute(child, "name");
      } else if (name == "NETWORK") {
        for (const pugi::xml_node& side : child.children()) {
          const std::string sideName = side.name();
          // From the internal side only the MAC address is taken, and the ports of both sides are
          // ignored. If an IP element is repeated, the last one wins.
          for (const pugi::xml_node& ip : side.children("IP")) {
            if (sideName == "INTERNAL") {
              values.InternalMac = Attribute(ip, "macaddress");
            } else if (sideName == "EXTERNAL") {
              values.ExternalAddress = Attribute(ip, "address");
              values.ExternalNetmask = Attribute(ip, "netmask");
              values.ExternalGateway = Attribute(ip, "gateway");
            }
          }
        }
      }
    }
  }
  return true;
}

bool IsNetmask(const std::string& text) {
  in_addr address{};
  if (!IsDottedIpv4(text) || inet_pton(AF_INET, text.c_str(), &address) != 1) return false;
  // The address arrives in network byte order; the bit test needs the first octet in the highest
  // bits.
  const std::uint32_t bits = ntohl(address.s_addr);
  // Ones then zeros: the inverse plus one is a power of two, and not all zeros.
  const std::uint32_t inverse = ~bits;
  return bits != 0 && (inverse & (inverse + 1)) == 0;
}

namespace {

// A value as a message shows it: in quotes, control characters as "?", long
// values cut.
std::string Shown(const std::string& value) {
  // Counted in bytes of the value; the quotes and the dots come on top.
  constexpr std::size_t kLongest = 40;
  std::string shown;
  for (std::size_t i = 0; i < value.size() && i < kLongest; ++i) {
    // As a signed char, a byte above 0x7F would be negative and be taken for a control character.
    const unsigned char c = static_cast<unsigned char>(value[i]);
    shown += c < 0x20 || c == 0x7F ? '?' : value[i];
  }
  if (value.size() > kLongest) shown += "...";
  return "\"" + shown + "\"";
}

// `field` (a translated caption) `what` (translated), then the value.
std::string FieldProblem(const std::string& field, const std::string& what, const std::string& value) {
  return "\"" + field + "\" " + what + " " + Shown(value);
}

// Goes by the string's length, so a zero byte decoded from "&#0;" is found too.
bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

// Returns the message for the first check that fails, or an empty string when the values can be
// stored. The external fields may be empty; the internal MAC address gets no such exemption.
std::string CoreSetupProblem(const TCoreSetupReadBack& values,
                             const std::vector<std::string>& otherCoreMacs) {
  if (!IsMacAddress(values.InternalMac)) {
    return FieldProblem(Translate("MAC Address"), Translate("is not a MAC address:"), values.InternalMac);
  }
  // The core is found by this MAC: one no card can have, or another core's,
  // would lose it.
  if (!IsUnicastMac(values.InternalMac)) {
    return FieldProblem(Translate("MAC Address"), Translate("is not the address of one network card:"),
                        values.InternalMac);
  }
  // Compared by MacKey rather than as written. The caller must leave the core's own MAC address
  // out of the list, or its own set-up would be refused as a duplicate.
  for (const std::string& other : otherCoreMacs) {
    if (MacKey(other) == MacKey(values.InternalMac)) {
      return FieldProblem(Translate("MAC Address"), Translate("is another gateway's MAC address:"),
                          values.InternalMac);
    }
  }
  if (!values.ExternalAddress.empty() && !IsCoreAddress(values.ExternalAddress)) {
    return FieldProblem(Translate("External IP"), Translate("is not an address a gateway can have:"),
                        values.ExternalAddress);
  }
  if (!values.ExternalNetmask.empty() && !IsNetmask(values.ExternalNetmask)) {
    return FieldProblem(Translate("External netmask"), Translate("is not a network mask:"),
                        values.ExternalNetmask);
  }
  if (!values.ExternalGateway.empty() && !IsDottedIpv4(values.ExternalGateway)) {
    return FieldProblem(Translate("External default gateway"), Translate("is not an IPv4 address:"),
                        values.ExternalGateway);
  }
  // The test runs on the trimmed name, but the message shows the name as it was read.
  if (HasControlCharacter(TrimBlanks(values.HostName))) {
    return FieldProblem(Translate("Description"), Translate("holds control characters:"), values.HostName);
  }
  return {};
}
