// The Tarvos network: a second network over the same adapter frame, with the
// LON network's requests, replies and events but without any traffic report
// (no debug lines, no session-trace records). Nothing in the program creates
// it; it stands as an alternative implementation of TNetwork.
#pragma once

#include "corvida/bus/networks/lon/LonNetwork.h"

class TTarvosNetwork final : public TLonNetwork {
 public:
  TTarvosNetwork() : TLonNetwork(false) {}
};
