// What the desktop host asks of Xlib itself; see hw/window/sdl_x11.h.
#include "hw/window/sdl_x11.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(INTRO_WITH_X11)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

std::string X11DisplayFailure() {
#if defined(INTRO_WITH_X11)
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') return "DISPLAY is not set";
    errno = 0;
    Display* display = XOpenDisplay(nullptr);
    const int error = errno;
    if (display != nullptr) {
        XCloseDisplay(display);
        return "";
    }
    std::string reason = std::string("cannot open X display \"") + name + "\"";
    if (error != 0) reason += std::string(": ") + std::strerror(error);
    return reason;
#else
    return "";
#endif
}

#if defined(INTRO_WITH_X11)
namespace {

bool caughtError;

int CatchError(Display*, XErrorEvent*) {
    caughtError = true;
    return 0;
}

// A window property of 32-bit items of one type (windows, atoms), its first
// `most` items; none when the window has no such property.
struct Property {
    unsigned long* items = nullptr;   // Xlib's, freed with the Property
    unsigned long count = 0;

    Property(Display* display, Window owner, Atom property, Atom type, long most) {
        Atom got = None;
        int format = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, owner, property, 0, most, False, type, &got, &format, &count, &left, &data) ==
                Success &&
            got == type && format == 32) {
            items = reinterpret_cast<unsigned long*>(data);
            return;
        }
        if (data != nullptr) XFree(data);
        count = 0;
    }
    ~Property() {
        if (items != nullptr) XFree(items);
    }
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
};

// The one window a property of `owner` names, or None.
Window NamedWindow(Display* display, Window owner, Atom property) {
    const Property named(display, owner, property, XA_WINDOW, 1);
    return named.count == 1 ? static_cast<Window>(named.items[0]) : None;
}

// Whether the root window's list of what the window manager supports holds `wanted`.
bool Supported(Display* display, Window root, Atom wanted) {
    const Property supported(display, root, XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 4096);
    return std::find(supported.items, supported.items + supported.count, wanted) != supported.items + supported.count;
}

}   // namespace
#endif

bool X11FullscreenUnmanaged(SDL_Window* window) {
#if defined(INTRO_WITH_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return false;
    // A window manager names a window of its own on the root, which names
    // itself too; the root's record outlives a manager that has gone, whose
    // window then no longer exists: asking it is an error, caught here.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XSync(display, False);
    caughtError = false;
    const auto previous = XSetErrorHandler(CatchError);
    const Window manager = NamedWindow(display, attributes.root, check);
    const bool running = manager != None && NamedWindow(display, manager, check) == manager;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!running || caughtError) return true;
    return !Supported(display, attributes.root, XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
#else
    (void)window;
    return false;
#endif
}
