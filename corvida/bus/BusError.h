// The one exception class of the bus layers. Channels, networks and the frame
// driver throw it for bad arguments and internal faults; the channels catch it
// around their receive handlers, and callers of the networks turn it into a
// failed operation.
#pragma once

#include <stdexcept>
#include <string>

class EBusError : public std::runtime_error {
 public:
  explicit EBusError(const std::string& message) : std::runtime_error(message) {}
};
