// The plant node's LON settings, as the programming of a device needs them:
// one definition for every helper that reads or checks them.
#pragma once

#include <string>

struct TPlantLonValues {
  int Group = 0;
  int DomainLength = 0;
  std::string Domain;
};
