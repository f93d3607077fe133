// The gate of bus and gateway exchanges; see BusGate.h.
#include "corvida/bus/BusGate.h"

#include <string>
#include <utility>

#include "platform/DebugOutput.h"

namespace {

// The gate is built on the first call, so installing one works even during another file's static
// initialization.
std::function<bool()>& Gate() {
  static std::function<bool()> gate;
  return gate;
}

}  // namespace

void SetBusExchangeGate(std::function<bool()> gate) { Gate() = std::move(gate); }

bool BusExchangePermitted(const char* what) {
  const std::function<bool()>& gate = Gate();
  // Emptiness is tested first, since calling an empty std::function throws std::bad_function_call.
  if (!gate || gate()) return true;
  if (DebugOutputEnabled()) DebugOutput((std::string("Bus: ") + what + " refused: no command runs").c_str());
  return false;
}
