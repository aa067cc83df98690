// The test controller of the window (hw/window/sdl_virtual_pad.h).
#include "hw/window/sdl_virtual_pad.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hw/os.h"

namespace {

// Turns lines of a text file into the state of one SDL virtual joystick. VirtualPadPump joins the
// pieces it reads into whole lines and hands each to Carry, which attaches, detaches, or sets a
// button or axis. The open file, the unfinished line and the joystick handle persist between
// calls; a null handle means nothing is attached.
std::FILE* lines;
std::string partial;      // the start of a line not ended yet
SDL_Joystick* joystick;   // the attached virtual joystick, opened here
int deviceIndex = -1;

void Attach() {
    if (joystick != nullptr) return;
    SDL_VirtualJoystickDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    // One bit per axis, from bit 0 up: six axes give 0x3F.
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Test controller";
    deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (deviceIndex >= 0) joystick = SDL_JoystickOpen(deviceIndex);
    if (joystick == nullptr) std::fprintf(stderr, "%s: no virtual controller: %s\n", os::ProgramName(), SDL_GetError());
}

void Detach() {
    if (joystick == nullptr) return;
    // The instance id must be read before the close invalidates the handle; unlike the device
    // index, it stays with this device.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    // The device index may have moved since the attach: find it again.
    for (int k = 0; k < SDL_NumJoysticks(); ++k)
        if (SDL_JoystickGetDeviceInstanceID(k) == id) SDL_JoystickDetachVirtual(k);
}

void Carry(const std::string& line) {
    char name[32] = {};
    long value = 0;
    if (line == "attach") return Attach();
    if (line == "detach") return Detach();
    // The width 31 leaves room in name for the terminating zero. "a 1" yields both fields; "a"
    // alone falls through to the message.
    if (joystick != nullptr && std::sscanf(line.c_str(), "%31s %ld", name, &value) == 2) {
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name);
        if (button != SDL_CONTROLLER_BUTTON_INVALID) {
            SDL_JoystickSetVirtualButton(joystick, button, value != 0 ? SDL_PRESSED : SDL_RELEASED);
            return;
        }
        const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name);
        // The range is checked before the cast, which would otherwise turn 40000 into -25536.
        if (axis != SDL_CONTROLLER_AXIS_INVALID && value >= -32768 && value <= 32767) {
            SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(value));
            return;
        }
    }
    std::fprintf(stderr, "%s: virtual controller: skipped \"%s\"\n", os::ProgramName(), line.c_str());
}

}   // namespace

void VirtualPadStart() {
    const char* path = std::getenv("INTRO_VIRTUAL_PAD");
    if (lines != nullptr || path == nullptr || path[0] == '\0') return;
    lines = std::fopen(path, "rb");
    if (lines == nullptr) std::fprintf(stderr, "%s: cannot read %s\n", os::ProgramName(), path);
}

void VirtualPadPump() {
    if (lines == nullptr) return;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, lines) != nullptr) {
        // A piece holds at most 255 characters, so long lines take several; "att" now and "ach\n"
        // in a later call still make "attach".
        partial += chunk;
        if (partial.empty() || partial.back() != '\n') continue;
        partial.pop_back();
        if (!partial.empty() && partial.back() == '\r') partial.pop_back();
        if (!partial.empty()) Carry(partial);
        partial.clear();
    }
    // Reaching the end sets the stream's end-of-file flag, which could make later reads fail.
    std::clearerr(lines);   // more may be appended
}
