// What exact fullscreen asks of the X server; see hw/window/sdl_exact_x11.h.
#include "hw/window/sdl_exact_x11.h"

#if defined(INTRO_WITH_XCB)
#include <SDL_syswm.h>
#include <poll.h>
#include <xcb/present.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#endif

#if defined(INTRO_WITH_XCB)
namespace {

// The X11 window of an SDL window, 0 when it is not one.
xcb_window_t XWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL fills the structure only when the caller has first stored the version it was built with.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
    return static_cast<xcb_window_t>(info.info.x11.window);
}

// A connection of our own to the display SDL's X11 driver uses.
xcb_connection_t* Connect(xcb_window_t& root) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        // xcb_connect gives a connection object even on failure, and that object must be released
        // as well.
        xcb_disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen the display name selects; rem reaches 0 if the server has fewer screens.
    for (int k = 0; k < screenNumber && screens.rem > 0; ++k) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    root = screens.data->root;
    return connection;
}

// Gives the refresh as a fraction, dot clock over dots per frame, so no rounding enters. Totals of
// 800 by 449 make 359200 dots, which at 25175000 dots a second is 70.086 Hz.
exact::ModeTiming TimingOf(const xcb_randr_mode_info_t& info) {
    exact::ModeTiming mode;
    mode.width = info.width;
    mode.height = info.height;
    mode.dotClock = info.dot_clock;
    // Widened before multiplying, since two 16-bit totals can exceed an int.
    mode.dotsPerFrame = static_cast<std::int64_t>(info.htotal) * info.vtotal;
    // An interlaced refresh draws half the lines, and a double-scanned one draws each line twice.
    if ((info.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0) mode.dotsPerFrame /= 2;
    if ((info.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0) mode.dotsPerFrame *= 2;
    return mode;
}

// The screen's modes, the CRTC at the display's corner and its first output,
// read once; `Read` is false when any of them cannot be had.
struct Output {
    // Owned by this object and freed in the destructor. Read fills them in order and may stop at
    // any step, leaving the rest null.
    xcb_connection_t* connection = nullptr;
    xcb_randr_get_screen_resources_current_reply_t* resources = nullptr;
    xcb_randr_get_crtc_info_reply_t* crtc = nullptr;
    xcb_randr_get_output_info_reply_t* output = nullptr;

    bool Read(SDL_Window* window, const SDL_Rect& bounds) {
        // Tested before connecting, so a window of another video driver never reaches an X server
        // through here.
        if (XWindowOf(window) == 0) return false;
        xcb_window_t root = 0;
        connection = Connect(root);
        if (connection == nullptr) return false;
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
        if (randr == nullptr || randr->present == 0) return false;
        // The "current" request returns what the server already knows, without making it probe the
        // outputs again.
        resources = xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, root), nullptr);
        if (resources == nullptr) return false;
        const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
        const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources);
        for (int k = 0; k < count && output == nullptr; ++k) {
            auto* info = xcb_randr_get_crtc_info_reply(
                connection, xcb_randr_get_crtc_info(connection, crtcs[k], resources->config_timestamp), nullptr);
            if (info == nullptr) continue;
            // A CRTC that is switched off has no mode. Only the corner is compared, not the size,
            // so bounds taken before a mode switch still find the same CRTC as long as its corner
            // stays put.
            if (info->mode != XCB_NONE && info->x == bounds.x && info->y == bounds.y && info->num_outputs > 0) {
                // The reply now belongs to the object; replies for the other CRTCs are freed at
                // once.
                crtc = info;
                output = xcb_randr_get_output_info_reply(
                    connection,
                    xcb_randr_get_output_info(connection, xcb_randr_get_crtc_info_outputs(info)[0],
                                              resources->config_timestamp),
                    nullptr);
                // Leaves the loop here, as another pass could overwrite crtc and lose the reply it
                // holds.
                if (output == nullptr) return false;
            } else {
                std::free(info);
            }
        }
        return output != nullptr;
    }

    // Outputs and CRTCs name modes by id only, so the timing is looked up in the screen's list.
    // Needs a Read that returned true, since resources is used unchecked.
    bool Mode(xcb_randr_mode_t id, exact::ModeTiming& mode) const {
        const xcb_randr_mode_info_t* infos = xcb_randr_get_screen_resources_current_modes(resources);
        const int count = xcb_randr_get_screen_resources_current_modes_length(resources);
        for (int k = 0; k < count; ++k)
            if (infos[k].id == id) {
                mode = TimingOf(infos[k]);
                return true;
            }
        return false;
    }

    ~Output() {
        std::free(output);
        std::free(crtc);
        std::free(resources);
        if (connection != nullptr) xcb_disconnect(connection);
    }
};

}   // namespace

// Fills modes in the output's own order, skipping ids the screen does not describe. When it
// returns false the list is empty, and the caller turns to SDL's modes.
bool X11ModeTimings(SDL_Window* window, const SDL_Rect& displayBounds, std::vector<exact::ModeTiming>& modes) {
    modes.clear();
    Output output;
    if (!output.Read(window, displayBounds)) return false;
    const xcb_randr_mode_t* ids = xcb_randr_get_output_info_modes(output.output);
    const int count = xcb_randr_get_output_info_modes_length(output.output);
    for (int k = 0; k < count; ++k) {
        exact::ModeTiming mode;
        if (output.Mode(ids[k], mode)) modes.push_back(mode);
    }
    return !modes.empty();
}

