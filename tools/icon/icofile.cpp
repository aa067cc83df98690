// icofile OUT.ico IN.png [IN.png ...]
//
// A Windows icon file holding the given PNG pictures as they are, one entry
// per picture: the icon of the Windows build's intro.exe, from the pictures
// titleicon draws. An .ico is a six-byte header, a sixteen-byte directory
// entry per picture (its width and height, 0 meaning 256, its colour depth,
// its size and where its bytes start) and then the pictures' bytes; Windows
// reads PNG-compressed entries since Vista. The size of each picture is read
// from its PNG header; pictures larger than 256 are refused.
//
// Exit status: 0 done, 1 a picture or the output failed, 2 bad arguments.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "icofile: %s\n", message.c_str());
    return 1;
}

void PutLe(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<unsigned char>(value >> (8 * k)));
}

uint32_t GetBe32(const std::vector<unsigned char>& in, size_t at) {
    return (uint32_t{in[at]} << 24) | (uint32_t{in[at + 1]} << 16) | (uint32_t{in[at + 2]} << 8) | in[at + 3];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: icofile OUT.ico IN.png [IN.png ...]\n");
        return 2;
    }
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::vector<unsigned char>> pictures;
    std::vector<unsigned char> header;
    const int count = argc - 2;
    PutLe(header, 0, 2);      // reserved
    PutLe(header, 1, 2);      // type: icon
    PutLe(header, static_cast<uint32_t>(count), 2);
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(count);
    for (int k = 2; k < argc; ++k) {
        std::ifstream file(argv[k], std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.eof() && !file) return Fail(std::string("cannot read ") + argv[k]);
        // The signature, then IHDR: length, "IHDR", width, height, bit depth.
        if (bytes.size() < 33 || !std::equal(kPngSignature, kPngSignature + 8, bytes.begin()) ||
            std::string(bytes.begin() + 12, bytes.begin() + 16) != "IHDR")
            return Fail(std::string(argv[k]) + " is not a PNG picture");
        const uint32_t width = GetBe32(bytes, 16), height = GetBe32(bytes, 20);
        if (width == 0 || height == 0 || width > 256 || height > 256)
            return Fail(std::string(argv[k]) + ": an icon picture is at most 256 x 256");
        header.push_back(static_cast<unsigned char>(width & 0xFF));
        header.push_back(static_cast<unsigned char>(height & 0xFF));
        header.push_back(0);  // no colour table of its own
        header.push_back(0);  // reserved
        PutLe(header, 1, 2);  // colour planes
        PutLe(header, 32, 2); // bits per pixel
        PutLe(header, static_cast<uint32_t>(bytes.size()), 4);
        PutLe(header, offset, 4);
        offset += static_cast<uint32_t>(bytes.size());
        pictures.push_back(std::move(bytes));
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    for (const auto& bytes : pictures)
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return Fail(std::string("cannot write ") + argv[1]);
    return 0;
}
