// assetgen OUT_DIR TEXT_DIR SONG_FILE [ART_DIR]
// assetgen --help | --version
//
// Writes every data file the show reads into OUT_DIR: the pictures, the two
// arrow sprites, the font sheet, the two texts (from TEXT_DIR/francais.txt
// and TEXT_DIR/anglais.txt, UTF-8) and the music module (its song from
// SONG_FILE, tools/assetgen/song/saturne.txt).
//
// ART_DIR (the repository's art/) may hold an artist's own pictures: a
// 320x200 PNG named after a picture, fond.png, debut.png or tb0.png ..
// tb9.png, takes the place of the painted one; its colours are chosen as
// png2bmp chooses them, around the palette entries the show needs
// (pictures.h). A PNG there that cannot be read fails the run.
//
// Each file is written whole or not at all (hw/output_file.h): a run that
// fails leaves the earlier file in its place, names the file and the
// system's reason, and ends with status 1.
//
// The same bytes on every run. The pictures, sprites, font and texts come out
// the same on every machine too: they use plain double arithmetic and the
// exactly rounded square root only. The module's instruments use the C
// library's sine, exponential, power and hyperbolic tangent, so its bytes are
// those of this machine's maths library (tools/assetgen/instruments.cpp).
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "assets/file_layout.h"
#include "hw/os.h"
#include "hw/output_file.h"
#include "hw/program_info.h"
#include "tools/assetgen/bmp.h"
#include "tools/assetgen/module.h"
#include "tools/assetgen/pictures.h"
#include "tools/assetgen/pngread.h"
#include "tools/assetgen/textlayout.h"

namespace {

constexpr const char* USAGE =
    "usage: assetgen OUT_DIR TEXT_DIR SONG_FILE [ART_DIR]\n"
    "       assetgen --help | --version\n"
    "  Writes every data file the show reads into OUT_DIR: the pictures, the arrow\n"
    "  sprites and the font sheet, the texts from TEXT_DIR/francais.txt and\n"
    "  TEXT_DIR/anglais.txt, and the module from SONG_FILE. A PNG in ART_DIR named\n"
    "  after a picture (fond.png, debut.png, tb0.png .. tb9.png) takes its place.\n";

std::string outDir;

bool Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    if (WriteWholeFile(outDir + "/" + name, bytes, error)) return true;
    std::fprintf(stderr, "assetgen: %s\n", error.c_str());
    return false;
}

bool WritePicture(const std::string& name, const assets::Picture& p) {
    return Write(name, assets::EncodeBmp(p.width, p.height, p.pixels.data(), p.palette));
}

bool ReadSource(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "assetgen: cannot read %s\n", path.c_str());
        return false;
    }
    std::stringstream source;
    source << in.rdbuf();
    text = source.str();
    return true;
}

bool WriteText(const std::string& textDir, const std::string& name, std::size_t size) {
    std::string source;
    if (!ReadSource(textDir + "/" + name, source)) return false;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!assets::LayOutText(source, size, bytes, error)) {
        std::fprintf(stderr, "assetgen: %s/%s: %s\n", textDir.c_str(), name.c_str(), error.c_str());
        return false;
    }
    return Write(name, bytes);
}

bool WriteModule(const std::string& songFile) {
    std::string song;
    if (!ReadSource(songFile, song)) return false;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ComposeModule(song, bytes, error)) {
        std::fprintf(stderr, "assetgen: %s: %s\n", songFile.c_str(), error.c_str());
        return false;
    }
    return Write("saturne.MOD", bytes);
}

std::string artDir;

// ART_DIR/NAME.png for the picture NAME.bmp, when there is one. False when
// it is there but cannot be taken.
bool ReadArtwork(const std::string& picture, assets::Artwork& artwork) {
    artwork.clear();
    if (artDir.empty()) return true;
    const std::string path = artDir + "/" + picture.substr(0, picture.size() - 4) + ".png";
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return true;
    std::string error;
    if (!assets::ReadScreenPng(path, artwork, error)) {
        std::fprintf(stderr, "assetgen: %s\n", error.c_str());
        artwork.clear();
        return false;
    }
    std::printf("assetgen: %s from %s\n", picture.c_str(), path.c_str());
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    os::IgnoreWriteSignals();   // a file-size limit fails a write with its reason, never the program
    if (AnswerHelpOrVersion(argc, argv, "assetgen", USAGE)) return 0;
    if (argc != 4 && argc != 5) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    outDir = argv[1];
    const std::string textDir = argv[2];
    if (argc == 5) artDir = argv[4];

    // Every file is attempted, so that one run reports every problem.
    bool ok = WriteText(textDir, "francais.txt", FRENCH_TEXT_SIZE);
    ok = WriteText(textDir, "anglais.txt", ENGLISH_TEXT_SIZE) && ok;
    assets::Artwork artwork;
    ok = ReadArtwork("fond.bmp", artwork) && ok;
    const assets::Picture background = assets::MakeBackground(artwork);
    ok = WritePicture("fond.bmp", background) && ok;
    ok = WritePicture("font-4.bmp", assets::MakeFontFile(background.palette)) && ok;
    ok = ReadArtwork("debut.bmp", artwork) && ok;
    const assets::StartScreen start = assets::MakeStartScreen(artwork);
    ok = WritePicture("debut.bmp", start.picture) && ok;
    ok = Write("fclairl.bmp", {start.bright.begin(), start.bright.end()}) && ok;
    ok = Write("fsmbrl.bmp", {start.dark.begin(), start.dark.end()}) && ok;
    std::array<assets::Artwork, assets::TITLE_STEPS> titleArtwork;
    for (int k = 0; k < assets::TITLE_STEPS; ++k)
        ok = ReadArtwork("tb" + std::to_string(k) + ".bmp", titleArtwork[k]) && ok;
    const auto title = assets::MakeTitle(titleArtwork);
    for (int k = 0; k < assets::TITLE_STEPS; ++k) ok = WritePicture("tb" + std::to_string(k) + ".bmp", title[k]) && ok;
    ok = WriteModule(argv[3]) && ok;
    return ok ? 0 : 1;
}
