// The song of the show's music, read from its text (song/saturne.txt), in the
// notation of a tracker: each pattern is 64 rows of four channels, written
// one channel at a time, one bar of 16 rows to a line.
//
//   # ...                         a note for the reader, to the end of the line
//   title NAME                    the module's title
//   chord NAME INSTRUMENT NOTE    a chord of the pads: the instrument that holds
//                                 it, played at its root NOTE
//   kit C INSTRUMENT NOTE[/VOL]   drum letter C: that instrument at NOTE
//   order P P ...                 the patterns in the order they play
//   pattern P                     starts pattern P (0, 1, 2 ... in turn)
//   CHANNEL [INSTRUMENT] [vibrato]
//                                 then 64 rows of that channel (bass, pad,
//                                 lead or drums) on the lines that follow
//   effect CHANNEL ROW XYY        effect X, parameter YY (hex) on one cell,
//                                 its note kept
//
// A row of bass, pad or lead:
//   ...       nothing             ^^^       note off (volume 0)
//   ---       the note held on; with `vibrato`, from its fourth row a vibrato
//   E-3       a note of the channel's instrument, C-1 to B-3, sharps as C#2;
//             E-3/40 at volume 40 (decimal, 0..64)
//   Am9       a chord by name, Am9/20 at volume 20
//   A10       an effect alone: X, then YY in hex (A10 a volume slide up)
// A row of drums is one kit letter, '.' for nothing; spaces and '|' in the
// bar lines are for the eye.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace assets {

constexpr int SONG_ROWS = 64;
constexpr int SONG_CHANNELS = 4;

struct Cell {
    int sample = 0;   // 1-based, 0: none
    int note = -1;    // 0..35 for C-1..B-3, -1: none
    int effect = 0;
    int param = 0;
};

struct Pattern {
    Cell cells[SONG_ROWS][SONG_CHANNELS];
};

struct Song {
    std::string title;
    std::vector<int> orders;
    std::vector<Pattern> patterns;
};

// `instruments` are the names of samples 1, 2, ... as the text uses them.
// False, with the line and what is wrong in `error`, for a text it cannot read.
bool ReadSong(std::string_view text, const std::vector<std::string>& instruments, Song& song, std::string& error);

// "C-1".."B-3", "C#2": 0..35; -1 for anything else.
int NoteIndex(std::string_view name);

}   // namespace assets
