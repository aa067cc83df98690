/*
 * Reads a song's text into patterns of note cells, line by line, and stops at the first line it
 * cannot read. ReadSong clears the song and hands the text to a Reader, whose Read sends a line to
 * Directive or, while a channel still lacks rows, to Row or DrumRows. Chords, kit letters and
 * patterns must stand before the lines that use them, since names are looked up at once; the order
 * list is checked at the end, so it may come first. Directive sets the channel, row and instrument
 * that the row readers work from.
 */
#include "tools/assetgen/song.h"

#include <cctype>
#include <map>

namespace assets {

namespace {

struct Chord {
    int sample;
    int note;
};

struct KitEntry {
    int sample;
    int note;
    int volume;   // -1: as the sample is
};

// The words of a line, up to a word that starts with '#'.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        // The test looks at the first character of a word, so C#2 stays whole while "# bar" ends
        // the line.
        if (at == line.size() || line[at] == '#') break;
        const std::size_t start = at;
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        words.emplace_back(line.substr(start, at - start));
    }
    return words;
}

bool Whole(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 3) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= low && value <= high;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "A10": effect A, parameter 0x10.
bool EffectToken(const std::string& token, int& effect, int& param) {
    if (token.size() != 3) return false;
    // A note never passes here, as its second character is '-' or '#', which HexDigit refuses.
    const int x = HexDigit(token[0]), y = HexDigit(token[1]), z = HexDigit(token[2]);
    if (x < 0 || y < 0 || z < 0) return false;
    effect = x;
    param = 16 * y + z;
    return true;
}

// "E-3/40" into "E-3" and 40; without a volume, -1.
bool SplitVolume(const std::string& token, std::string& name, int& volume) {
    const std::size_t slash = token.find('/');
    name = token.substr(0, slash);
    volume = -1;
    return slash == std::string::npos || Whole(token.substr(slash + 1), 0, 64, volume);
}

int ChannelIndex(const std::string& name) {
    static const char* const names[SONG_CHANNELS] = {"bass", "pad", "lead", "drums"};
    for (int k = 0; k < SONG_CHANNELS; ++k)
        if (name == names[k]) return k;
    return -1;
}

// Overwrites the whole cell, effect included, so an effect line for a cell must come after the row
// that strikes a note there. A volume takes the cell's one effect slot: E-3/40 gives effect 0xC
// with parameter 40, and a later effect line replaces that volume.
void Strike(Cell& cell, int sample, int note, int volume) {
    cell = {sample, note, 0, 0};
    if (volume >= 0) {
        cell.effect = 0xC;
        cell.param = volume;
    }
}

struct Reader {
    const std::vector<std::string>& instruments;
    Song& song;
    std::string& error;
    int line = 0;
    std::map<std::string, Chord> chords = {};
    std::map<char, KitEntry> kit = {};
    // The channel being written: its rows so far, and its settings.
    int channel = -1, row = 0, sample = 0, held = 0;
    bool vibrato = false, drums = false;

    bool Fail(const std::string& what) {
        error = "line " + std::to_string(line) + ": " + what;
        return false;
    }

    int Instrument(const std::string& name) const {
        for (std::size_t k = 0; k < instruments.size(); ++k)
            if (instruments[k] == name) return static_cast<int>(k) + 1;
        return 0;
    }

    // Needs a pattern begun and a channel chosen; Directive sees to both before rows are read. The
    // reference holds only until another pattern is appended.
    Cell& At(int r) { return song.patterns.back().cells[r][channel]; }

    bool DrumRows(std::string_view text) {
        for (char c : text) {
            // The raw line is read here, not its words, so a '#' ends it even in the middle of a
            // run of letters.
            if (c == '#') break;
            if (c == ' ' || c == '\t' || c == '|' || c == '\r') continue;
            if (row == SONG_ROWS) return Fail("more than 64 rows");
            if (c != '.') {
                const auto entry = kit.find(c);
                if (entry == kit.end()) return Fail(std::string("no kit letter '") + c + "'");
                Strike(At(row), entry->second.sample, entry->second.note, entry->second.volume);
            }
            ++row;
        }
        return true;
    }

    bool Row(const std::string& token) {
        // Tested before the row count, so a bar line may follow the 64th row.
        if (token == "|") return true;
        if (row == SONG_ROWS) return Fail("more than 64 rows");
        Cell& cell = At(row);
        int effect = 0, param = 0;
        if (token == "...") {
        } else if (token == "---") {
            // Counts held rows; a strike or a note off starts the count again. With a note on row
            // 8, rows 9 to 11 stay plain and the held rows from 12 on get effect 4 with parameter
            // 0x34. "..." and lone effects leave the count as it is.
            if (vibrato && ++held >= 4) {
                cell.effect = 0x4;
                cell.param = 0x34;
            }
        } else if (token == "^^^") {
            cell.effect = 0xC;
            cell.param = 0;
            held = 0;
        } else if (EffectToken(token, effect, param)) {
            cell.effect = effect;
            cell.param = param;
        } else {
            std::string name;
            int volume = -1;
            if (!SplitVolume(token, name, volume)) return Fail("bad volume in '" + token + "'");
            const auto chord = chords.find(name);
            // A chord cannot hide a note here, as Directive refuses chord names that read as one.
            // It brings its own sample, so the channel needs none.
            if (chord != chords.end()) {
                Strike(cell, chord->second.sample, chord->second.note, volume);
            } else if (NoteIndex(name) >= 0 && sample > 0) {
                Strike(cell, sample, NoteIndex(name), volume);
            } else {
                return Fail("'" + token + "' is no note, chord or effect" +
                            (sample > 0 ? "" : " (a note needs an instrument after the channel)"));
            }
            held = 0;
        }
        ++row;
        return true;
    }

