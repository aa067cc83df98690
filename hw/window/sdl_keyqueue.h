// The desktop host's keyboard as LASTKEY reads it: the scan code set 1 bytes
// of key events wait in arrival order, and each read takes at most one.
//
//   Push(queue, byte)   a key event's byte arrives (hw/window/sdl_keymap.h)
//   Take(queue)         what LASTKEY returns: the oldest waiting byte, which
//                       stops waiting; the byte taken last when none waits;
//                       0 before the first
//
// So a press and its release that both arrive between two reads (a quick
// tap, while the show reads once per frame procedure) are seen one read
// apart, the press first, instead of the release alone. A byte equal to the
// one a read would give just before it (an automatic repeat of a held key)
// does not wait: a read could not tell it apart, and a held key reads as it
// always did. At most CAPACITY bytes wait; past that the oldest goes.
#pragma once

namespace keyqueue {

constexpr int CAPACITY = 32;

struct Queue {
    unsigned char bytes[CAPACITY] = {};
    int head = 0;      // the oldest waiting byte
    int count = 0;     // bytes waiting
    int current = 0;   // the byte taken last
};

inline void Push(Queue& queue, int byte) {
    const int latest = queue.count > 0 ? queue.bytes[(queue.head + queue.count - 1) % CAPACITY] : queue.current;
    if (byte == latest) return;
    if (queue.count == CAPACITY) {
        queue.head = (queue.head + 1) % CAPACITY;
        --queue.count;
    }
    queue.bytes[(queue.head + queue.count) % CAPACITY] = static_cast<unsigned char>(byte);
    ++queue.count;
}

inline int Take(Queue& queue) {
    if (queue.count > 0) {
        queue.current = queue.bytes[queue.head];
        queue.head = (queue.head + 1) % CAPACITY;
        --queue.count;
    }
    return queue.current;
}

}   // namespace keyqueue
