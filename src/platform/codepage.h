// Conversions between the single-byte ANSI code pages of program texts
// (1250 ... 1257) and Unicode, and the ANSI case mapping of a code page.
// Backed by ICU; code pages it does not know fall back to 1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zk::platform {

// Bytes in code page `cp` to UTF-8. Unmappable bytes become U+FFFD.
std::string to_utf8(std::string_view bytes, int cp);
// UTF-8 to bytes in code page `cp`; characters the code page cannot show
// become '?' (the system's default character).
std::string from_utf8(std::string_view utf8, int cp);
// UTF-8 to UTF-16; each longest ill-formed part that could have begun a
// well-formed sequence becomes one U+FFFD (as ICU and the web do).
std::u16string utf8_to_utf16(std::string_view utf8);
// One wide (UTF-16) character to a byte of code page `cp` ('?' when unmappable).
char wide_to_byte(char16_t wc, int cp);
// One byte of code page `cp` to a wide (UTF-16) character.
char16_t byte_to_wide(uint8_t b, int cp);

// Upper- and lower-case one byte of code page `cp`, keeping the code page:
// a letter whose other case the code page cannot show stays as it is.
uint8_t to_upper_byte(uint8_t b, int cp);
uint8_t to_lower_byte(uint8_t b, int cp);

}  // namespace zk::platform
