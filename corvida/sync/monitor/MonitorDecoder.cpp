// The bus monitor's decoders: Vyr messages by their forms, Zq packets by
// their templates.
#include "corvida/sync/monitor/MonitorDecoder.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/Settings.h"
#include "platform/Translation.h"

namespace monitor {

namespace {

// How a Vyr message is laid out after its name.
enum class TForm { General, Plain, Line, Lines, OnOff, Numbered, NumberedState, Clock };

// A row's position in the table is its message code, so rows cannot be inserted, removed or
// reordered without renaming other messages.
struct TVyrMessage {
  const char* Name;
  TForm Form;
};

// Codes 0 to 43. The names of codes 0, 20 to 23 and 25 are kept for the
// catalogue; those codes are shown in the general form.
constexpr TVyrMessage kVyrMessages[] = {
    {"Code 00 ", TForm::General},
    {"communication request ", TForm::Lines},
    {"communication activation ", TForm::Line},
    {"communication end ", TForm::Line},
    {"device busy ", TForm::Line},
    {"door open command ", TForm::Plain},
    {"tone request ", TForm::Plain},
    {"porter call ", TForm::Plain},
    {"command for relay ", TForm::NumberedState},
    {"status of contact ", TForm::NumberedState},
    {"audio command ", TForm::OnOff},
    {"divert command ", TForm::OnOff},
    {"porter communication request ", TForm::Lines},
    {"divert communication request ", TForm::Lines},
    {"door status request ", TForm::Plain},
    {"door open status ", TForm::Plain},
    {"door closed status ", TForm::Plain},
    {"tradesman service request ", TForm::Plain},
    {"clock message ", TForm::Clock},
    {"clock preset ", TForm::Clock},
    {"telephone number preset ", TForm::General},
    {"telephone number request ", TForm::General},
    {"telephone number message ", TForm::General},
    {"payphone config. preset ", TForm::General},
    {"payphone config. request ", TForm::Plain},
    {"payphone config. status ", TForm::General},
    {"communication verify (divert) ", TForm::Line},
    {"communication activation (divert) ", TForm::Lines},
    {"communication request (divert) ", TForm::Lines},
    {"communication verify end (divert) ", TForm::Line},
    {"aux command ", TForm::Numbered},
    {"handset activation command", TForm::Plain},
    {"porter active ", TForm::Plain},
    {"porter call clear ", TForm::Plain},
    {"panic call ", TForm::Plain},
    {"panic confirmed ", TForm::Plain},
    {"alarm call ", TForm::Plain},
    {"alarm confirmed ", TForm::Plain},
    {"privacy status ", TForm::Line},
    {"porter message ", TForm::Plain},
    {"general call ", TForm::Plain},
    {"silent call ", TForm::Plain},
    {"porter free ", TForm::Plain},
    {"clock preset with legal time ", TForm::Clock},
};
constexpr int kVyrCodes = static_cast<int>(sizeof kVyrMessages / sizeof kVyrMessages[0]);
// Stops the build when a row is added or lost, which would shift the codes after it. Two swapped
// rows pass unnoticed.
static_assert(kVyrCodes == 44);

// Monday comes first: the clock forms carry 1 to 7, and VyrLine subtracts one to index this list.
constexpr const char* kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                     "Friday", "Saturday", "Sunday"};

constexpr int kZqDown = 0xF9;
constexpr int kZqUp = 0xFA;
// Lies beyond the 44 table codes, so VyrLine tests it before the table lookup; otherwise it would
// be shown in the general form.
constexpr int kIdentificationCode = 0xFB;

// The telephone configuration status: code, 6-byte source identifier, one
// byte, three texts of 3 characters, then the 9-character device password.
constexpr int kTelephoneStatus = 0x9B;
// Counts to 17, so the password starts at character 34 of the hex text, two characters to a byte.
constexpr std::size_t kPasswordByte = 1 + 6 + 1 + 3 * 3;
constexpr std::size_t kPasswordBytes = 9;

// One known Zq command: the packets it applies to (first byte), its command
// byte under the mask of that direction, its argument byte under its mask
// (0 for any argument) and its template.
struct TZqCommand {
  std::uint8_t First;
  // Must fit the mask of its direction: down packets are compared after 0x7F, so a 0xF9 row with
  // the top bit set here would never match.
  std::uint8_t Command;
  // Compared with the already masked byte, so a row with mask 0 needs 0 here or it never matches.
  std::uint8_t Argument;
  std::uint8_t ArgumentMask;
  // Holds $NM, $AD, $Dn and $Xn tokens, which ExpandZqTemplate fills from the packet.
  const char* Template;
};

// Scanned from the last row to the first.
constexpr TZqCommand kZqCommands[] = {
    {0xFA, 0x01, 0x00, 0x00, "($NM) E.P. call"},
    {0xFA, 0x02, 0x00, 0x00, "($NM) Porter call"},
    {0xFA, 0x03, 0x00, 0x00, "($NM) E.P. - receiver self activation: E.P. $D4"},
    {0xFA, 0x04, 0x00, 0x00, "($NM) E.P. - REC. programming activation, Zq E.P. activation $D4"},
    {0xFA, 0x05, 0x00, 0x00, "($NM) P.E: reset"},
    {0xFA, 0x06, 0x00, 0x00, "($NM) E.P. - call association"},
    {0xFA, 0x07, 0x00, 0x00, "($NM) E.P. - reset of REC. on the same call"},
    {0xFA, 0x08, 0x00, 0x00, "($NM) E.P. - progr. begin from the Master"},
    {0xFA, 0x09, 0x00, 0x00, "($NM) E.P. - address progr."},
    {0xFA, 0x0A, 0x00, 0x00, "Kemra - Intercom REC. call $D2"},
    {0xFA, 0x0B, 0x00, 0x00, "Kemra - reset of REC. on the same intercom call $D2"},
    {0xFA, 0x0C, 0x00, 0x00, "($NM) Kemra - call advising start"},
    {0xFA, 0x0D, 0x00, 0x00, "($NM) Kemra - call advising end"},
    {0xFA, 0x0E, 0x00, 0x00, "Kemra - reset of intercom REC. $D2"},
    {0xFA, 0x0F, 0x00, 0x00, "($NM) Kemra - progr. start"},
    {0xFA, 0x10, 0x00, 0x00, "($NM) Garvo - Brovina parameters request"},
    {0xFA, 0x11, 0x00, 0xFF, "Garvo - Brovina parameters sending: address 1 $AD ($NM)"},
    {0xFA, 0x11, 0x01, 0xFF, "Garvo - Brovina parameters sending: address 2 $AD ($NM)"},
    {0xFA, 0x11, 0x02, 0xFF, "Garvo - Brovina parameters sending: address 3 $AD ($NM)"},
    {0xFA, 0x11, 0x03, 0xFF, "Garvo - Brovina parameters sending: intercom identif. $AD"},
    {0xFA, 0x11, 0x04, 0xFF, "Garvo - Brovina parameters sending: call progress address $AD ($NM)"},
    {0xFA, 0x12, 0x00, 0x00, "Kemra - call transfer from $NM to $D4"},
    {0xFA, 0x13, 0x00, 0xFF, "Kemra - call trasnsfering activation from $NM to the intercom is calling"},
    {0xFA, 0x13, 0x01, 0xFF, "Kemra - call trasnfering activation from $NM to the intercom called"},
    {0xFA, 0x14, 0x00, 0x00, "($NM) Corvida - E.P. parameters request"},
    {0xFA, 0x15, 0x00, 0xFF, "Garvo - E.P. parameters request: number of push buttons used $D1, Zq E.P. address $D2"},
    {0xFA, 0x15, 0x01, 0xFF, "Garvo - E.P. parameters request: last E.P. address of the Zq sub-block $D1, flags $X2"},
    {0xFA, 0x15, 0x02, 0xFF, "Garvo - E.P. parameters request: address of the 1\xB0" " user called of the Zq block $AD ($NM)"},
    {0xFA, 0x15, 0x03, 0xFF, "Garvo - E.P. parameters request: calls reserved of the Zq  block $D1, first call shift $D2"},
    {0xFA, 0x16, 0x00, 0x00, "Garvo - fine comunication end on the Zq E.P. $D2"},
    {0xFA, 0x17, 0x00, 0x00, "($NM) Garvo - Kemra parameters request"},
    {0xFA, 0x18, 0x00, 0xFF, "Garvo - paramenters sending to the Kemra: system address $AD"},
    {0xFA, 0x18, 0x01, 0xFF, "Garvo - paramenters sending to the Kemra: Intercom REC. $D2"},
    {0xFA, 0x19, 0x00, 0x00, "Garvo - Brovel parameters request"},
    {0xFA, 0x1A, 0x00, 0xFF, "Garvo - paramenters sending to the Brovel: Address 1 $AD ($NM)"},
    {0xFA, 0x1A, 0x01, 0xFF, "Garvo - paramenters sending to the Brovel: Address 2 $AD ($NM)"},
    {0xFA, 0x1A, 0x02, 0xFF, "Garvo - paramenters sending to the Brovel: Address 3 $AD ($NM)"},
    {0xFA, 0x1A, 0x03, 0xFF, "Garvo - paramenters sending to the Brovel: not volatile flag $X2"},
    {0xFA, 0x1A, 0x04, 0xFF, "Garvo - paramenters sending to the Brovel: call-progress address $AD ($NM)"},
    {0xFA, 0x1B, 0x00, 0x00, "($NM) Garvo - Standard REC. parameters request"},
    {0xFA, 0x80, 0x00, 0x00, "($NM) E.P. Master - E.P. selection - audio ON from E.P. $D4"},
    {0xFA, 0x81, 0x00, 0x00, "($NM) E.P. Master - E.P. selection - audio OFF from E.P. $D4"},
    {0xFA, 0x82, 0x00, 0x00, "($NM) E.P. Master - AUX2 activation on all E.P."},
    {0xFA, 0x83, 0x00, 0x00, "($NM) Kemra - general door bell button call"},
    {0xFA, 0x84, 0x00, 0x00, "Garvo - Door opening on the Zq E.P. $D2"},
    {0xFA, 0x85, 0x00, 0x00, "Garvo - AUX1 on the Zq E.P. $D2"},
    {0xFA, 0x86, 0x00, 0x00, "($NM) Garvo - Zq E.P. calls divertion ON"},
    {0xFA, 0x87, 0x00, 0x00, "($NM) Garvo - Zq E.P. calls divertion OFF"},
    {0xFA, 0x88, 0x00, 0x00, "Garvo - Garvo-Zq E.P. $D2 comunication activation with porter"},
    {0xFA, 0x89, 0x00, 0x00, "($NM) Garvo - Panic call receiving"},
    {0xFA, 0x8A, 0x00, 0x00, "($NM) Garvo - Alarm call receiving"},
    {0xFA, 0x8B, 0x00, 0x00, "($NM) Garvo - Porter message activation"},
    {0xFA, 0x8C, 0x00, 0x00, "($NM) Garvo - Door open indication"},
    {0xFA, 0x8D, 0x00, 0x00, "($NM) Garvo - Door close indication"},
    {0xFA, 0x8E, 0x00, 0x00, "($NM) Garvo - General call from the porter"},
    {0xFA, 0x8F, 0x00, 0x00, "($NM) Garvo - Silent call"},
    {0xFA, 0x90, 0x00, 0x00, "($NM) Garvo - Engage signal"},
    {0xFA, 0x91, 0xAA, 0xFF, "($NM) Garvo -  self test $D4"},
    {0xF9, 0x01, 0x00, 0x00, "($NM) REC. - door open"},
    {0xF9, 0x02, 0x00, 0x00, "($NM) REC. - porter call from the E.P. $D4"},
    {0xF9, 0x03, 0x00, 0x00, "($NM) REC. - auxiliary 1"},
    {0xF9, 0x04, 0x00, 0x00, "($NM) REC. - self activation on the E.P. $D4"},
    {0xF9, 0x05, 0x00, 0x00, "($NM) REC. - progr. request from the Zq E.P. $D4"},
    {0xF9, 0x06, 0x00, 0x00, "($NM) REC. - on hook"},
    {0xF9, 0x07, 0x00, 0x00, "($NM) REC. - handset lifted"},
    {0xF9, 0x08, 0x00, 0x00, "($NM) E.P. - line engaged"},
    {0xF9, 0x09, 0x00, 0x00, "($NM) Intercom REC. - intercom push button $D4"},
    {0xF9, 0x0A, 0x00, 0xFF, "Intercom REC. $D2 hang up from the intercom REC. called"},
    {0xF9, 0x0A, 0x01, 0xFF, "Intercom REC. $D2 hang up from the intercom REC. had called"},
    {0xF9, 0x0B, 0x00, 0x00, "Intercom REC. $D2 lifted"},
    {0xF9, 0x0C, 0x00, 0x00, "Kemra - line engaged"},
    {0xF9, 0x0D, 0x00, 0xFF, "Kemra - Brovina parameters sending: address 1 $AD ($NM)"},
    {0xF9, 0x0D, 0x01, 0xFF, "Kemra - Brovina parameters sending: address 1 $AD ($NM)"},
    {0xF9, 0x0D, 0x02, 0xFF, "Kemra - Brovina parameters sending: address 2 $AD ($NM)"},
    {0xF9, 0x0D, 0x03, 0xFF, "Kemra - Brovina parameters sending: address 3 $AD ($NM)"},
    {0xF9, 0x0D, 0x04, 0xFF, "Kemra - Brovina parameters sending: address 1 $AD ($NM)"},
    {0xF9, 0x0E, 0x00, 0x00, "REC. - call-progress call"},
    {0xF9, 0x0F, 0x00, 0x00, "E.P. - remote E.P. door open $D4"},
    {0xF9, 0x10, 0x00, 0x00, "E.P. - remote E.P. auxiliary service $D4"},
    {0xF9, 0x11, 0x00, 0x00, "E.P. - Garvo-Zq E.P. comunication end, E.P. $D4"},
    {0xF9, 0x12, 0x00, 0xFF, "Garvo - Brovel parameters sending: address 1 $AD ($NM)"},
    {0xF9, 0x12, 0x01, 0xFF, "Garvo - Brovel parameters sending: address 2 $AD ($NM)"},
    {0xF9, 0x12, 0x02, 0xFF, "Garvo - Brovel parameters sending: address 3 $AD ($NM)"},
    {0xF9, 0x12, 0x03, 0xFF, "Garvo - Brovel parameters sending: flag non volatili $X2"},
    {0xF9, 0x12, 0x04, 0xFF, "Garvo - Brovel parameters sending: call-progress address $AD ($NM)"},
    {0xF9, 0x13, 0x00, 0x00, "($NM) REC. - panic call"},
    {0xF9, 0x14, 0x00, 0x00, "($NM) REC. - alarm call"},
    {0xF9, 0x15, 0x00, 0x00, "($NM) REC. - privacy"},
    {0xF9, 0x16, 0x00, 0xFF, "Garvo - Brovo parameters sending: address 1 $AD ($NM)"},
    {0xF9, 0x16, 0x01, 0xFF, "Garvo - Brovo parameters sending: flag non volatili $X2"},
};

// A character that is no hex digit counts as 0, so damaged text still yields a number and the
// decoders need no error path.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Pads without cutting: 5 gives "05", while 123 keeps its three digits.
std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return value < 10 ? "0" + text : text;
}

