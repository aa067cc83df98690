// The show's character set: the bytes 0x20..0x97 of DOS code page 437, the
// ones the font sheet has glyphs for, and the line feed.
#pragma once
#include <string>
#include <string_view>

namespace assets {

// The byte for a code point, or -1 when the font has no glyph for it.
int Cp437Byte(char32_t codePoint);

// The code point of a byte 0x0A or 0x20..0x97; 0 for any other byte.
char32_t Cp437CodePoint(unsigned char byte);

// UTF-8 to code points. False, with `error` saying where, on a malformed
// sequence.
bool DecodeUtf8(std::string_view text, std::u32string& out, std::string& error);

std::string EncodeUtf8(std::u32string_view text);

}   // namespace assets
