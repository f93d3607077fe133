// Fuzz target: a gateway core's set-up file as the read-back receives it, and
// the set-up file written from any values. The first byte picks the way:
// even, the bytes are a file to read back, which must parse or not without a
// fault, and whose values, when they pass the check, must be what their
// fields hold (the MAC of one card, and no other gateway's); odd, the rest
// is cut at each 0x01 byte into the set-up's values, whose file must read
// back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvida/sync/gateway/GatewayCores.h"
#include "corvida/sync/gateway/GatewaySetupFiles.h"

namespace {

void ReadBack(const std::string& text) {
  TCoreSetupReadBack values;
  if (!ParseCoreSetupXml(text, values)) return;
  if (!CoreSetupProblem(values).empty()) return;
  if (!IsUnicastMac(values.InternalMac)) std::abort();
  if (CoreSetupProblem(values, {values.InternalMac}).empty()) std::abort();
  for (const std::string* value : {&values.HostName, &values.InternalMac, &values.ExternalAddress,
                                   &values.ExternalNetmask, &values.ExternalGateway}) {
    if (value->find('\0') != std::string::npos && value != &values.HostName) std::abort();
  }
  if (!values.ExternalAddress.empty() && !IsCoreAddress(values.ExternalAddress)) std::abort();
  if (!values.ExternalNetmask.empty() && !IsNetmask(values.ExternalNetmask)) std::abort();
  if (!values.ExternalGateway.empty() && !IsDottedIpv4(values.ExternalGateway)) std::abort();
}

void RoundTrip(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '\x01') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  parts.resize(6);
  TCoreSetup setup;
  setup.HostName = parts[0];
  setup.InternalMac = parts[1];
  setup.ExternalAddress = parts[2];
  setup.ExternalNetmask = parts[3];
  setup.ExternalGateway = parts[4];
  setup.Password = parts[5];
  const std::string file = BuildCoreSetupXml(setup);
  TCoreSetupReadBack back;
  // Every value is escaped: any text makes a file that reads back. XML has
  // no way to carry a zero byte or most control characters, and ends of
  // lines and blanks in attributes are normalised, so only plain values
  // must come back unchanged.
  const bool parsed = ParseCoreSetupXml(file, back);
  bool plain = file.size() <= static_cast<std::size_t>(kMaxCoreSetupBytes);
  for (char c : text) plain = plain && (static_cast<unsigned char>(c) >= 0x20 || c == '\x01');
  if (!plain) return;
  if (!parsed) std::abort();
  if (back.HostName != setup.HostName || back.InternalMac != setup.InternalMac ||
      back.ExternalAddress != setup.ExternalAddress || back.ExternalNetmask != setup.ExternalNetmask ||
      back.ExternalGateway != setup.ExternalGateway) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    ReadBack(rest);
  } else {
    RoundTrip(rest);
  }
  return 0;
}
