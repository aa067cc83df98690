// The scrolling text of the final scene, laid out from a UTF-8 source.
//
// Source lines:
//   (empty)     ends a paragraph and leaves one empty line
//   # ...       a note for the writers, not shown
//   ^ ...       one line, centred on the 40-cell screen
//   | ...       one line, as written, after the left margin
//   other       words of a paragraph, wrapped to the screen
// Paragraphs are wrapped at spaces to 38 cells after a one-cell margin, so no
// line reaches the 40th cell (a full line would push the next one a pixel row
// down). A mark of French punctuation written apart ("!", "?", ":", ";") stays
// with the word before it.
//
// The laid-out text starts with 24 empty lines, so that it scrolls in from
// the bottom of the screen, also when it starts over, and ends with as many
// empty lines as it takes to reach its fixed size exactly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

constexpr int TEXT_MAX_CELLS = 39;   // cells before the line feed, at most
constexpr int TEXT_LEAD_IN_LINES = 24;
constexpr int TEXT_MAX_PAD_LINES = 64;

struct TextLayoutReport {
    int lines = 0;      // line feeds in the result
    int padLines = 0;   // empty lines added at the end
};

// The text in the show's code page, exactly `size` bytes. False, with a
// message in `error`, when the source has a character the font cannot show,
// a line or word too long for the screen, or does not fit `size` (too long,
// or so short that more than TEXT_MAX_PAD_LINES empty lines would be needed).
bool LayOutText(std::string_view source, std::size_t size, std::vector<std::uint8_t>& out, std::string& error,
                TextLayoutReport* report = nullptr);

}   // namespace assets
