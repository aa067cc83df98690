// The show's music: a four-channel 31-sample "M.K." module, its instruments
// synthesised by code (instruments.cpp) and its song read from a text in
// tracker notation (song/saturne.txt, read by song.cpp), written by
// modfile.cpp.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bytes of saturne.MOD for the song's text; false, with the line and what
// is wrong in `error`, when the text cannot be read. The same bytes on every
// run; the instruments go through the C library's maths functions, so
// another maths library may round a sample differently (instruments.cpp).
bool ComposeModule(std::string_view songText, std::vector<std::uint8_t>& out, std::string& error);
