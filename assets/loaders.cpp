// The four loaders. They check nothing in what they read: fixed counts from
// fixed places, whatever the file holds.
#include "assets/loaders.h"

#include <cstdio>

#include "hw/data_file.h"
#include "hw/testa.h"

unsigned char pbuf0[FRAME_BYTES], pbuf1[FRAME_BYTES], pbuf2[FRAME_BYTES], pbuf3[FRAME_BYTES], pbuf4[FRAME_BYTES],
    pbuf5[FRAME_BYTES], pbuf6[FRAME_BYTES], pbuf7[FRAME_BYTES], pbuf8[FRAME_BYTES], pbuf9[FRAME_BYTES];
unsigned char pal[PALETTE_BYTES];
unsigned char pal2[PALETTE_BYTES];
unsigned char pal3[PALETTE_BYTES];
unsigned char Flc[SPRITE_BYTES];
unsigned char Fls[SPRITE_BYTES];
unsigned char Font[FONT_BYTES];
unsigned char Texte[TEXT_BYTES];
int ATexteSize;
std::FILE* f;

// Back to text mode, the message, which file and why on standard error, the
// music stopped if we started it, status 1.
static void FileError(const char* chaine) {
    SETMODE(0x03);
    std::fputs("Erreur fichier.\n", stdout);
    std::fflush(stdout);
    TellDataFileFailure(chaine);
    StopMusicIfStarted();
    EndProgram(1);
}

static void OpenData(const char* chaine) {
    f = OpenDataFile(chaine);
    if (f == nullptr) FileError(chaine);
}

static void CloseData() {
    std::fclose(f);
    f = nullptr;
}

// Skips by reading, so that a skip past the end behaves like the reads after it.
static void SkipBytes(long count) {
    for (long k = 0; k < count; ++k) std::fgetc(f);
}

void Litbmp(const char* chaine, unsigned char* bufa, unsigned char* pali) {
    OpenData(chaine);
    SkipBytes(BMP_HEADER_BYTES);
    for (int k = 0; k < BMP_COLOURS; ++k) {
        const int b0 = std::fgetc(f);
        const int b1 = std::fgetc(f);
        const int b2 = std::fgetc(f);
        std::fgetc(f);
        // EOF (-1) shifted arithmetically stays -1 and is stored as 255.
        pali[3 * k] = static_cast<unsigned char>(b2 >> 2);
        pali[3 * k + 1] = static_cast<unsigned char>(b1 >> 2);
        pali[3 * k + 2] = static_cast<unsigned char>(b0 >> 2);
    }
    // A short file leaves the rest of the picture as it was: the count of
    // bytes read is not looked at, by design.
    [[maybe_unused]] const std::size_t pictureRead = std::fread(bufa, 1, FRAME_BYTES, f);
    CloseData();
}

void Litfleche(const char* chaine, unsigned char* bufb) {
    OpenData(chaine);
    for (int k = 0; k < SPRITE_BYTES; ++k) bufb[k] = static_cast<unsigned char>(std::fgetc(f));
    CloseData();
}

void LitFont(const char* chaine, unsigned char* ft) {
    OpenData(chaine);
    SkipBytes(FONT_SKIP_BYTES);
    for (int k = 0; k < FONT_BYTES; ++k) ft[k] = static_cast<unsigned char>(std::fgetc(f));
    CloseData();
}

void Littexte(const char* chaine) {
    OpenData(chaine);
    // As for a picture: a short text leaves the rest of the buffer as it was.
    [[maybe_unused]] const std::size_t textRead = std::fread(Texte, 1, TEXT_BYTES, f);
    CloseData();
}
