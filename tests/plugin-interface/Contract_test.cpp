// The values that cross the plug-in boundary as plain numbers and texts: a
// plug-in built against other values would misread every event and state.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "plugin-interface/DragAndDropState.h"
#include "plugin-interface/Events.h"
#include "plugin-interface/MetaVariables.h"
#include "plugin-interface/NodeData.h"

namespace {

// Any of these codes that moves breaks the build. The highest code and the count are pinned
// together: evRenumberingDone is 25, so kEventCodeCount must be one past it, 26.
static_assert(evBeginDrag == 0 && evNodeClick == 9 && evNodeRemove == 15 && evProgramDevice == 16 &&
              evNodeCustomizeEnd == 23 && evRenumberingDone == 25 && kEventCodeCount == 26);
static_assert(nscCreated == 0 && nscRemoved == 1 && nscModified == 2 && nscReadBack == 3 &&
              nscProgrammed == 4 && nscIdChanged == 5);
static_assert(ddkNone == 0 && ddkInsert == 1 && ddkReorder == 2 && ddkMove == 3 && ddkCopy == 4);
static_assert(mbLeft == 0 && mbRight == 1 && mbMiddle == 2);
static_assert(kDataSheetButtonMarker >= 0 && kDataSheetButtonMarker <= 0xFFFF, "a 16-bit value");
// The kind takes a single byte of the record; an enumeration of the usual int size would fail
// here.
static_assert(sizeof(TDragAndDropState::Kind) == 1);

TEST(Contract, EventNamesAndMetaVariableNamesAreComplete) {
  EXPECT_STREQ(kEventCodeNames[evNodeClick], "evNodeClick");
  EXPECT_STREQ(kEventCodeNames[evRenumberingSetNewAddressVyr], "evRenumberingSetNewAddressVyr");
  // The set drops repeated names, so its size equals the length of the array only if no name is
  // listed twice.
  std::set<std::string> names;
  for (const char* name : kMetaVariableNames) {
    EXPECT_EQ(std::strncmp(name, "$$", 2), 0) << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), std::size(kMetaVariableNames));
  // Tying both ends of the array to their constants catches a name put before the first or after
  // the last one.
  EXPECT_STREQ(kMetaVariableNames[0], kMetaPhysicalId);
  EXPECT_STREQ(kMetaVariableNames[std::size(kMetaVariableNames) - 1], kMetaActiveAddressVyrList);
}

TEST(Contract, ANewNodeRecordHasNothingLoaded) {
  // In a record that nothing was loaded into, -1 marks the four numbers as not loaded; 0 would
  // fail these checks.
  TTreeNodeDeviceData record;
  EXPECT_EQ(record.Subnet, -1);
  EXPECT_EQ(record.Node, -1);
  EXPECT_EQ(record.Address, -1);
  EXPECT_EQ(record.AddressLoaded, -1);
  EXPECT_FALSE(record.IsLon);
  TDragAndDropState state;
  EXPECT_EQ(state.Kind, ddkNone);
  EXPECT_EQ(state.Target, nullptr);
  EXPECT_EQ(state.Interface, nullptr);
}

}  // namespace
