// The PC keyboard's make codes in scan code set 1, by physical key, for every
// host that turns a modern keyboard's events into the show's LASTKEY byte.
//
//   SET1_KEYS(KEY) expands KEY(SDL, CODE, MAKE) once per key:
//     SDL   the key's SDL scancode name without its SDL_SCANCODE_ prefix
//     CODE  the browser's name of the same key position (KeyboardEvent.code),
//           or nullptr where browsers give that key no name of its own
//     MAKE  the byte the key sends going down; going up it sends MAKE + 0x80
//
// Both names are positions, not letters, so the table holds whatever the
// keyboard layout. Keys that a PC keyboard sends behind a 0xE0 prefix (the
// separate cursor block, keypad Enter and slash, right Ctrl and Alt, the
// Windows keys, the media keys) end with the same byte as their unprefixed
// twins, which is what the keyboard's last byte is afterwards: the cursor
// arrows read as the keypad's. Pause is not in the table: it sends
// E1 1D 45 E1 9D C5 when pressed and nothing when released.
#pragma once

constexpr int SET1_PAUSE_LAST_BYTE = 0xC5;
constexpr int SET1_RELEASE = 0x80;

// clang-format off
#define SET1_KEYS(KEY) \
    KEY(ESCAPE, "Escape", 0x01) \
    KEY(1, "Digit1", 0x02) KEY(2, "Digit2", 0x03) KEY(3, "Digit3", 0x04) \
    KEY(4, "Digit4", 0x05) KEY(5, "Digit5", 0x06) KEY(6, "Digit6", 0x07) \
    KEY(7, "Digit7", 0x08) KEY(8, "Digit8", 0x09) KEY(9, "Digit9", 0x0A) \
    KEY(0, "Digit0", 0x0B) KEY(MINUS, "Minus", 0x0C) KEY(EQUALS, "Equal", 0x0D) \
    KEY(BACKSPACE, "Backspace", 0x0E) KEY(TAB, "Tab", 0x0F) \
    KEY(Q, "KeyQ", 0x10) KEY(W, "KeyW", 0x11) KEY(E, "KeyE", 0x12) \
    KEY(R, "KeyR", 0x13) KEY(T, "KeyT", 0x14) KEY(Y, "KeyY", 0x15) \
    KEY(U, "KeyU", 0x16) KEY(I, "KeyI", 0x17) KEY(O, "KeyO", 0x18) \
    KEY(P, "KeyP", 0x19) KEY(LEFTBRACKET, "BracketLeft", 0x1A) KEY(RIGHTBRACKET, "BracketRight", 0x1B) \
    KEY(RETURN, "Enter", 0x1C) KEY(LCTRL, "ControlLeft", 0x1D) \
    KEY(A, "KeyA", 0x1E) KEY(S, "KeyS", 0x1F) KEY(D, "KeyD", 0x20) \
    KEY(F, "KeyF", 0x21) KEY(G, "KeyG", 0x22) KEY(H, "KeyH", 0x23) \
    KEY(J, "KeyJ", 0x24) KEY(K, "KeyK", 0x25) KEY(L, "KeyL", 0x26) \
    KEY(SEMICOLON, "Semicolon", 0x27) KEY(APOSTROPHE, "Quote", 0x28) KEY(GRAVE, "Backquote", 0x29) \
    KEY(LSHIFT, "ShiftLeft", 0x2A) KEY(BACKSLASH, "Backslash", 0x2B) KEY(NONUSHASH, nullptr, 0x2B) \
    KEY(Z, "KeyZ", 0x2C) KEY(X, "KeyX", 0x2D) KEY(C, "KeyC", 0x2E) \
    KEY(V, "KeyV", 0x2F) KEY(B, "KeyB", 0x30) KEY(N, "KeyN", 0x31) \
    KEY(M, "KeyM", 0x32) KEY(COMMA, "Comma", 0x33) KEY(PERIOD, "Period", 0x34) \
    KEY(SLASH, "Slash", 0x35) KEY(RSHIFT, "ShiftRight", 0x36) KEY(KP_MULTIPLY, "NumpadMultiply", 0x37) \
    KEY(LALT, "AltLeft", 0x38) KEY(SPACE, "Space", 0x39) KEY(CAPSLOCK, "CapsLock", 0x3A) \
    KEY(F1, "F1", 0x3B) KEY(F2, "F2", 0x3C) KEY(F3, "F3", 0x3D) \
    KEY(F4, "F4", 0x3E) KEY(F5, "F5", 0x3F) KEY(F6, "F6", 0x40) \
    KEY(F7, "F7", 0x41) KEY(F8, "F8", 0x42) KEY(F9, "F9", 0x43) \
    KEY(F10, "F10", 0x44) KEY(NUMLOCKCLEAR, "NumLock", 0x45) KEY(SCROLLLOCK, "ScrollLock", 0x46) \
    KEY(KP_7, "Numpad7", 0x47) KEY(KP_8, "Numpad8", 0x48) KEY(KP_9, "Numpad9", 0x49) \
    KEY(KP_MINUS, "NumpadSubtract", 0x4A) \
    KEY(KP_4, "Numpad4", 0x4B) KEY(KP_5, "Numpad5", 0x4C) KEY(KP_6, "Numpad6", 0x4D) \
    KEY(KP_PLUS, "NumpadAdd", 0x4E) \
    KEY(KP_1, "Numpad1", 0x4F) KEY(KP_2, "Numpad2", 0x50) KEY(KP_3, "Numpad3", 0x51) \
    KEY(KP_0, "Numpad0", 0x52) KEY(KP_PERIOD, "NumpadDecimal", 0x53) \
    KEY(NONUSBACKSLASH, "IntlBackslash", 0x56) KEY(F11, "F11", 0x57) KEY(F12, "F12", 0x58) \
    KEY(KP_EQUALS, "NumpadEqual", 0x59) \
    KEY(F13, "F13", 0x64) KEY(F14, "F14", 0x65) KEY(F15, "F15", 0x66) \
    KEY(F16, "F16", 0x67) KEY(F17, "F17", 0x68) KEY(F18, "F18", 0x69) \
    KEY(F19, "F19", 0x6A) KEY(F20, "F20", 0x6B) KEY(F21, "F21", 0x6C) \
    KEY(F22, "F22", 0x6D) KEY(F23, "F23", 0x6E) KEY(F24, "F24", 0x76) \
    KEY(INTERNATIONAL2, "KanaMode", 0x70) KEY(INTERNATIONAL1, "IntlRo", 0x73) \
    KEY(INTERNATIONAL4, "Convert", 0x79) KEY(INTERNATIONAL5, "NonConvert", 0x7B) \
    KEY(INTERNATIONAL3, "IntlYen", 0x7D) KEY(KP_COMMA, "NumpadComma", 0x7E) \
    /* Sent behind 0xE0: the byte after the prefix. */ \
    KEY(KP_ENTER, "NumpadEnter", 0x1C) KEY(RCTRL, "ControlRight", 0x1D) \
    KEY(KP_DIVIDE, "NumpadDivide", 0x35) KEY(PRINTSCREEN, "PrintScreen", 0x37) \
    KEY(RALT, "AltRight", 0x38) \
    KEY(HOME, "Home", 0x47) KEY(UP, "ArrowUp", 0x48) KEY(PAGEUP, "PageUp", 0x49) \
    KEY(LEFT, "ArrowLeft", 0x4B) KEY(RIGHT, "ArrowRight", 0x4D) \
    KEY(END, "End", 0x4F) KEY(DOWN, "ArrowDown", 0x50) KEY(PAGEDOWN, "PageDown", 0x51) \
    KEY(INSERT, "Insert", 0x52) KEY(DELETE, "Delete", 0x53) \
    KEY(LGUI, "MetaLeft", 0x5B) KEY(RGUI, "MetaRight", 0x5C) KEY(APPLICATION, "ContextMenu", 0x5D) \
    KEY(POWER, "Power", 0x5E) KEY(SLEEP, "Sleep", 0x5F) \
    KEY(AUDIOPREV, "MediaTrackPrevious", 0x10) KEY(AUDIONEXT, "MediaTrackNext", 0x19) \
    KEY(MUTE, "AudioVolumeMute", 0x20) KEY(CALCULATOR, "LaunchApp2", 0x21) \
    KEY(AUDIOPLAY, "MediaPlayPause", 0x22) KEY(AUDIOSTOP, "MediaStop", 0x24) \
    KEY(VOLUMEDOWN, "AudioVolumeDown", 0x2E) KEY(VOLUMEUP, "AudioVolumeUp", 0x30) \
    KEY(AC_HOME, "BrowserHome", 0x32) KEY(AC_SEARCH, "BrowserSearch", 0x65) \
    KEY(AC_BOOKMARKS, "BrowserFavorites", 0x66) KEY(AC_REFRESH, "BrowserRefresh", 0x67) \
    KEY(AC_STOP, "BrowserStop", 0x68) KEY(AC_FORWARD, "BrowserForward", 0x69) \
    KEY(AC_BACK, "BrowserBack", 0x6A) KEY(COMPUTER, "LaunchApp1", 0x6B) \
    KEY(MAIL, "LaunchMail", 0x6C) KEY(MEDIASELECT, "MediaSelect", 0x6D)
// clang-format on
