// Why the X display cannot be opened; see hw/window/sdl_x11.h.
#include "hw/window/sdl_x11.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(INTRO_WITH_X11)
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
