/*
 * Lays out UTF-8 text as lines of font bytes, each ended by 0x0A, and fills the result to an exact
 * size. LayOutText decodes the source, gathers plain lines into a paragraph and hands it to
 * Writer, which wraps it and appends to the output. Blank, '^' and '|' lines first flush the
 * paragraph, so the output keeps the source's order. LayOutText keeps Writer's line number current
 * for the error messages. On failure the output may hold part of the text.
 */
#include "tools/assetgen/textlayout.h"

#include <cstdio>

#include "tools/assetgen/cp437.h"

namespace assets {

namespace {

constexpr int kMargin = 1;
constexpr int kScreenCells = 40;
// Line checks margin and text together against TEXT_MAX_CELLS, so wrapped text must leave room for
// the margin.
constexpr int kWrapCells = TEXT_MAX_CELLS - kMargin;

bool IsPunctuationMark(const std::u32string& word) {
    for (char32_t c : word)
        if (c != U'!' && c != U'?' && c != U':' && c != U';') return false;
    return !word.empty();
}

std::string Describe(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return "'" + EncodeUtf8(std::u32string(1, c)) + "' (" + code + ")";
}

struct Writer {
    std::vector<std::uint8_t>& out;
    std::string& error;
    int sourceLine = 0;

    bool Line(int indent, const std::u32string& text) {
        if (indent + static_cast<int>(text.size()) > TEXT_MAX_CELLS) {
            error = "line " + std::to_string(sourceLine) + ": longer than " + std::to_string(TEXT_MAX_CELLS) +
                    " cells: " + EncodeUtf8(text);
            return false;
        }
        out.insert(out.end(), static_cast<std::size_t>(indent), 0x20);
        for (char32_t c : text) {
            const int byte = Cp437Byte(c);
            // A byte of 0x0A here would count as a line end, so the whole range below 0x20 is
            // refused.
            if (byte < 0x20) {
                error = "line " + std::to_string(sourceLine) + ": " + Describe(c) + " has no glyph in the font";
                return false;
            }
            out.push_back(static_cast<std::uint8_t>(byte));
        }
        out.push_back(0x0A);
        return true;
    }

    // Greedy wrap at spaces.
    bool Paragraph(const std::u32string& text) {
        std::vector<std::u32string> words;
        std::u32string word;
        // The added space closes the last word.
        for (char32_t c : text + U' ') {
            if (c != U' ') {
                word.push_back(c);
                continue;
            }
            if (word.empty()) continue;
            // A mark set off by a space is joined to the word before it, so a wrap cannot part
            // them: "Oui ! Non" gives "Oui !" and "Non". The joined pair must fit on one line.
            if (IsPunctuationMark(word) && !words.empty()) words.back() += U' ' + word;
            else words.push_back(word);
            word.clear();
        }
        std::u32string line;
        for (const std::u32string& w : words) {
            if (static_cast<int>(w.size()) > kWrapCells) {
                error = "line " + std::to_string(sourceLine) + ": word too long: " + EncodeUtf8(w);
                return false;
            }
            if (!line.empty() && static_cast<int>(line.size() + 1 + w.size()) > kWrapCells) {
                if (!Line(kMargin, line)) return false;
                line.clear();
            }
            if (!line.empty()) line += U' ';
            line += w;
        }
        return line.empty() || Line(kMargin, line);
    }
};

}   // namespace

bool LayOutText(std::string_view source, std::size_t size, std::vector<std::uint8_t>& out, std::string& error,
                TextLayoutReport* report) {
    std::u32string text;
    if (!DecodeUtf8(source, text, error)) return false;
    out.assign(TEXT_LEAD_IN_LINES, 0x0A);
    Writer writer{out, error};
    std::u32string paragraph;
    int paragraphLine = 0;
    auto flush = [&] {
        if (paragraph.empty()) return true;
        const int here = writer.sourceLine;
        // A paragraph is written only when a later line or the end of the text closes it, so
        // messages borrow the number of its first line.
        writer.sourceLine = paragraphLine;
        const bool ok = writer.Paragraph(paragraph);
        writer.sourceLine = here;
        paragraph.clear();
        return ok;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(U'\n', start);
        if (end == std::u32string::npos) end = text.size();
        std::u32string line = text.substr(start, end - start);
        start = end + 1;
        ++writer.sourceLine;
        while (!line.empty() && (line.back() == U' ' || line.back() == U'\r')) line.pop_back();
        if (line.empty()) {
            if (!flush()) return false;
            out.push_back(0x0A);
        } else if (line[0] == U'#') {
            // No flush here: a paragraph runs on across a comment line.
            continue;
        } else if (line[0] == U'^' || line[0] == U'|') {
            if (!flush()) return false;
            std::u32string body = line.substr(1);
            if (!body.empty() && body[0] == U' ') body.erase(0, 1);
            // An odd cell left over falls on the right: 5 letters give (40 - 5) / 2 = 17 spaces. A
            // body wider than 40 cells starts at 0 and still has to pass Line's limit.
            const int indent = line[0] == U'^' ? (kScreenCells - static_cast<int>(body.size())) / 2 : kMargin;
            if (!writer.Line(indent < 0 ? 0 : indent, body)) return false;
        } else {
            if (paragraph.empty()) paragraphLine = writer.sourceLine;
            else paragraph += U' ';
            paragraph += line;
        }
    }
    if (!flush()) return false;

    // Tested before the subtraction below, which would wrap round in unsigned arithmetic.
    if (out.size() > size) {
        error = "the text is " + std::to_string(out.size() - size) + " bytes too long for " + std::to_string(size);
        return false;
    }
    const std::size_t pad = size - out.size();
    if (pad > static_cast<std::size_t>(TEXT_MAX_PAD_LINES)) {
        error = "the text is " + std::to_string(pad) + " bytes short of " + std::to_string(size) + " (at most " +
                std::to_string(TEXT_MAX_PAD_LINES) + " empty lines are added)";
        return false;
    }
    // Each added byte is one empty line, so pad counts both bytes and lines.
    out.insert(out.end(), pad, 0x0A);
    if (report != nullptr) {
        report->padLines = static_cast<int>(pad);
        report->lines = 0;
        // The count takes in the lead-in and padding lines too.
        for (std::uint8_t b : out) report->lines += b == 0x0A;
    }
    return true;
}

}   // namespace assets
