// The door-open module: a call module with a door-open time, configured by
// the receivers' message (0xAB) that also carries the call and talk times of
// the nearest block controller above it.
#pragma once

#include <string>

class TTable;
class TTreeNode;

namespace gostel {

// The field of the door-open time in seconds.
inline constexpr char kFieldDoorOpenTime[] = "CfgDoorOpenTime";
// The door-open time of a new module and of a factory reset.
inline constexpr int kDefaultDoorOpenTime = 2;

// The values of one configuration message; each is sent as its low 16 bits.
struct TGostelConfiguration {
  std::string PhysicalId;
  int SystemAddress = 0;
  int DoorOpenTime = kDefaultDoorOpenTime;
  int CallTime = 30;
  int TalkTime = 60;
};

// The configuration message for the module `physicalId` as upper-case
// hexadecimal text, the identifier inserted as it stands; "" when it is not
// 8 or 12 hexadecimal digits.
std::string ConfigurationPresetText(const std::string& physicalId, const TGostelConfiguration& record);

// The call and talk times of the nearest node of class "Garvo" at or above
// `node`, read by their translated captions; 30 and 60 for a time that is
// no number and when there is no such node.
void ReadBlockControllerTimes(TTreeNode* node, int& callTime, int& talkTime);

// The member's Program and SendFactoryConfiguration.
bool ProgramFromRow(TTreeNode* node, TTable& row);
bool SendFactoryConfiguration(const std::string& physicalId);

}  // namespace gostel
