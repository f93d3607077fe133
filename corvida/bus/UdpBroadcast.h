// UDP broadcast and the description of the computer's network interfaces, as
// the gateway discovery sends them: the description line ("addresses masks
// gateways") and two senders that broadcast a text on a UDP port. Every call
// makes its own socket. GUI thread only.
#pragma once

#include <string>
#include <vector>

// One network adapter as the description lists it: its IPv4 addresses with
// their masks (same order) and its default gateways, all dotted decimal.
struct TNetAdapterInfo {
  std::vector<std::string> Addresses;
  std::vector<std::string> Masks;
  std::vector<std::string> Gateways;
};

// The description of `adapters`: the address list, a blank, the mask list, a
// blank and the gateway list, each list joined by ","; an address or gateway
// that is shorter than two characters or "0.0.0.0" is left out (an address
// with its mask). The empty text when all three lists are empty.
std::string FormatInterfaceDescription(const std::vector<TNetAdapterInfo>& adapters);

// The computer's adapters that are up, loopback left out, in the order the
// system lists them; their default gateways come from the routing table.
std::vector<TNetAdapterInfo> ReadNetAdapters();

// Every IPv4 address of every network interface of the computer, loopback
// and interfaces that are down included; none when they cannot be read.
std::vector<std::string> ReadInterfaceAddresses();

// FormatInterfaceDescription of ReadNetAdapters; "" when they cannot be read.
std::string GetNetInterfaceInfo();

// Broadcasts the interface description (at most its first 255 characters) in
// one datagram to `port`: the bytes sent (0 for an empty description), or a
// negative error number.
int SendBroadcastMessage(int port);

// Broadcasts `text` in one datagram to `port`: the bytes sent, or a positive
// error number when the socket or the send failed.
int SendBroadcast(int port, const std::string& text);

// The first IPv4 address of the computer's host name; "" on any failure.
std::string GetLocalIP();

// The address the senders broadcast to: "255.255.255.255" unless changed
// (tests broadcast on loopback with "127.255.255.255").
const std::string& BroadcastAddress();
void SetBroadcastAddress(const std::string& address);
