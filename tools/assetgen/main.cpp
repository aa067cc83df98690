// assetgen OUT_DIR TEXT_DIR SONG_FILE
//
// Writes every data file the show reads into OUT_DIR: the pictures, the two
// arrow sprites, the font sheet, the two texts (from TEXT_DIR/francais.txt
// and TEXT_DIR/anglais.txt, UTF-8) and the music module (its song from
// SONG_FILE, tools/assetgen/song/saturne.txt).
//
// The same bytes on every run. The pictures, sprites, font and texts come out
// the same on every machine too: they use plain double arithmetic and the
// exactly rounded square root only. The module's instruments use the C
// library's sine, exponential, power and hyperbolic tangent, so its bytes are
// those of this machine's maths library (tools/assetgen/instruments.cpp).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "assets/file_layout.h"
#include "tools/assetgen/bmp.h"
#include "tools/assetgen/module.h"
#include "tools/assetgen/pictures.h"
#include "tools/assetgen/textlayout.h"

namespace {

std::string outDir;

bool Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    if (assets::WriteFile(outDir + "/" + name, bytes)) return true;
    std::fprintf(stderr, "assetgen: cannot write %s/%s\n", outDir.c_str(), name.c_str());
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: assetgen OUT_DIR TEXT_DIR SONG_FILE\n");
        return 2;
    }
    outDir = argv[1];
    const std::string textDir = argv[2];

    // Every file is attempted, so that one run reports every problem.
    bool ok = WriteText(textDir, "francais.txt", FRENCH_TEXT_SIZE);
    ok = WriteText(textDir, "anglais.txt", ENGLISH_TEXT_SIZE) && ok;
    const assets::Picture background = assets::MakeBackground();
    ok = WritePicture("fond.bmp", background) && ok;
    ok = WritePicture("font-4.bmp", assets::MakeFontFile(background.palette)) && ok;
    const assets::StartScreen start = assets::MakeStartScreen();
    ok = WritePicture("debut.bmp", start.picture) && ok;
    ok = Write("fclairl.bmp", {start.bright.begin(), start.bright.end()}) && ok;
    ok = Write("fsmbrl.bmp", {start.dark.begin(), start.dark.end()}) && ok;
    const auto title = assets::MakeTitle();
    for (int k = 0; k < assets::TITLE_STEPS; ++k)
        ok = WritePicture("tb" + std::to_string(k) + ".bmp", title[k]) && ok;
    ok = WriteModule(argv[3]) && ok;
    return ok ? 0 : 1;
}
