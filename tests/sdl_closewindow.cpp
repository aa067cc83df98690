// sdl_closewindow WINDOW: asks an X11 window to close, exactly as a window
// manager does when the user clicks its close button: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW, sent to the client that owns the window.
// Tests use it on a bare virtual display, where no window manager runs.
//
// Exit status 0 once the server has taken the message, 1 on any failure
// (no display, no such window), with the reason on standard error.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

int errorCode = 0;

// The first X error of the run, kept instead of Xlib's default of ending the
// program.
int KeepError(Display*, XErrorEvent* error) {
    if (errorCode == 0) errorCode = error->error_code;
    return 0;
}

}   // namespace

int main(int argc, char* argv[]) {
    char* end = nullptr;
    const unsigned long window = argc == 2 ? std::strtoul(argv[1], &end, 0) : 0;
    if (argc != 2 || *end != '\0' || window == 0) {
        std::fputs("usage: sdl_closewindow WINDOW-ID\n", stderr);
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "sdl_closewindow: cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(KeepError);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // No event mask: delivered to the client that made the window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);   // any error for the request has come by now
    XCloseDisplay(display);
    if (errorCode != 0) {
        std::fprintf(stderr, "sdl_closewindow: sending to window 0x%lx failed: X error %d\n", window, errorCode);
        return 1;
    }
    return 0;
}