std::string UpperHexByte(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 0x0F], kDigits[value & 0x0F]};
}

// Up to `digits` characters of `hex` from `from` on (none beyond its end).
std::string Digits(const std::string& hex, std::size_t from, long long digits) {
  // Both tests guard substr: it throws when the start lies beyond the end, and a negative count
  // would turn into a huge one. DecodeZqPacket relies on this when a short message gives a
  // negative length.
  if (digits <= 0 || from >= hex.size()) return {};
  return hex.substr(from, static_cast<std::size_t>(digits));
}

// The message text as the general form shows it: a telephone configuration
// status loses the digits of its device password.
std::string ShownHex(const std::string& hex, unsigned code) {
  // With 34 characters or fewer the text ends before the password, so there is nothing to hide.
  if (code != kTelephoneStatus || hex.size() <= 2 * kPasswordByte) return hex;
  std::string shown = hex;
  // A message cut short inside the password is masked as far as it goes: of 44 characters, 34 to
  // 43 are starred. In a longer one the mask ends before character 52.
  const std::size_t end = std::min(shown.size(), 2 * (kPasswordByte + kPasswordBytes));
  // One star replaces one digit, so the text keeps the length that VyrLine prints in brackets.
  for (std::size_t i = 2 * kPasswordByte; i < end; ++i) shown[i] = '*';
  return shown;
}

