// The window's mouse and game controllers as the keyboard (hw/window/sdl_viewer.h).
#include "hw/window/sdl_viewer.h"

#include "hw/window/sdl_exact_fullscreen.h"
#include "hw/window/sdl_scale.h"
#include "hw/window/sdl_virtual_pad.h"
#include "hw/viewer_input.h"

namespace {

constexpr int MAX_CONTROLLERS = 8;
// How often controllers are looked at while the host waits for events: SDL's
// own updating, left on, makes every event wait poll each millisecond once a
// controller is plugged in, which keeps an idle menu busy.
constexpr int CONTROLLER_POLL_MS = 28;   // about two retrace periods

struct Controller {
    SDL_JoystickID id = -1;
    SDL_GameController* pad = nullptr;
};

viewer::Tracker tracker;
Controller controllers[MAX_CONTROLLERS];
bool controllersStarted;
// What the controllers together hold.
viewer::PadHeld padsHeld;

double NowMs() { return static_cast<double>(SDL_GetTicks64()); }

// What the tracker lets go now, into the key queue.
void Deliver(keyqueue::Queue& keys) {
    for (int byte; (byte = viewer::Pending(tracker, NowMs())) >= 0;) keyqueue::Push(keys, byte);
}

// The picture's rectangle in the window's coordinates, which the mouse's are:
// the scaler's rectangle in the window's pixels (4:3, or exact
// fullscreen's tall one), brought back to its
// size in points where the two differ (high-density screens).
viewer::Area PictureArea(SDL_Window* window) {
    int w = 0, h = 0, pixelsW = 0, pixelsH = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowSizeInPixels(window, &pixelsW, &pixelsH);
    if (w <= 0 || h <= 0 || pixelsW <= 0 || pixelsH <= 0) return {};
    const scale::Rect r = scale::PictureRect(pixelsW, pixelsH, ExactFullscreenTall());
    const double sx = static_cast<double>(w) / pixelsW, sy = static_cast<double>(h) / pixelsH;
    return {r.x * sx, r.y * sy, r.w * sx, r.h * sy};
}

// The pixel's centre, as the pointer's place.
void Tap(SDL_Window* window, int x, int y, keyqueue::Queue& keys) {
    if (viewer::Tap(tracker, PictureArea(window), x + 0.5, y + 0.5, NowMs())) Deliver(keys);
}

Controller* Find(SDL_JoystickID id) {
    for (Controller& c : controllers)
        if (c.pad != nullptr && c.id == id) return &c;
    return nullptr;
}

// Every plugged controller's state as one (viewer::Together).
viewer::Pad PadsTogether() {
    viewer::Pad pads;
    for (const Controller& c : controllers) {
        if (c.pad == nullptr) continue;
        const auto button = [&c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c.pad, b) != 0; };
        viewer::Pad pad;
        pad.a = button(SDL_CONTROLLER_BUTTON_A);
        pad.b = button(SDL_CONTROLLER_BUTTON_B);
        pad.back = button(SDL_CONTROLLER_BUTTON_BACK);
        pad.start = button(SDL_CONTROLLER_BUTTON_START);
        pad.up = button(SDL_CONTROLLER_BUTTON_DPAD_UP);
        pad.down = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        pad.stickY = SDL_GameControllerGetAxis(c.pad, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0;
        pads = viewer::Together(pads, pad);
    }
    return pads;
}

void UpdatePads(keyqueue::Queue& keys) {
    viewer::PadInput(tracker, padsHeld, PadsTogether(), NowMs());
    Deliver(keys);
}

void Plugged(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (Find(id) != nullptr) return;
    for (Controller& c : controllers) {
        if (c.pad != nullptr) continue;
        c.pad = SDL_GameControllerOpen(deviceIndex);
        if (c.pad == nullptr) return;
        c.id = id;
        return;
    }
}

void Unplugged(SDL_JoystickID id, keyqueue::Queue& keys) {
    Controller* c = Find(id);
    if (c == nullptr) return;
    SDL_GameControllerClose(c->pad);
    *c = Controller{};
    UpdatePads(keys);   // what it alone held is let go
}

bool AnyController() {
    for (const Controller& c : controllers)
        if (c.pad != nullptr) return true;
    return false;
}

}   // namespace

void ViewerStart() {
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");   // ViewerTick updates them
    if (!controllersStarted) controllersStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (controllersStarted) VirtualPadStart();
}

bool ViewerEvent(const SDL_Event& event, SDL_Window* window, keyqueue::Queue& keys) {
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && window != nullptr)
            Tap(window, event.button.x, event.button.y, keys);
        return true;
    case SDL_CONTROLLERDEVICEADDED: Plugged(event.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED: Unplugged(event.cdevice.which, keys); return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (Find(event.cbutton.which) != nullptr) UpdatePads(keys);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (Find(event.caxis.which) != nullptr) UpdatePads(keys);
        return true;
    default: return false;
    }
}

void ViewerPresented() { viewer::OnPresent(tracker); }

void ViewerRead(int byte) { viewer::OnRead(tracker, byte); }

int ViewerWaitLimitMs() {
    const double left = viewer::MsUntilPending(tracker, NowMs());
    int limit = left < 0 ? -1 : static_cast<int>(left + 1);   // whole milliseconds, never early
    if (AnyController() && (limit < 0 || limit > CONTROLLER_POLL_MS)) limit = CONTROLLER_POLL_MS;
    return limit;
}

void ViewerTick(keyqueue::Queue& keys) {
    if (controllersStarted) {
        VirtualPadPump();
        SDL_GameControllerUpdate();   // their events, and plugging in and out, for the next poll
    }
    Deliver(keys);
}
