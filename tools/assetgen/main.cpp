// assetgen OUT_DIR TEXT_DIR
//
// Writes every data file the show reads into OUT_DIR: the pictures, the two
// arrow sprites, the font sheet, the two texts (from TEXT_DIR/francais.txt
// and TEXT_DIR/anglais.txt, UTF-8) and the music module. The same bytes on
// every run and every machine.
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

bool WriteText(const std::string& textDir, const std::string& name, std::size_t size) {
    std::ifstream in(textDir + "/" + name, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "assetgen: cannot read %s/%s\n", textDir.c_str(), name.c_str());
        return false;
    }
    std::stringstream source;
    source << in.rdbuf();
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!assets::LayOutText(source.str(), size, bytes, error)) {
        std::fprintf(stderr, "assetgen: %s/%s: %s\n", textDir.c_str(), name.c_str(), error.c_str());
        return false;
    }
    return Write(name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: assetgen OUT_DIR TEXT_DIR\n");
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
    const std::vector<std::uint8_t> module = ComposeModule();
    if (!module.empty()) ok = Write("saturne.MOD", module) && ok;
    return ok ? 0 : 1;
}