// Picks the layout by code and leaves early for the identification, general, clock and numbered
// forms; the rest share the name, from, to beginning. No length is checked, because ReadHexField
// gives 0 for bytes that are not there.
std::string VyrLine(const std::string& hex, unsigned code, TMonitorSink& sink) {
  auto byte = [&hex](std::size_t n) { return ReadHexField(hex, n, 2); };
  auto word = [&hex](std::size_t n) { return static_cast<int>(ReadHexField(hex, n, 4)); };
  // Eight digits from character 2 are bytes 1 to 4, just after the code.
  if (code == kIdentificationCode) return " " + Translate("id-code ") + Digits(hex, 2, 8) + "; ";
  // Codes from 44 up fall back to the general form. The telephone status, 0x9B or 155, gets there
  // this way, and so passes through ShownHex.
  const TForm form = code < static_cast<unsigned>(kVyrCodes) ? kVyrMessages[code].Form : TForm::General;
  if (form == TForm::General) {
    // The bracketed number counts hex characters, not bytes: a 12-byte message shows [24].
    return " " + Translate("code ") + "[" + std::to_string(hex.size()) + "]: " + ShownHex(hex, code) + "; ";
  }
  const std::string name = Translate(kVyrMessages[code].Name);
  const std::string target = Translate("to ") + sink.AddressName(word(3));
  if (form == TForm::Clock) {
    // Fixed offsets: the word at 5 takes bytes 5 and 6, bytes 7 and 8 complete the date, 9 to 11
    // are the time and 12 the weekday. Time bytes 9, 7, 4 print as 9:07:04, the first without
    // padding.
    const unsigned weekday = byte(12);
    std::string line = " " + name + " " + target + " " + std::to_string(word(5)) + "/" +
                       std::to_string(byte(7)) + "/" + std::to_string(byte(8)) + " " +
                       std::to_string(byte(9)) + ":" + TwoDigits(static_cast<int>(byte(10))) + ":" +
                       TwoDigits(static_cast<int>(byte(11))) + " " +
                       (weekday >= 1 && weekday <= 7 ? Translate(kWeekdays[weekday - 1]) : std::string()) + " ";
    // A message that ends before byte 13 reads as 0 here and gets no suffix.
    if (byte(13) != 0) line += Translate("(legal time enabled) ");
    return line;
  }
  // Built after the clock form has returned, since a clock line names its target but no sender.
  const std::string from = Translate("from ") + sink.AddressName(word(1));
  if (form == TForm::Numbered || form == TForm::NumberedState) {
    std::string line = " " + name + std::to_string(byte(5)) + " " + from + " " + target;
    if (form == TForm::NumberedState) {
      line += " ";
      // Any other state value adds no word, so the line ends after the target.
      switch (byte(6)) {
        case 0:
          line += Translate("OFF ");
          break;
        case 1:
          line += Translate("ON ");
          break;
        case 255:
          line += Translate("as configured ");
          break;
        default:
          break;
      }
    }
    return line;
  }
  std::string line = " " + name + from + " " + target;
  // Of the forms still possible here, Plain alone reaches the default and adds nothing.
  switch (form) {
    case TForm::Line:
      line += " " + Translate("on line ") + std::to_string(byte(5));
      break;
    case TForm::Lines:
      line += " " + Translate("on lines ") + std::to_string(byte(5)) + " , " + std::to_string(byte(6)) +
              " , " + std::to_string(byte(7)) + " , " + std::to_string(byte(8));
      break;
    case TForm::OnOff:
      line += " " + (byte(5) != 0 ? Translate("ON ") : Translate("OFF "));
      break;
    default:
      break;
  }
  return line;
}

}  // namespace

