// The key script's text format: see hw/key_script.h.
#include "hw/key_script.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

// Sets `value` only on success. Signs and blanks are refused because each character must be a
// digit, so a parsed number is never negative.
bool ParseNumber(const std::string& word, long& value) {
    if (word.empty()) return false;
    // A bare "0x" is too short to count as hex and then fails as decimal at the x.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = hex ? word.substr(2) : word;
    if (digits.empty() || digits.size() > 12) return false;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    value = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    return true;
}

}   // namespace

// On failure `keys` still holds the changes from the lines before the bad one.
bool ParseKeyScript(const std::string& text, const std::string& fileName, std::vector<KeyChange>& keys,
                    std::string& error) {
    std::istringstream lines(text);
    std::string line;
    long lineNumber = 0;
    keys.clear();
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only a '#' in the first column marks a comment, and a line of blanks alone is not empty:
        // it fails below for want of words.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string presentWord, codeWord, extra;
        fields >> presentWord >> codeWord;
        long present = 0, code = 0;
        const auto fail = [&](const char* why) {
            error = fileName + ":" + std::to_string(lineNumber) + ": " + why + ": \"" + line + "\"";
            return false;
        };
        // A third word fails the line, so a comment cannot follow the code.
        if (presentWord.empty() || codeWord.empty() || (fields >> extra)) return fail("expected 'PRESENTS CODE'");
        if (presentWord.rfind("0x", 0) == 0 || !ParseNumber(presentWord, present))
            return fail("the present count is not a whole number >= 0");
        if (!ParseNumber(codeWord, code) || code > 255)
            return fail("the code is not a byte 0..255 (decimal or 0x hex)");
        // Equal counts pass; KeyInForce searches by count and needs this order, taking the later
        // of equals.
        if (!keys.empty() && present < keys.back().present) return fail("present counts must not decrease");
        keys.push_back({present, static_cast<int>(code)});
    }
    return true;
}
