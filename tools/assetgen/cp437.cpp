/*
 * Converts text between UTF-8, code points and the font's bytes. DecodeUtf8 comes before
 * Cp437Byte, which takes one code point at a time; Cp437CodePoint and EncodeUtf8 lead back the
 * other way. Both byte conversions share kHigh, indexed from 0x7F, so they stay inverses as long
 * as no code point appears in it twice.
 */
#include "tools/assetgen/cp437.h"

namespace assets {

namespace {

// Bytes 0x7F..0x97.
constexpr char32_t kHigh[] = {
    U'\u2302',                                                                                // 0x7F house
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',   // 0x80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',   // 0x88
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',   // 0x90
};

}   // namespace

int Cp437Byte(char32_t codePoint) {
    if (codePoint == U'\n') return 0x0A;
    if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<int>(codePoint);
    // The position in the table gives the byte: U+00E9 is at index 3, so it returns 0x82.
    for (int k = 0; k < static_cast<int>(std::size(kHigh)); ++k)
        if (kHigh[k] == codePoint) return 0x7F + k;
    return -1;
}

char32_t Cp437CodePoint(unsigned char byte) {
    if (byte == 0x0A) return U'\n';
    if (byte >= 0x20 && byte < 0x7F) return byte;
    if (byte >= 0x7F && byte <= 0x97) return kHigh[byte - 0x7F];
    return 0;
}

// On failure `out` keeps the code points decoded before the bad sequence; on success `error` is
// left as it was.
bool DecodeUtf8(std::string_view text, std::u32string& out, std::string& error) {
    out.clear();
    int line = 1;
    for (std::size_t k = 0; k < text.size();) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then
        // pass the ASCII test below.
        const unsigned char lead = static_cast<unsigned char>(text[k]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            error = "line " + std::to_string(line) + ": not UTF-8";
            return false;
        }
        // k + extra is the index of the sequence's last byte, so this check keeps the reads of
        // text[k + e] inside the text.
        if (extra > 0 && k + extra >= text.size()) {
            error = "line " + std::to_string(line) + ": cut-off UTF-8 sequence";
            return false;
        }
        for (int e = 1; e <= extra; ++e) {
            const unsigned char next = static_cast<unsigned char>(text[k + e]);
            if ((next & 0xC0) != 0x80) {
                error = "line " + std::to_string(line) + ": not UTF-8";
                return false;
            }
            // Each continuation byte adds six low bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 =
            // 0xE9.
            cp = (cp << 6) | (next & 0x3F);
        }
        // Counted only after decoding, so a line feed still belongs to the line it ends.
        if (cp == U'\n') ++line;
        out.push_back(cp);
        k += 1 + extra;
    }
    return true;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+2191 becomes E2 86 91.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}   // namespace assets
