// The files a gateway core is set up with: its network set-up file, the
// device list file, and the read-back of the core's present set-up. Texts in
// the Windows code page, lines ending with CR LF; every value is escaped, so
// that any text makes well-formed XML.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The values of the network set-up file.
struct TCoreSetup {
  std::string HostName;
  std::string InternalNetmask, InternalGateway, InternalPort, InternalMac;
  std::string ExternalAddress, ExternalNetmask, ExternalGateway, ExternalPort, ExternalMac;
  std::string Password;
  std::string VideoLine;
};

// One device of the device list.
struct TCoreDevice {
  std::string Name, Kind, Type, Ip, NeuronId;
  std::string Primary;
  std::vector<std::string> Secondary;
};

// What the read-back takes of a core's set-up file; "" for what is missing.
struct TCoreSetupReadBack {
  std::string HostName;
  std::string InternalMac;
  std::string ExternalAddress, ExternalNetmask, ExternalGateway;
};

// `text` with & < > " and ' written as entities.
std::string XmlEscape(const std::string& text);

std::string BuildCoreSetupXml(const TCoreSetup& setup);
// The device entry of one device (it ends with CR LF).
std::string BuildCoreDeviceEntry(const TCoreDevice& device);
// The device list around the entries `entries`.
std::string BuildCoreDevicesXml(const std::string& entries);
// The secondary addresses of an address list text ("a,b,,c"): its items in
// order, empty ones and those equal to `primary` left out.
std::vector<std::string> SecondaryAddresses(const std::string& list, const std::string& primary);

// The largest set-up file a core's read-back takes.
inline constexpr std::int64_t kMaxCoreSetupBytes = 64 * 1024;

// The read-back values of a set-up file: from the NorvikCONFIG element, HOST
// name, NETWORK/INTERNAL/IP macaddress and NETWORK/EXTERNAL/IP address,
// netmask and gateway (a later element overwrites an earlier one), their
// references replaced (a reference to a zero byte is kept as one). False
// when the text is larger than kMaxCoreSetupBytes, is not well-formed, or its
// one root element is not NorvikCONFIG.
bool ParseCoreSetupXml(const std::string& text, TCoreSetupReadBack& values);

// Why read-back values cannot be stored, naming the field and its value;
// "" when they can. The internal MAC must be the MAC address of one card
// (IsUnicastMac) and none of `otherCoreMacs` (the plant's other gateways,
// compared by MacKey); the external address, netmask and gateway, each when
// given, a usable address, a network mask and a dotted IPv4 address; the
// host name may hold no control characters but blanks and control
// characters at its ends, which are trimmed. A value holds every character
// of the file's text, a referenced zero byte included, so a reference
// cannot cut it short. Translated.
std::string CoreSetupProblem(const TCoreSetupReadBack& values,
                             const std::vector<std::string>& otherCoreMacs = {});

// Whether `text` is a network mask: a dotted IPv4 address whose bits are one
// or more ones followed by zeros.
bool IsNetmask(const std::string& text);
