// png2bmp [--dither] IN.png OUT.bmp
// png2bmp --help | --version
//
// Turns a 320x200 PNG of any colour type into a picture file the show can
// load: an 8-bit BMP with its 256-colour table at byte 54 and its pixels at
// byte 1078, top row first (negative height). A picture with more than 256
// colours is reduced by median cut and k-means refinement; --dither adds a
// light Floyd-Steinberg error diffusion. Transparent parts are laid on black.
// Colours are kept at the six bits a component the show's colour table holds.
//
// Exit status: 0 done, 1 the input or the output failed, 2 bad arguments.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hw/os.h"
#include "hw/program_info.h"
#include "tools/assetgen/bmp.h"
#include "tools/assetgen/pngread.h"
#include "tools/assetgen/quantize.h"

namespace {

constexpr int kWidth = FRAME_WIDTH, kHeight = FRAME_HEIGHT;

constexpr const char* USAGE =
    "usage: png2bmp [--dither] IN.png OUT.bmp\n"
    "       png2bmp --help | --version\n"
    "  Writes a 320x200 PNG as a 256-colour picture for the show.\n"
    "  --dither  light error diffusion when colours must be reduced\n";

int Usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "png2bmp: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    argv = os::Utf8Arguments(argc, argv);   // file names in UTF-8 on every system
    if (AnswerHelpOrVersion(argc, argv, "png2bmp", USAGE)) return 0;
    bool dither = false;
    std::vector<std::string> files;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--dither") dither = true;
        else if (arg.size() > 1 && arg[0] == '-') return Usage();
        else files.push_back(arg);
    }
    if (files.size() != 2) return Usage();
    const std::string& in = files[0];
    const std::string& out = files[1];

    std::vector<assets::Rgb24> pixels;
    std::string error;
    if (!assets::ReadScreenPng(in, pixels, error)) return Fail(error);

    assets::HistogramBuilder builder;
    builder.Add(pixels);
    const assets::Histogram histogram = builder.Finish();
    const std::size_t distinct = histogram.colours.size();
    const bool reduce = distinct > 256;
    const std::vector<assets::Colour6> chosen = assets::ChooseColours(histogram, 256, {});

    assets::Palette6 palette{};
    std::vector<int> slots;
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        palette[k] = chosen[k];
        slots.push_back(static_cast<int>(k));
    }
    const assets::Matcher matcher(palette, slots);
    const std::vector<std::uint8_t> indices =
        assets::MapPixels(pixels, kWidth, kHeight, matcher, reduce && dither ? 0.75 : 0.0);

    if (!assets::WriteFile(out, assets::EncodeBmp(kWidth, kHeight, indices.data(), palette)))
        return Fail(out + ": cannot write: " + std::strerror(errno));

    if (reduce)
        std::printf("%s: 320x200, %zu colours from %zu (median cut%s)\n", out.c_str(), chosen.size(),
                    distinct, dither ? ", dithered" : "");
    else
        std::printf("%s: 320x200, %zu colours (exact)\n", out.c_str(), distinct);
    return 0;
}
