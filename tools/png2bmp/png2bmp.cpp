// png2bmp [--dither] [--] IN.png OUT.bmp
// png2bmp --help | --version
//
// Turns a 320x200 PNG of any colour type into a picture file the show can
// load: an 8-bit BMP with its 256-colour table at byte 54 and its pixels at
// byte 1078, top row first (negative height). A picture with more than 256
// colours is reduced by median cut and k-means refinement; --dither adds a
// light Floyd-Steinberg error diffusion. Transparent parts are laid on black.
// Colours are kept at the six bits a component the show's colour table holds.
// IN is read once, whole, so a pipe, a FIFO or /dev/stdin will do; "--"
// ends the options, for a name that starts with '-'.
//
// OUT named after one of the show's pictures is made for its place in the
// show, as the generator makes an artist's picture of art/:
//   fond.bmp    keeps entries 0..127 for the points' depth shade and
//               248..254 for the font, which the show draws in its colours;
//   debut.bmp   keeps black and the arrows' field colour under the arrows,
//               and writes the two arrow sprites (fclairl.bmp, fsmbrl.bmp)
//               beside it, since they are indices into its colours;
//   tb0..tb9    are shown in tb0.bmp's colours, so the picture is mapped
//               onto the colour table of the tb0.bmp beside OUT;
//   font-4.bmp, fclairl.bmp and fsmbrl.bmp are no pictures and are refused.
// Any other name gets the picture's own 256 colours.
//
// Exit status: 0 done, 1 the input or the output failed, 2 bad arguments.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "hw/os.h"
#include "hw/output_file.h"
#include "hw/program_info.h"
#include "tools/assetgen/bmp.h"
#include "tools/assetgen/pictures.h"
#include "tools/assetgen/pngread.h"
#include "tools/assetgen/quantize.h"

namespace {

constexpr int kWidth = FRAME_WIDTH, kHeight = FRAME_HEIGHT;
constexpr double kDither = 0.75;
// A picture file of the show's is 65,078 bytes; one read back (a colour
// table, a file to put back as it was) is refused past this.
constexpr std::size_t FILE_BYTES_MOST = 16u << 20;

constexpr const char* USAGE =
    "usage: png2bmp [--dither] [--] IN.png OUT.bmp\n"
    "       png2bmp --help | --version\n"
    "  Writes a 320x200 PNG as a 256-colour picture for the show.\n"
    "  OUT named fond.bmp, debut.bmp or tb0.bmp .. tb9.bmp keeps the colours\n"
    "  the show needs there.\n"
    "  --dither  light error diffusion when colours must be reduced\n"
    "  --        the end of the options: a name after it may start with '-'\n";

int Usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "png2bmp: %s\n", message.c_str());
    return 1;
}

// What the show does with a file of that name.
enum class Role { Plain, Background, StartScreen, TitleStep, NoPicture };

Role RoleOf(const std::string& path) {
    std::string name = os::Utf8Of(os::PathOf(path).filename());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "fond.bmp") return Role::Background;
    if (name == "debut.bmp") return Role::StartScreen;
    if (name.size() == 7 && name.compare(0, 2, "tb") == 0 && std::isdigit(static_cast<unsigned char>(name[2])) &&
        name.compare(3, 4, ".bmp") == 0)
        return Role::TitleStep;
    if (name == "font-4.bmp" || name == "fclairl.bmp" || name == "fsmbrl.bmp") return Role::NoPicture;
    return Role::Plain;
}

// A file beside `path`.
std::string Beside(const std::string& path, const char* name) {
    return os::Utf8Of(os::PathOf(path).parent_path() / name);
}

// The six-bit colour table of a picture file in the show's layout.
bool ReadPalette(const std::string& path, assets::Palette6& palette, std::string& error) {
    std::vector<unsigned char> bytes;
    std::string why;
    if (!os::ReadInput(path, bytes, why, FILE_BYTES_MOST)) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    if (bytes.size() < BMP_PIXEL_OFFSET || bytes[0] != 'B' || bytes[1] != 'M') {
        error = path + " is not a picture file of the show's";
        return false;
    }
    // Blue, green, red, unused from byte 54; the loader keeps the top six bits.
    for (int k = 0; k < BMP_COLOURS; ++k) {
        const unsigned char* entry = &bytes[BMP_HEADER_BYTES + 4 * k];
        palette[k] = {static_cast<std::uint8_t>(entry[2] >> 2), static_cast<std::uint8_t>(entry[1] >> 2),
                      static_cast<std::uint8_t>(entry[0] >> 2)};
    }
    return true;
}

