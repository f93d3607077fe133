// Every bus or gateway exchange belongs to a running command. The program
// installs a gate that asks its command runner; the places every exchange
// passes (a LON frame going out, a gateway file-transfer operation, a gateway
// discovery datagram) ask the gate first, so that no window, timer or late
// reply can reach the bus or a gateway beside the command that owns the
// program. Without a gate (tools and tests that run no command runner)
// everything passes. GUI thread only.
#pragma once

#include <functional>

// Installs `gate` (true: an exchange may start now); empty removes it.
void SetBusExchangeGate(std::function<bool()> gate);

// Whether an exchange may start now: the gate's answer, true without one. A
// refusal is traced with `what` (the exchange that was refused).
bool BusExchangePermitted(const char* what);
