// A Frame and its colour table as a PNG file, the one way every host writes
// a picture of the screen (intro-capture's frames, the window's screenshot):
// 320x200, colour type 3 (palette), bit depth 8, no interlace; each pixel's
// value is its colour index; PLTE holds all 256 entries of the colour table,
// each six-bit component widened as the screen shows it (WidenComponent).
// zlib level 1: a capture writes tens of thousands of these.
//
// Safe to call from several threads at once, each with its own buffers.
#pragma once
#include <vector>

// Encodes a Frame (FRAME_BYTES colour indices) under a colour table
// (PALETTE_BYTES six-bit components) into `png`, replacing what it held.
// False, with `png` empty, if the encoder fails.
bool EncodeFramePng(const unsigned char* pixels, const unsigned char* colourTable, std::vector<unsigned char>& png);
