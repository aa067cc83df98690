// sdl_closewindow WINDOW: asks an X11 window to close, exactly as a window
// manager does when the user clicks its close button: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW, sent to the client that owns the window.
// Tests use it on a bare virtual display, where no window manager runs.
//
// Speaks the X11 protocol itself over the local socket of $DISPLAY (":N" or
// ":N.S", no authorisation, as a plain virtual display accepts), so it needs
// no X library. Exit status 0 once the server has taken the message, 1 on any
// failure, with the reason on standard error.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int connection = -1;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "sdl_closewindow: %s\n", why.c_str());
    std::exit(1);
}

void Send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(connection, bytes.data() + done, bytes.size() - done);
        if (n <= 0) Fail("write to the X server failed");
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> Receive(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = read(connection, bytes.data() + done, count - done);
        if (n <= 0) Fail("the X server closed the connection");
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::uint32_t Get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    return in[at] | in[at + 1] << 8 | in[at + 2] << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

// A 32-byte reply; an error packet (first byte 0) ends the program.
std::vector<std::uint8_t> Reply(const char* request) {
    const auto reply = Receive(32);
    if (reply[0] == 0) Fail(std::string(request) + " failed: X error " + std::to_string(reply[1]));
    if (reply[0] == 1) Receive(std::size_t{4} * Get32(reply, 4));   // any extra reply data
    return reply;
}

std::uint32_t InternAtom(const std::string& name) {
    std::vector<std::uint8_t> request{16, 0};
    const std::size_t padded = (name.size() + 3) / 4 * 4;
    Put16(request, static_cast<unsigned>(2 + padded / 4));
    Put16(request, static_cast<unsigned>(name.size()));
    Put16(request, 0);
    request.insert(request.end(), name.begin(), name.end());
    request.resize(8 + padded, 0);
    Send(request);
    return Get32(Reply("InternAtom"), 8);
}

void Connect() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] != ':') Fail("DISPLAY must name a local display (\":N\")");
    const std::string number(display + 1, std::strcspn(display + 1, "."));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%s", number.c_str());
    connection = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connection < 0 || connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail(std::string("cannot connect to ") + address.sun_path);
    std::vector<std::uint8_t> setup{'l', 0};   // little-endian, protocol 11.0, no authorisation
    Put16(setup, 11);
    Put16(setup, 0);
    Put16(setup, 0);
    Put16(setup, 0);
    Put16(setup, 0);
    Send(setup);
    const auto head = Receive(8);
    if (head[0] != 1) Fail("the X server refused the connection");
    Receive(std::size_t{4} * (head[6] | head[7] << 8));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("usage: sdl_closewindow WINDOW-ID\n", stderr);
        return 1;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (*end != '\0' || window == 0) Fail(std::string("not a window id: ") + argv[1]);
    Connect();
    const std::uint32_t protocols = InternAtom("WM_PROTOCOLS");
    const std::uint32_t deleteWindow = InternAtom("WM_DELETE_WINDOW");
    // SendEvent with an empty event mask: delivered to the window's owner.
    std::vector<std::uint8_t> request{25, 0};
    Put16(request, 11);
    Put32(request, static_cast<std::uint32_t>(window));
    Put32(request, 0);
    request.push_back(33);   // ClientMessage, 32-bit data
    request.push_back(32);
    Put16(request, 0);
    Put32(request, static_cast<std::uint32_t>(window));
    Put32(request, protocols);
    Put32(request, deleteWindow);
    Put32(request, 0);        // CurrentTime
    request.resize(request.size() + 12, 0);
    Send(request);
    // GetInputFocus as a round trip: an error for the SendEvent comes first.
    Send({43, 0, 1, 0});
    Reply("SendEvent");
    close(connection);
    return 0;
}