// Reads everything afresh on a new connection, so after a switch it gives the new mode. The &&
// keeps crtc from being used after a failed Read.
bool X11CurrentMode(SDL_Window* window, const SDL_Rect& displayBounds, exact::ModeTiming& mode) {
    Output output;
    return output.Read(window, displayBounds) && output.Mode(output.crtc->mode, mode);
}

bool X11PlaceWindow(SDL_Window* window, const SDL_Rect& place) {
    const xcb_window_t target = XWindowOf(window);
    if (target == 0) return false;
    xcb_window_t root = 0;
    xcb_connection_t* connection = Connect(root);
    if (connection == nullptr) return false;
    // The values must follow the order of the mask's bits, lowest first: x, y, width, height,
    // stacking. A negative x or y keeps its bits through the cast, and the server reads it as
    // signed.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(place.x), static_cast<std::uint32_t>(place.y),
                                    static_cast<std::uint32_t>(place.w), static_cast<std::uint32_t>(place.h),
                                    XCB_STACK_MODE_ABOVE};
    const xcb_void_cookie_t cookie =
        xcb_configure_window_checked(connection, target,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                         XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                                     values);
    // Waits for the server's verdict, so the request has been handled before the connection
    // closes.
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    const bool placed = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return placed;
}

bool X11Blanks::Open(SDL_Window* sdlWindow) {
    // Lets go of an earlier connection, so opening twice leaks nothing.
    Close();
    window = XWindowOf(sdlWindow);
    if (window == 0) return false;
    xcb_window_t root = 0;
    auto* c = Connect(root);
    if (c == nullptr) return false;
    connection = c;
    const xcb_query_extension_reply_t* present = xcb_get_extension_data(c, &xcb_present_id);
    if (present == nullptr || present->present == 0) {
        Close();
        return false;
    }
    // The version is announced before Present is used; the reply's content is not needed, and
    // freeing a null one does nothing.
    std::free(xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 0), nullptr));
    const std::uint32_t id = xcb_generate_id(c);
    const xcb_void_cookie_t cookie =
        xcb_present_select_input_checked(c, id, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    // Routes this event id's notices into a queue of their own, which Wait polls.
    notices = xcb_register_for_special_xge(c, &xcb_present_id, id, nullptr);
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    if (error != nullptr || notices == nullptr) {
        std::free(error);
        Close();
        return false;
    }
    return true;
}

// Sends one request, then alternates between emptying the queue and sleeping on the socket until
// the matching notice or the deadline. msc and ustNs are written only when it returns 1.
int X11Blanks::Wait(std::int64_t deadlineNs, std::uint64_t& msc, std::int64_t& ustNs) {
    auto* c = static_cast<xcb_connection_t*>(connection);
    auto* events = static_cast<xcb_special_event_t*>(notices);
    if (c == nullptr || events == nullptr) return -1;
    // Target 0 with divisor 1: the first blank after the present one.
    xcb_present_notify_msc(c, window, ++serial, 0, 1, 0);
    if (xcb_flush(c) <= 0) return -1;
    for (;;) {
        // The queue is emptied before each sleep because a notice XCB has already read no longer
        // makes the socket readable.
        while (xcb_generic_event_t* event = xcb_poll_for_special_event(c, events)) {
            const auto* notice = reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
            // A wait that ended early leaves its request pending, and that notice can arrive
            // during a later wait. The serial tells it apart.
            const bool ours = notice->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY &&
                              notice->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC && notice->serial == serial;
            if (ours) {
                msc = notice->msc;
                // Present gives microseconds: 5000000 becomes 5000000000 ns.
                ustNs = static_cast<std::int64_t>(notice->ust) * 1000;
            }
            std::free(event);
            if (ours) return 1;
        }
        if (xcb_connection_has_error(c) != 0) return -1;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const std::int64_t left = deadlineNs - (static_cast<std::int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        if (left <= 0) return -1;
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        // Rounded up to whole milliseconds: 300000 ns left becomes 1 ms, where rounding down would
        // give 0 and spin until the deadline.
        const int ready = poll(&descriptor, 1, static_cast<int>((left + 999999) / 1000000));
        if (ready < 0 && errno == EINTR) return 0;
        if (ready < 0) return -1;
    }
}

// The queue is unregistered while its connection still exists. Clearing the fields makes a second
// call harmless, and Wait then returns -1. The serial keeps counting across openings.
void X11Blanks::Close() {
    auto* c = static_cast<xcb_connection_t*>(connection);
    if (notices != nullptr) xcb_unregister_for_special_event(c, static_cast<xcb_special_event_t*>(notices));
    if (c != nullptr) xcb_disconnect(c);
    connection = nullptr;
    notices = nullptr;
    window = 0;
}

#else

// Without XCB these answers send the caller to SDL's whole-Hz modes, and so to the virtual clock.
bool X11ModeTimings(SDL_Window*, const SDL_Rect&, std::vector<exact::ModeTiming>& modes) {
    modes.clear();
    return false;
}
bool X11CurrentMode(SDL_Window*, const SDL_Rect&, exact::ModeTiming&) { return false; }
bool X11PlaceWindow(SDL_Window*, const SDL_Rect&) { return false; }
bool X11Blanks::Open(SDL_Window*) { return false; }
int X11Blanks::Wait(std::int64_t, std::uint64_t&, std::int64_t&) { return -1; }
void X11Blanks::Close() {}

#endif
