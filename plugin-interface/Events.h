// The events that the host and the plug-ins send each other: one-byte codes,
// each with a parameter record of a fixed layout that the sender builds on
// its own stack and passes by pointer for the time of the call. Pointers to
// texts in a record point to the sender's own text variables.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class TTreeNode;

// Event codes. A plug-in answers 0 to every code it does not handle, and to
// every code of kEventCodeCount or more.
enum TEventCode : std::uint8_t {
  evBeginDrag = 0,
  evAcceptDrop = 1,
  evDragDrop = 2,
  evEndDrag = 3,
  evNodeAdded = 4,
  evNodeRemoved = 5,
  evNodeAddressChanged = 6,
  evPhysicalIdChanged = 7,
  evNodeCustomized = 8,
  evNodeClick = 9,
  evNodeReordered = 10,
  evNodePrintDetail = 11,
  evNodePrint = 12,
  evSetFactoryDefault = 13,
  evLonUpdateArrived = 14,
  evNodeRemove = 15,
  evProgramDevice = 16,
  evChangePhysicalId = 17,
  evReadDevice = 18,
  evComputeAddress = 19,
  evReleaseAddress = 20,
  evDisplayCustomizable = 21,
  evNodeCustomizeBegin = 22,
  evNodeCustomizeEnd = 23,
  evRenumberingSetNewAddressVyr = 24,
  evRenumberingDone = 25,
};

inline constexpr int kEventCodeCount = 26;

// The name of each code, by code (event traces).
inline constexpr const char* kEventCodeNames[kEventCodeCount] = {
    "evBeginDrag",
    "evAcceptDrop",
    "evDragDrop",
    "evEndDrag",
    "evNodeAdded",
    "evNodeRemoved",
    "evNodeAddressChanged",
    "evPhysicalIdChanged",
    "evNodeCustomized",
    "evNodeClick",
    "evNodeReordered",
    "evNodePrintDetail",
    "evNodePrint",
    "evSetFactoryDefault",
    "evLonUpdateArrived",
    "evNodeRemove",
    "evProgramDevice",
    "evChangePhysicalId",
    "evReadDevice",
    "evComputeAddress",
    "evReleaseAddress",
    "evDisplayCustomizable",
    "evNodeCustomizeBegin",
    "evNodeCustomizeEnd",
    "evRenumberingSetNewAddressVyr",
    "evRenumberingDone",
};

// Mouse button of evNodeClick.
enum TMouseButton : std::uint8_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

// Shift state of evNodeClick: a set of the flags below.
using TShiftState = std::uint16_t;
inline constexpr TShiftState ssShift = 0x01;
inline constexpr TShiftState ssAlt = 0x02;
inline constexpr TShiftState ssCtrl = 0x04;
inline constexpr TShiftState ssLeft = 0x08;
inline constexpr TShiftState ssRight = 0x10;
inline constexpr TShiftState ssMiddle = 0x20;
inline constexpr TShiftState ssDouble = 0x40;

// A data-sheet button row reaches its node's plug-in as evNodeClick with the
// right button, the shift state exactly kDataSheetButtonShift, X equal to
// this marker and Y the row's button number. No real click carries all
// three: the marker lies far beyond any window coordinate, and the plug-ins
// check the shift state and the marker together.
inline constexpr int kDataSheetButtonMarker = 0xDA7A;
inline constexpr TShiftState kDataSheetButtonShift = ssShift | ssAlt | ssCtrl;

// Old call address -> new call address, -1 for a released address.
using TRenumberingMap = std::map<int, int>;

// evBeginDrag (0).
struct TBeginDragRecord {
  const std::string* Class;
};

// evAcceptDrop (1): may a device of `Class` go under `Parent`?
struct TAcceptDropRecord {
  const std::string* Class;
  TTreeNode* Parent;
};

// evDragDrop (2): make a device of `Class` under `Parent`. A null or empty
// `PhysicalId` asks for a virtual identifier. The text is the caller's: a
// plug-in whose device takes a given identifier for itself empties it, so
// that a caller making several copies with one record gives it to the
// first copy only.
struct TDragDropRecord {
  const std::string* Class;
  const std::string* Description;
  std::string* PhysicalId;
  TTreeNode* Parent;
};

// evEndDrag (3).
struct TEndDragRecord {
  const std::string* Class;
  TTreeNode* Target;
};

// evNodeAdded (4) and evNodeRemoved (5): the node and its call addresses.
struct TNodeAddressRecord {
  const std::string* Class;
  TTreeNode* Node;
  int First;
  int Count;
};

// evNodeAddressChanged (6).
struct TNodeAddressChangedRecord {
  const std::string* Class;
  TTreeNode* Node;
  int First;
  int Count;
  int OldFirst;
  int OldCount;
};

// evPhysicalIdChanged (7).
struct TPhysicalIdChangedRecord {
  const std::string* Class;
  TTreeNode* Target;
  const std::string* NewId;
  const std::string* OldId;
};

// evNodeCustomized (8): a data-sheet variable of `Target` changed.
struct TNodeCustomizedRecord {
  const std::string* Class;
  TTreeNode* Target;
  const std::string* Caption;
  const std::string* NewValue;
  const std::string* OldValue;
};

// evNodeClick (9).
struct TNodeClickRecord {
  TTreeNode* Node;
  TMouseButton Button;
  const TShiftState* Shift;
  int X;
  int Y;
};

// evNodePrintDetail (11) and evNodePrint (12): the plug-in writes the title
// and the body (and may change the indent, 12 on entry).
struct TNodePrintRecord {
  int* Indent;
  std::string* Title;
  std::string* Body;
};

// evSetFactoryDefault (13).
struct TSetFactoryDefaultRecord {
  const std::string* Class;
  const std::string* PhysicalId;
};

// evLonUpdateArrived (14): a bus message as hexadecimal text.
struct TLonUpdateArrivedRecord {
  const std::string* Message;
};

// evProgramDevice (16). A null record stands for a programming that is not full.
struct TProgramDeviceRecord {
  const std::string* PhysicalId;
  TTreeNode* Node;
  int IsFullProgramming;  // 1 or 0
};

// evNodeCustomizeEnd (23).
struct TNodeCustomizeEndRecord {
  int Reason;  // kCustomizeEndPost or kCustomizeEndAbort
};
inline constexpr int kCustomizeEndAbort = 0;
inline constexpr int kCustomizeEndPost = 1;

// evRenumberingSetNewAddressVyr (24).
struct TRenumberingSetNewAddressRecord {
  int NewFirstAddress;
};

// evRenumberingDone (25).
struct TRenumberingDoneRecord {
  const TRenumberingMap* Map;
};