// Writes several files that belong together, in order, each whole or not at
// all. Should one fail, those already replaced are put back as they were (or
// removed, when there was none), so that the set stays as it was; the error
// says so when that too fails.
bool WriteTogether(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files, std::string& error) {
    std::vector<std::pair<std::string, std::vector<unsigned char>>> before;
    std::vector<bool> existed;
    for (const auto& [path, bytes] : files) {
        std::vector<unsigned char> old;
        std::string why;
        if (const std::string kind = os::RefusedDestination(path); !kind.empty()) {
            error = "cannot write " + path + ": not a regular file but " + kind;
            return false;
        }
        existed.push_back(os::EntryExists(path));
        if (existed.back() && !os::ReadInput(path, old, why, FILE_BYTES_MOST)) {
            error = "cannot write " + path + ": the file there cannot be read to be kept: " + why;
            return false;
        }
        before.emplace_back(path, std::move(old));
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (WriteWholeFile(files[k].first, files[k].second, error)) continue;
        for (std::size_t back = 0; back < k; ++back) {
            std::string why;
            const bool restored = existed[back] ? WriteWholeFile(before[back].first, before[back].second, why)
                                                : os::RemoveFile(before[back].first) == 0;
            if (!restored) error += "; and " + before[back].first + " could not be put back as it was";
        }
        return false;
    }
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    os::IgnoreWriteSignals();   // a closed standard output or a file-size limit fails a write, never the program
    argv = os::Utf8Arguments(argc, argv);   // file names in UTF-8 on every system
    if (AnswerHelpOrVersion(argc, argv, "png2bmp", USAGE)) return 0;
    bool dither = false;
    std::vector<std::string> files;
    bool options = true;   // until "--", after which a name may start with '-'
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (options && arg == "--") options = false;
        else if (options && arg == "--dither") dither = true;
        else if (options && arg.size() > 1 && arg[0] == '-') return Usage();
        else files.push_back(arg);
    }
    if (files.size() != 2) return Usage();
    const std::string& in = files[0];
    const std::string& out = files[1];

    const Role role = RoleOf(out);
    if (role == Role::NoPicture)
        return Fail(out +
                    " is not a picture of the show's (the font sheet and the arrows are made by the "
                    "generator); write a picture as fond.bmp, debut.bmp, tb0.bmp .. tb9.bmp or another name");

    std::vector<assets::Rgb24> pixels;
    std::string error;
    if (!assets::ReadScreenPng(in, pixels, error)) return Fail(error);

    assets::HistogramBuilder builder;
    builder.Add(pixels);
    const assets::Histogram histogram = builder.Finish();
    const std::size_t distinct = histogram.colours.size();
    const double diffusion = dither ? kDither : 0.0;

    switch (role) {
    case Role::Background: {
        const assets::Picture picture = assets::MakeBackground(pixels, diffusion);
        if (!WriteWholeFile(out, assets::EncodeBmp(kWidth, kHeight, picture.pixels.data(), picture.palette), error))
            return Fail(error);
        std::printf(
            "%s: 320x200, %zu colours, as the background: entries 0..127 kept for the points' depth "
            "shade and 248..254 for the font\n",
            out.c_str(), distinct);
        return 0;
    }
    case Role::StartScreen: {
        // The arrows are indices into the start screen's colours: the three
        // files go together, or none of them changes.
        const assets::StartScreen start = assets::MakeStartScreen(pixels, diffusion);
        const std::string bright = Beside(out, "fclairl.bmp"), dark = Beside(out, "fsmbrl.bmp");
        if (!WriteTogether(
                {{bright, {start.bright.begin(), start.bright.end()}},
                 {dark, {start.dark.begin(), start.dark.end()}},
                 {out, assets::EncodeBmp(kWidth, kHeight, start.picture.pixels.data(), start.picture.palette)}},
                error))
            return Fail(error);
        std::printf("%s: 320x200, %zu colours, as the start screen, with its arrows in %s and %s\n", out.c_str(),
                    distinct, bright.c_str(), dark.c_str());
        return 0;
    }
    case Role::TitleStep: {
        // The show puts every title step on the screen in tb0.bmp's colours.
        const std::string first = Beside(out, "tb0.bmp");
        assets::Palette6 palette{};
        if (!ReadPalette(first, palette, error))
            return Fail(out + " is shown in tb0.bmp's colours, which cannot be had: " + error);
        std::vector<int> slots(BMP_COLOURS);
        for (int k = 0; k < BMP_COLOURS; ++k) slots[k] = k;
        const assets::Matcher matcher(palette, slots);
        const std::vector<std::uint8_t> indices = assets::MapPixels(pixels, kWidth, kHeight, matcher, diffusion);
        if (!WriteWholeFile(out, assets::EncodeBmp(kWidth, kHeight, indices.data(), palette), error))
            return Fail(error);
        std::printf("%s: 320x200, %zu colours, as a title step in the colours of %s\n", out.c_str(), distinct,
                    first.c_str());
        return 0;
    }
    case Role::Plain:
    case Role::NoPicture: break;
    }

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
        assets::MapPixels(pixels, kWidth, kHeight, matcher, reduce ? diffusion : 0.0);
    if (!WriteWholeFile(out, assets::EncodeBmp(kWidth, kHeight, indices.data(), palette), error)) return Fail(error);

    if (reduce)
        std::printf("%s: 320x200, %zu colours from %zu (median cut%s)\n", out.c_str(), chosen.size(), distinct,
                    dither ? ", dithered" : "");
    else std::printf("%s: 320x200, %zu colours (exact)\n", out.c_str(), distinct);
    return 0;
}
