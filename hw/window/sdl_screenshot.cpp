// The screenshot key's file; see hw/window/sdl_screenshot.h.
#include "hw/window/sdl_screenshot.h"

#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "hw/data_folder.h"
#include "hw/frame_png.h"
#include "hw/output_file.h"
#include "hw/os.h"

namespace fs = std::filesystem;

bool WriteScreenshot(const unsigned char* frame, const unsigned char* colourTable, std::string& path,
                     std::string& error) {
    std::vector<unsigned char> png;
    if (!EncodeFramePng(frame, colourTable, png)) {
        error = "the PNG encoder failed";
        return false;
    }
    std::error_code ec;
    const std::string pictures = os::PicturesFolder();
    // Taken from the folder the user started the show in, not from the data
    // folder it may run in (hw/data_folder.h); an absolute one stands as it is.
    fs::path folder = os::PathOf(StartFolder());
    if (!pictures.empty()) folder /= os::PathOf(pictures);
    fs::create_directories(folder, ec);   // a failure shows when the file is written
    folder = fs::absolute(folder, ec);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    os::LocalTime(now, local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "saturne-%Y%m%d-%H%M%S", &local);
    fs::path file = folder / (std::string(stamp) + ".png");
    for (int n = 2; fs::exists(file, ec); ++n) file = folder / (std::string(stamp) + "-" + std::to_string(n) + ".png");
    path = os::Utf8Of(file);
    return WriteWholeFile(path, png, error);
}
