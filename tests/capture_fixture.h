// Small data folders of our own and runs of intro-capture in them.
//
// MakeDataFolder writes a complete set of tiny, easily told apart data files:
//   fond.bmp     pixel (x, y) = 128 + ((x + y) & 127), palette entry n = (n/4, 63 - n/4, 7)
//   debut.bmp    every pixel 200, palette entry n = (3, n & 63, 11)
//   tbK.bmp      every pixel 10 + K, palette entry n = (K, n & 63, 40 + K)
//   fclairl.bmp  364 bytes of 251; fsmbrl.bmp 364 bytes of 252
//   font-4.bmp   1399 skipped bytes, then a sheet whose every glyph is a solid
//                7x7 block of colour 90 (column 0 and row 7 of each cell empty)
//   francais.txt "Bonjour\n" lines, anglais.txt "Hello\n" lines
// (colour components are six-bit values, stored times four as in a BMP).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/png_reader.h"

namespace fixture {

using Palette6 = std::array<std::uint8_t, 768>;   // six-bit red, green, blue

// A picture file of the show's layout; pixels may be shorter than 64000 and
// the whole file may be cut to `length` bytes (-1: keep it whole).
std::vector<std::uint8_t> PictureFile(const std::vector<std::uint8_t>& pixels, const Palette6& palette,
                                      long length = -1);
Palette6 MakePalette(const std::function<std::array<int, 3>(int)>& entry);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);
std::string ReadText(const std::string& path);   // the whole file; empty when it cannot be read

// A fresh folder (removed first if it exists) with the full set of files.
std::string MakeDataFolder(const std::string& name);

// The palettes and fills MakeDataFolder uses, for the checks.
Palette6 FondPalette();
Palette6 DebutPalette();
Palette6 TitlePalette(int k);
std::uint8_t FondPixel(int x, int y);

struct Run {
    int status = -1;
    std::string out;   // the show's standard output
    std::string err;
    std::string dir;                             // the capture folder
    std::vector<std::pair<long, long>> frames;   // frames.tsv rows: present, retraces
    std::vector<std::string> commands;           // commands.txt lines
};

// Runs intro-capture in `folder` with the key script text (empty: no --keys),
// extra options, and the show's arguments after "--" (none when empty and
// showArgsGiven is false); `prefix`, when given, is a command the capture
// runs under (OnSmallDisk's).
Run RunCapture(const std::string& folder, const std::string& keys, const std::string& options = "",
               const std::vector<std::string>& showArgs = {}, bool showArgsGiven = false,
               const std::string& prefix = "");

// A prefix for RunCapture under which the folder `dir` (made, empty) is a
// file system of `kib` KiB of the run's own, in a private mount namespace
// (as root, or as root of a user namespace): a disk that fills up in the
// middle of a capture. What the run leaves there is copied back into `dir`
// after it. "" where this machine allows neither namespace.
std::string OnSmallDisk(const std::string& dir, int kib);

// A frame as stored: one index a pixel, the eight-bit PLTE (tests/png_reader.h).
using Png = testfiles::Png;
Png ReadPng(const std::string& path);
// DIR/NNNNNN.png: picture `number` in the capture folder `dir`, or in the run's.
std::string FramePath(const std::string& dir, long number);
std::string FramePath(const Run& run, long present);

// Six-bit component as the capture and the window show it.
inline std::uint8_t Widen(std::uint8_t c) {
    c &= 0x3F;
    return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

}   // namespace fixture