// `byte` counts bytes but `digits` counts characters: on "FA0102", byte 1 with 4 digits reads
// "0102" and gives 258.
unsigned ReadHexField(const std::string& hex, std::size_t byte, std::size_t digits) {
  unsigned value = 0;
  // Stops quietly at the end of the text. A field wholly beyond it gives 0; one cut in the middle
  // gives the value of the digits present, so "A" read as two digits is 10.
  for (std::size_t i = 2 * byte; i < 2 * byte + digits && i < hex.size(); ++i) {
    value = value * 16 + static_cast<unsigned>(HexDigit(hex[i]));
  }
  return value;
}

// Copies the template and replaces its three-character tokens. `bytes` must hold at least 9
// elements: the address is read even when no token uses it, and a token digit of 5 reaches index
// 8.
std::string ExpandZqTemplate(const char* text, const std::uint8_t* bytes, TMonitorSink& sink) {
  const std::string_view view(text);
  // High byte first: 0x01 and 0x2C make 300.
  const int address = bytes[4] * 256 + bytes[5];
  std::string out;
  std::size_t i = 0;
  while (i < view.size()) {
    // A '$' with fewer than two characters after it cannot start a token and is copied as it
    // stands.
    if (view[i] != '$' || i + 2 >= view.size()) {
      out.push_back(view[i++]);
      continue;
    }
    const std::string_view token = view.substr(i + 1, 2);
    // Means a digit only in the D and X branches, which check its range before using it as an
    // index; for "NM" it is just an unused number.
    const int digit = token[1] - '0';
    if (token == "NM") {
      out += sink.AddressName(address);
    } else if (token == "AD") {
      out += std::to_string(address);
    } else if (token[0] == 'D' && digit >= 0 && digit <= 5) {
      // Token digits count from byte 3: $D2 prints byte 5 and $D4 byte 7, in decimal. $X2 prints
      // the same byte 5 as two hex digits.
      out += std::to_string(bytes[digit + 3]);
    } else if (token[0] == 'X' && digit >= 0 && digit <= 5) {
      out += UpperHexByte(bytes[digit + 3]);
    } else {
      // A bad token shows up in the logged line instead of stopping the expansion.
      out += "{illegal token '$" + std::string(token) + "'}";
    }
    i += 3;
  }
  return out;
}

