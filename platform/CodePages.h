// Code pages and device fonts: conversions between the Windows code pages the
// user types in (1252, 1251), the code pages of the devices' fonts (437, 850,
// 866) and UTF-8, plus the three device fonts and the display-line layout.
// Texts are byte strings; conversions never throw.
#pragma once

#include <cstddef>
#include <string>

// Code page numbers as the rest of the program names them.
constexpr int kCodePageOem437 = 437;
constexpr int kCodePageOem850 = 850;
constexpr int kCodePageOem866 = 866;
constexpr int kCodePageCyrillic = 1251;
constexpr int kCodePageWestern = 1252;
constexpr int kCodePageUtf8 = 65001;

// Converts `text` from code page `from` to code page `to`. The text is decoded
// strictly (an invalid UTF-8 sequence, or a code page that is not known, makes
// the conversion fail and the text comes back unchanged); characters that the
// target page lacks become "?" (no look-alike substitution). An empty result
// gives the input back.
std::string ConvertCodePage(const std::string& text, int from, int to);

// Window-boundary conversions. Unlike ConvertCodePage they never give up:
// an invalid UTF-8 sequence or a character the page lacks becomes "?", a byte
// the page leaves undefined becomes the character of the same number, and an
// unknown code page is read as if each byte were that character. The result of
// CodePageToUtf8 is always valid UTF-8.
std::string Utf8ToCodePage(const std::string& utf8, int codePage);
std::string CodePageToUtf8(const std::string& text, int codePage);

// The Windows code page in which texts cross the window boundary: 1252 by
// default; the program sets 1251 when the Russian language or the 866 device
// font is in use. Process-wide, safe from any thread.
int WindowCodePage();
void SetWindowCodePage(int codePage);

// The device fonts, in the order that the setting "UserNameFont" indexes.
constexpr int kDeviceFontCount = 3;
extern const char* const Ostrel437;  // "Ostrel437", code page 437
extern const char* const Ostrel866;  // "Ostrel866", code page 866 (Cyrillic)
extern const char* const Ostrel850;  // "Ostrel850", code page 850
// The font name at `index` (0 to 2); Ostrel437 for any other index.
std::string DeviceFontName(int index);

// The code page a device font stands for: the number formed by the three
// characters that follow the maker prefix, 850 when they are not a number.
int FontCodePage(const std::string& fontName);

// The device font chosen by the setting "UserNameFont" ("0" when empty; a
// non-number counts as 0, and so does a number outside 0 to 2).
std::string GetUserNameFont();
// 204 (the Cyrillic character set) when the user's device font is the 866 one,
// else 1 (the default set).
int GetUserNameCharset();
// The code page of GetUserNameFont().
int DeviceCodePage();
// The Windows code page that goes with a device code page: 1251 for 866,
// else 1252.
int WindowsCodePageForDevice(int deviceCodePage);

// Converts a text typed in the Windows code page (1251 or 1252, as the device
// code page asks) to the code page of the user's device font, and back.
std::string ConvertToDeviceCodePage(const std::string& text);
std::string ConvertFromDeviceCodePage(const std::string& text);

// The bytes of a device's description field (16 bytes) for a description
// typed in the Windows code page: in the device's code page, with a blank
// before a first byte of 0x80 or above (the device keeps a flag in the top
// bit of its first character), cut to the field. What a device programmed
// with `text` holds, less the padding.
inline constexpr std::size_t kDeviceDescriptionBytes = 16;
std::string DeviceDescriptionField(const std::string& text);

// Characters per display line of a device text font code: 1 -> 20, 2 -> 15,
// 4 -> 9, any other -> 0.
int GetFontLineLength(int fontCode);
// Display lines of a device text font code: 1 -> 4, 2 -> 2, 4 -> 1, other -> 0.
int GetFontLineCount(int fontCode);

// Turns device-code-page bytes into UTF-8 for showing them with a standard
// monospace font as the device font draws them: 0x01-0x1F and 0x7F are the
// classic PC graphic glyphs (smileys, card suits, arrows...), 0x00 a blank,
// 0x80-0xFF the code page's own characters.
std::string DeviceTextToDisplayUtf8(const std::string& text, int deviceCodePage);
