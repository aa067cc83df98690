// The capture's module player, through the module library's C interface
// loaded on the first start command: see hw/capture/capture_sound.h.
#include "hw/capture/capture_sound.h"

#include <libopenmpt/libopenmpt.h>

#include "hw/module_settings.h"
#include "hw/os.h"

struct ModuleTrack {
    openmpt_module* module;
};

namespace {

// The library's entry points, found by name in the loaded library.
struct Library {
    bool tried = false;
    std::string failure;   // why it could not be loaded, once tried
    decltype(&openmpt_module_create_from_memory2) create = nullptr;
    decltype(&openmpt_module_destroy) destroy = nullptr;
    decltype(&openmpt_module_set_repeat_count) setRepeatCount = nullptr;
    decltype(&openmpt_module_set_render_param) setRenderParam = nullptr;
    decltype(&openmpt_module_ctl_set_integer) setControl = nullptr;
    decltype(&openmpt_module_read_interleaved_stereo) readStereo = nullptr;
};
Library library;

// Loads the library the first time; "" or why it cannot be used. It stays
// loaded for the rest of the run.
const std::string& LoadLibrary() {
    if (library.tried) return library.failure;
    library.tried = true;
    std::string why;
    void* handle = os::OpenLibrary("openmpt", 0, why);
    if (handle == nullptr) {
        library.failure = "the module library cannot be loaded: " + why;
        return library.failure;
    }
    if (!os::FindFunctionAs(handle, "openmpt_module_create_from_memory2", library.create) ||
        !os::FindFunctionAs(handle, "openmpt_module_destroy", library.destroy) ||
        !os::FindFunctionAs(handle, "openmpt_module_set_repeat_count", library.setRepeatCount) ||
        !os::FindFunctionAs(handle, "openmpt_module_set_render_param", library.setRenderParam) ||
        !os::FindFunctionAs(handle, "openmpt_module_ctl_set_integer", library.setControl) ||
        !os::FindFunctionAs(handle, "openmpt_module_read_interleaved_stereo", library.readStereo))
        library.failure = "the module library lacks a function the capture needs";
    return library.failure;
}

// The library's messages about a module stay out of the capture's output.
void Quiet(const char*, void*) {}
int IgnoreError(int, void*) { return OPENMPT_ERROR_FUNC_RESULT_NONE; }

}   // namespace

ModuleTrack* OpenModuleTrack(const std::vector<char>& bytes, std::string& why) {
    why = LoadLibrary();
    if (!why.empty()) return nullptr;
    openmpt_module* module =
        library.create(bytes.data(), bytes.size(), Quiet, nullptr, IgnoreError, nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr) {
        why = "not a module";
        return nullptr;
    }
    // As the show's player prepares it (hw/module_render.h), and without the
    // library's default dither, which is noise from a random seed.
    library.setRepeatCount(module, -1);
    library.setRenderParam(module, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, MUSIC_STEREO_SEPARATION_PERCENT);
    library.setRenderParam(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, MUSIC_INTERPOLATION_TAPS);
    library.setControl(module, "dither", 0);
    return new ModuleTrack{module};
}

std::size_t RenderModuleTrack(ModuleTrack* track, std::size_t frames, std::int16_t* interleaved) {
    return library.readStereo(track->module, MUSIC_RATE, frames, interleaved);
}

void CloseModuleTrack(ModuleTrack* track) {
    if (track == nullptr) return;
    library.destroy(track->module);
    delete track;
}