    // The forms ahead of the channels are matched by keyword and word count together, so a known
    // keyword with the wrong number of words falls through to the "cannot read" at the end.
    bool Directive(const std::vector<std::string>& w) {
        const std::string& what = w[0];
        if (what == "title" && w.size() >= 2) {
            song.title = w[1];
            for (std::size_t k = 2; k < w.size(); ++k) song.title += " " + w[k];
            return song.title.size() <= 20 || Fail("a title of at most 20 characters");
        }
        if (what == "chord" && w.size() == 4) {
            const int s = Instrument(w[2]), note = NoteIndex(w[3]);
            int e = 0, p = 0;
            if (s == 0) return Fail("no instrument '" + w[2] + "'");
            if (note < 0) return Fail("'" + w[3] + "' is no note");
            if (NoteIndex(w[1]) >= 0 || EffectToken(w[1], e, p))
                return Fail("'" + w[1] + "' reads as a note or effect");
            chords[w[1]] = {s, note};
            return true;
        }
        if (what == "kit" && w.size() == 4 && w[1].size() == 1 && w[1] != ".") {
            std::string name;
            int volume = -1;
            const int s = Instrument(w[2]);
            if (s == 0) return Fail("no instrument '" + w[2] + "'");
            if (!SplitVolume(w[3], name, volume) || NoteIndex(name) < 0) return Fail("'" + w[3] + "' is no note");
            kit[w[1][0]] = {s, NoteIndex(name), volume};
            return true;
        }
        if (what == "order" && w.size() >= 2 && w.size() <= 129) {
            song.orders.clear();
            for (std::size_t k = 1; k < w.size(); ++k) {
                int p = 0;
                if (!Whole(w[k], 0, 63, p)) return Fail("'" + w[k] + "' is no pattern number");
                song.orders.push_back(p);
            }
            return true;
        }
        if (what == "pattern" && w.size() == 2) {
            int p = 0;
            // The number must equal the count of patterns so far, which keeps the vector index and
            // the pattern number the same: after 0 and 1, only 2 is accepted.
            if (!Whole(w[1], 0, 63, p) || p != static_cast<int>(song.patterns.size()))
                return Fail("pattern " + std::to_string(song.patterns.size()) + " comes next");
            song.patterns.emplace_back();
            return true;
        }
        if (what == "effect" && w.size() == 4) {
            const int c = ChannelIndex(w[1]);
            int r = 0, e = 0, p = 0;
            if (song.patterns.empty()) return Fail("an effect before the first pattern");
            if (c < 0) return Fail("no channel '" + w[1] + "'");
            if (!Whole(w[2], 0, SONG_ROWS - 1, r)) return Fail("no row " + w[2]);
            if (!EffectToken(w[3], e, p)) return Fail("'" + w[3] + "' is no effect");
            song.patterns.back().cells[r][c].effect = e;
            song.patterns.back().cells[r][c].param = p;
            return true;
        }
        if (ChannelIndex(what) >= 0) {
            if (song.patterns.empty()) return Fail("a channel before the first pattern");
            channel = ChannelIndex(what);
            // Every setting starts afresh, so nothing carries over from the previous channel.
            // Sample 0 stands until an instrument is named; with it Row accepts chords but no
            // notes.
            row = 0;
            held = 0;
            sample = 0;
            vibrato = false;
            drums = false;
            for (std::size_t k = 1; k < w.size(); ++k) {
                if (w[k] == "vibrato") vibrato = true;
                else if (w[k] == "kit") drums = true;
                else if ((sample = Instrument(w[k])) == 0) return Fail("no instrument '" + w[k] + "'");
            }
            return true;
        }
        return Fail("cannot read '" + what + "' here");
    }

    bool Read(std::string_view text) {
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view current = text.substr(at, end - at);
            at = end + 1;
            ++line;
            const std::vector<std::string> words = Words(current);
            if (words.empty()) continue;
            // An open channel claims each line that has words until its 64th row, so a directive
            // that comes too early is read as row tokens or drum letters.
            const bool inChannel = channel >= 0 && row < SONG_ROWS;
            if (!inChannel) {
                channel = -1;
                if (!Directive(words)) return false;
            } else if (drums) {
                if (!DrumRows(current)) return false;
            } else {
                for (const std::string& w : words)
                    if (!Row(w)) return false;
            }
        }
        // A channel filled by the last line is still set here, so the row count has to be tested
        // too.
        if (channel >= 0 && row < SONG_ROWS)
            return Fail("the channel ends after " + std::to_string(row) + " of 64 rows");
        if (song.orders.empty()) return Fail("no order");
        // Patterns may be written after the order line, so their full number is known only now.
        // The message therefore carries the number of the text's last line.
        for (int p : song.orders)
            if (p >= static_cast<int>(song.patterns.size()))
                return Fail("order plays pattern " + std::to_string(p) + ", not written");
        return true;
    }
};

}   // namespace

int NoteIndex(std::string_view name) {
    static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (name.size() != 3 || name[2] < '1' || name[2] > '3') return -1;
    // Each octave adds 12: C#2 gives 12 * 1 + 1 = 13, and B-3 gives 24 + 11 = 35.
    for (int k = 0; k < 12; ++k)
        if (name.substr(0, 2) == names[k]) return 12 * (name[2] - '1') + k;
    return -1;
}

bool ReadSong(std::string_view text, const std::vector<std::string>& instruments, Song& song, std::string& error) {
    // After a failure the song holds what was read up to then; on success the error string is left
    // untouched.
    song = Song{};
    Reader reader{instruments, song, error};
    return reader.Read(text);
}

}   // namespace assets
