// A 320x200 PNG of any colour type as eight-bit colours, for png2bmp and for
// the artist's pictures the generator takes (art/NAME.png). Transparent parts
// are laid on black.
#pragma once
#include <string>
#include <vector>

#include "tools/assetgen/quantize.h"

namespace assets {

// The file is read once, whole (os::ReadInput), so a pipe or /dev/stdin
// will do. False, with what is wrong (naming the file) in `error`, when the
// file cannot be read, is no PNG, cannot be decoded or is not 320x200.
bool ReadScreenPng(const std::string& path, std::vector<Rgb24>& pixels, std::string& error);

}   // namespace assets