void TMonitorDecoder::DecodeBusMessage(const std::string& hex) {
  const unsigned code = ReadHexField(hex, 0, 2);
  if (code == kZqDown || code == kZqUp) {
    DecodeZqPacket(hex);
    return;
  }
  // The -1 says that the message carries no sub-second value, so the sink stamps it on the whole
  // second.
  sink_.LogMessage(-1, VyrLine(hex, code, sink_));
}

void TMonitorDecoder::DecodeZqPacket(const std::string& hex) {
  // The setting is asked for with each packet, and only the exact text YES turns the raw part on.
  DecodeZqPacket(hex, ReadIniString("DisplayRawData") == "YES");
}

// Logs exactly one line per packet, whatever its state: a mark, the raw part if wanted, then the
// description. Length is checked first, then the checksum, and only then is the content decoded.
void TMonitorDecoder::DecodeZqPacket(const std::string& hex, bool raw) {
  // The last three bytes of the message are not counted as packet: 24 characters give 12 - 3 = 9.
  // The cast comes before the subtraction, so an empty message gives -3 and is rejected below
  // instead of wrapping to a huge length.
  const long long n = static_cast<long long>(hex.size() / 2) - 3;
  const bool up = ReadHexField(hex, 0, 2) == kZqUp;
  const char errorMark = up ? kMarkErrorUp : kMarkErrorDown;
  std::string rawPart = raw ? "[" + std::to_string(n) + "] " + Digits(hex, 0, 2 * n) : std::string();
  // Also keeps the copy loop below inside the array, which has room for `kMaxZqPacket` bytes.
  if (n > kMaxZqPacket || n < kMinZqPacket) {
    // Such a message may not hold a sub-second word at all.
    sink_.LogMessage(-1, errorMark + rawPart + "Zq too long to decode or wrong Zq packet");
    return;
  }
  // Zero-filled, so bytes beyond a short packet have a fixed value when they are read by index or
  // kept for comparison.
  std::array<std::uint8_t, kMaxZqPacket> bytes{};
  for (long long i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(ReadHexField(hex, i, 2));
  const int length = static_cast<int>(n);
  // Covers bytes 4 to 7 and keeps the low 8 bits, as the cast shows: 0xF0 + 0x20 + 0 + 0 gives
  // 0x10.
  const std::uint8_t sum = static_cast<std::uint8_t>(bytes[4] + bytes[5] + bytes[6] + bytes[7]);
  char mark = 0;
  std::string description;
  // After a bad checksum nothing is decoded and `last_` stays, so the next good packet is still
  // compared with the last good one. Without raw data the line is the mark alone.
  if (sum != bytes[8]) {
    mark = errorMark;
    if (raw) {
      char verdict[64];
      std::snprintf(verdict, sizeof verdict, "; bad checksum: got 0x%02X expecting 0x%02X; ", bytes[8], sum);
      rawPart += verdict;
    }
  } else {
    if (raw) rawPart += "; checksum OK; ";
    bool repetition = false;
    // Byte 3 selects the kind of packet; it lies outside the checksum.
    switch (bytes[3]) {
      case 0x67:
        mark = errorMark;
        description = "Unknown STSNASK message";
        ForgetLastPacket();
        break;
      case 0xFE:
        // Takes every packet byte after the first: a length of 9 gives 16 digits.
        description = "S/N " + Digits(hex, 2, 2 * (length - 1));
        break;
      case 0xFF: {
        const TZqCommand* found = nullptr;
        // Down packets ignore the command's top bit, so 0x81 matches the row for 0x01. For up
        // packets these are two different commands.
        const std::uint8_t commandMask = bytes[0] == kZqUp ? 0xFF : 0x7F;
        // Should a packet match several rows, the one lowest in the table wins, so a new row's
        // position matters.
        for (auto row = std::rbegin(kZqCommands); row != std::rend(kZqCommands); ++row) {
          if (row->First == bytes[0] && (bytes[6] & commandMask) == row->Command &&
              (bytes[7] & row->ArgumentMask) == row->Argument) {
            found = &*row;
            break;
          }
        }
        // This break leaves the switch with the mark set, so the packet is logged as an error and
        // does not replace `last_`.
        if (found == nullptr) {
          mark = errorMark;
          description = "Unknown STRTBYT message";
          break;
        }
        description = ExpandZqTemplate(found->Template, bytes.data(), sink_);
        // Compares address, command, argument and checksum with the last good packet, the command
        // and argument under the masks used for the match. Bytes 1 and 2 are left out because they
        // carry the time, which differs between sendings. The length test keeps a first packet
        // from matching the empty `last_`.
        repetition = lastLength_ > 0 && last_[3] == bytes[3] && last_[4] == bytes[4] && last_[5] == bytes[5] &&
                     last_[8] == bytes[8] && ((last_[6] ^ bytes[6]) & commandMask) == 0 &&
                     ((last_[7] ^ bytes[7]) & found->ArgumentMask) == 0;
        break;
      }
      // Other kinds get no description, yet they are marked as good packets and remembered.
      default:
        break;
    }
    // A mark still unset means that no branch found an error. A repetition is stored too, so a
    // third identical packet is again marked as one.
    if (mark == 0) {
      mark = up ? (repetition ? kMarkRepeatUp : kMarkZqUp) : (repetition ? kMarkRepeatDown : kMarkZqDown);
      last_ = bytes;
      lastLength_ = length;
    }
  }
  // Bytes 1 and 2 form the 65536ths of a second, high byte first: 0x80 and 0x00 give 32768, which
  // LogMessage turns into 500 ms.
  sink_.LogMessage(static_cast<int>(bytes[1] * 256 + bytes[2]), mark + rawPart + description);
}

}  // namespace monitor
