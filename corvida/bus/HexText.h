// The hexadecimal text in which bus payloads cross every interface above the
// network layer: two upper-case digits per byte, high digit first, no
// separators ("0A1B" for the bytes 0x0A 0x1B). Texts are byte strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Exactly 2 x `count` digits: the first `count` bytes of `data` as upper-case
// hexadecimal, "00" for each position beyond the end of `data`. A count of 0
// or below gives the empty text.
std::string StrToHex(std::string_view data, int count);

// The bytes written by `text`: length / 2 bytes (a trailing odd digit is
// ignored), byte i being HexToInt of digits 2i and 2i+1 kept to its low 8
// bits. Use IsHexBytes first where the text comes from outside.
std::string HexToStr(std::string_view text);

// The value of the first two characters of `text` read as hexadecimal digits
// (either case): 16 x d1 + d2, where a character that is not a hexadecimal
// digit counts as -1. Fewer than two characters give 0; characters beyond the
// second are ignored.
int HexToInt(std::string_view text);

// True when every character of `text` is a hexadecimal digit (either case)
// and the count is even, so that the text writes whole bytes. The empty text
// qualifies.
bool IsHexBytes(std::string_view text);

// `count` bytes as lower-case hexadecimal digits, two per byte, no separators
// (the form of the developer traces).
std::string LowerHex(const std::uint8_t* data, std::size_t count);
