// The small text functions the whole program shares: splitting and joining,
// pairs and ranges, fixed-width fields, escapes, hexadecimal text and the key
// sets of the data sheet's editors. Texts are byte strings; positions count
// bytes. Every function is a plain function without state.
#pragma once

#include <string>

// The text before the first occurrence of `separator`; the whole text when it
// does not occur or is empty.
std::string ExtractBefore(const std::string& text, const std::string& separator);
// The text after the first occurrence of `separator`; "" when it does not
// occur or is empty.
std::string ExtractAfter(const std::string& text, const std::string& separator);

// Replaces the first occurrence of `pattern` by `replacement`, or every one
// when `replaceAll`; occurrences are found left to right in the text that is
// left after the previous one. An empty pattern changes nothing.
std::string ReplaceText(const std::string& text, const std::string& pattern, const std::string& replacement,
                        bool replaceAll);

// Joins a folder and a name with one "\" between them, as stored records hold
// Windows path texts: the folder's final "\" is dropped unless the folder is
// one character long, the name's leading "\" unless the name is shorter than
// two characters.
std::string JoinPath(const std::string& folder, const std::string& name);
// A stored Windows path text as a local path: every "\" becomes "/".
std::string NativePath(const std::string& path);

// "a:b" in decimal (the form of an address and a count).
std::string MakePair(int a, int b);
// Splits `text` at its first ":" into a and b, each a decimal integer or 0
// when it is not a number; without ":" a is the whole text and b is 0.
// `separator` is accepted for the callers' sake and not read: the split is
// always at ":".
void SplitPair(const std::string& text, int& a, int& b, const std::string& separator = ":");

// low <= value <= high.
bool InRange(int value, int low, int high);
// Whether the range first2..last2 overlaps first1..last1: true when
// first2 < first1 <= last2, or first2 < last1 <= last2, or the second lies
// inside the first; so a second range that begins exactly at last1 and ends
// after it does not count.
bool RangesOverlap(int first1, int last1, int first2, int last2);

// `text` left-aligned in exactly `width` bytes: padded with blanks or cut
// ("" for a width of 0 or less).
std::string FitToWidth(const std::string& text, int width);
// Field `index` (0-based) of a text made of fields of `width` bytes, fitted
// to width.
std::string GetFixedField(const std::string& text, int index, int width);
// `text` fitted to count x width bytes with field `index` (0-based) replaced
// by `value` fitted to width. An index outside 0..count-1 replaces nothing.
std::string SetFixedField(const std::string& text, const std::string& value, int index, int count, int width);

// Resolves backslash escapes: a backslash with two hexadecimal digits after it
// becomes the byte of that value; a backslash with two or more characters
// after it that are not two hexadecimal digits becomes the character after it;
// a backslash with fewer than two characters after it stays as it is.
std::string DecodeEscapes(const std::string& text);

// The value of a hexadecimal text: for each character the value so far moves
// four bits left and the digit's value is added; a character that is not a
// hexadecimal digit adds 0. Wraps around at 32 bits.
int HexTextToInt(const std::string& text);

// The keys the integer editor accepts: "0" to "9", then the 19 characters
// 0x60 to 0x72.
std::string DigitKeySet();
// DigitKeySet() followed by "ABCDEF".
std::string HexKeySet();

// Texts equal without regard to ASCII letter case.
bool SameText(const std::string& a, const std::string& b);

// Reads an integer: optional blanks, an optional sign, then decimal digits, or
// hexadecimal digits after "$" or "0x"; nothing may follow. False (and
// `value` untouched) for anything else, or a number outside the int range.
bool TryStrToInt(const std::string& text, int& value);
// TryStrToInt's value, or `fallback` when the text is not a number.
int StrToIntDef(const std::string& text, int fallback);

// A telephone number as a modem dials it: the digits and the dial characters
// "+", "*", "#", ",", "W", "P" and "T" (either case) are kept in order, the
// separators blank, "-", ".", "/", "(" and ")" are dropped. `dial` (when
// given) receives what is kept. The result is "" when the number may be
// dialled, otherwise why not, translated: the first character that is
// neither, or that no digit is left.
std::string DialNumberProblem(const std::string& number, std::string* dial = nullptr);
