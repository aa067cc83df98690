// What a host provides beyond the screen and the keyboard, and what the show
// provides back to its hosts.
#pragma once

// A six-bit colour component as an eight-bit one: only its low six bits
// count, and 63 becomes 255.
inline unsigned char WidenComponent(unsigned char component) {
    const unsigned c = component & 0x3Fu;
    return static_cast<unsigned char>((c << 2) | (c >> 4));
}

// Hands one command line to the command interpreter and returns when it has
// finished. The show never looks at the result.
int RunCommand(const char* line);

// Ends the program with the given exit status after the host has let go of
// its window, files and devices.
[[noreturn]] void EndProgram(int status);

// Provided by the show: sends the music stop command if the start command was
// sent and the stop has not been sent yet. Hosts call it when the show is cut
// short (window closed, SIGINT, SIGTERM).
void StopMusicIfStarted();
