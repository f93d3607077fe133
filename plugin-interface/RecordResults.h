// The results of the programming engine's device reads that cross the
// plug-in boundary: record-read results, one layout per kind of table, and
// the configuration records. Both sides compile these same layouts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// ---- Record reads -----------------------------------------------------------
// A record read fills the caller's structure of the table read. Every layout
// starts with `Status`: the record's number in its list (1 for the first), 0
// when the read found nothing or failed.

// Tables 1 to 6: display message pages.
struct TRecordReadResult {
  std::int32_t Status = 0;
  // True when the record carries a data part (a picture): `Text` holds its
  // raw bytes. False for a text page: `Text` holds the page's text.
  bool IsData = false;
  // The font code of a text page (1, 2 or 4).
  std::uint8_t Selector = 0;
  std::string Text;
};

// Table 7: the users list.
struct TUserRecordReadResult {
  std::int32_t Status = 0;
  std::int32_t Key = 0;       // the user's call address
  std::string Text1;          // the user's code
  std::uint8_t Selector = 0;  // the font code of the name (1, 2 or 4)
  std::string Name;           // in the Windows code page, tabs turned into blanks
};

// Tables 8 and 10: the door-open codes and the aux command codes.
struct TCodeRecordReadResult {
  std::int32_t Status = 0;
  std::string Text1;
};

// Table 9: the secret codes.
struct TKeyedCodeRecordReadResult {
  std::int32_t Status = 0;
  std::string Text1;
  std::int32_t Key = 0;
  std::int32_t SelectorBits = 0;  // bits 5 and 6 of the record's class byte, 0 to 3
};

// Tables 11 to 15: a porter switchboard's device lists. A plate's record
// (table 11) holds a key and a text; a listed device's record (12 to 15) one
// block of 42 bytes.
struct TListRecordReadResult {
  std::int32_t Status = 0;
  std::int32_t Key = 0;
  std::string Text;   // the second text as the device holds it (its code page)
  std::string Block;  // the 42 bytes of the block, empty without one
};

// ---- Configuration records --------------------------------------------------
// Each record starts with the device's identity; the reply dispatcher fills
// only `Description` of it. The other fields are the device's configuration
// status, in the order its status message carries them.

struct TDeviceIdentity {
  std::string PhysicalId;  // 12 hexadecimal digits
  std::string ProgramId;   // 8 characters
  std::int32_t Subnet = 0;
  std::int32_t Node = 0;
  std::string Description;  // 16 characters
};

// The door panel (configuration status 0x91, tradesman status 0x99).
struct TVelmarConfiguration : TDeviceIdentity {
  std::int32_t Address = 0;             // the device's system address
  std::array<std::int32_t, 4> Lines{};  // audio/video lines, 0 to 255
  std::int32_t DevsFirst = 0;
  std::int32_t DevsLast = 0;
  std::int32_t UsersFirst = 0;
  std::int32_t UsersLast = 0;
  std::int32_t DoorTime = 0;  // seconds, 0 to 255
  bool DCon1 = false;
  bool DCon2 = false;
  bool DCon3 = false;
  bool DCon4 = false;
  bool FixLum = false;       // backlight mode
  bool EpType = false;       // entry-panel type
  std::int32_t AuxTime = 0;  // seconds
  std::int32_t PayPhoneAddress = 0;
  std::int32_t FarselAddress = 0;
  // Times of day (TDateTime: a fraction of a day), Monday start, Monday stop,
  // ..., Sunday stop.
  std::array<double, 14> TimeBands{};
};

// The telephone module (configuration status 0x8A, telephone configuration
// status 0x9B).
struct TUlvanConfiguration : TDeviceIdentity {
  std::int32_t Word1 = 0;
  std::int32_t Word2 = 0;
  std::array<std::int32_t, 4> Bytes{};
  std::array<std::int32_t, 6> Words{};
  std::array<std::int32_t, 2> Bytes2{};
  bool Flag = false;  // bit 6 of the byte after them
  std::int32_t PhoneByte = 0;
  std::array<std::string, 3> PhoneTexts;  // 3 characters each
  // The module's password (9 characters). A secret: never traced or shown.
  std::string Password;
  std::array<std::int32_t, 2> PhoneBytes{};
};

// Configuration status 0x8A of a Garvo device.
struct TGarvoConfiguration : TDeviceIdentity {
  std::int32_t Word1 = 0;
  std::int32_t Word2 = 0;
  std::array<std::int32_t, 4> Bytes{};
  std::array<std::int32_t, 6> Words{};
  std::array<std::int32_t, 2> Bytes2{};
  std::array<bool, 3> Flags{};  // bits 0, 1 and 2 of one byte
  std::int32_t LastByte = 0;
};

// Configuration status 0x85 and pushbuttons status 0x87 of a Tobrin device.
struct TTobrinConfiguration : TDeviceIdentity {
  std::int32_t Word1 = 0;
  std::array<std::int32_t, 4> Bytes{};
  std::array<std::int32_t, 4> Words{};
  std::string Text;  // 4 characters
  std::int32_t Byte = 0;
  std::array<bool, 5> Flags{};                  // bits 0, 1, 2, 3 and 7 of one byte
  std::array<std::int32_t, 64> KeyAddresses{};  // keys 1 to 64
};

// Configuration status 0x8C of a Farsel device.
struct TFarselConfiguration : TDeviceIdentity {
  std::int32_t Word1 = 0;
  std::array<std::int32_t, 3> LowNibbles{};   // low halves of three bytes
  std::array<std::int32_t, 3> HighNibbles{};  // high halves of the same bytes
  std::array<std::int32_t, 9> Words{};
  std::array<bool, 3> Flags{};  // bits 0, 1 and 2 of one byte
};

// Configuration status 0xA6 of a Dronik device.
struct TDronikConfiguration : TDeviceIdentity {
  std::int32_t Word1 = 0;
  std::array<std::int32_t, 4> Bytes{};
  std::int32_t Byte1 = 0;
  std::int32_t Word2 = 0;
  std::int32_t Byte2 = 0;
  bool Flag = false;  // bit 0 of one byte
};

// Telephone counters status 0xA8.
struct TUlvanCounters {
  std::int32_t Word = 0;
  std::uint32_t Counter1 = 0;
  std::uint32_t Counter2 = 0;
};
