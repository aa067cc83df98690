// How the show's module is rendered, in plain numbers that need no libopenmpt
// header: the desktop player and the capture's sound track (through
// hw/module_render.h) and the page's player (handed over by web/web_host.cpp)
// all render with these, so that the tune sounds the same everywhere.
#pragma once

// The rate MMI asks of the audio device, the rate of a capture's WAV and of
// the page's audio.
constexpr int MUSIC_RATE = 48000;

// The four-channel layout pans its channels hard left and right; half of
// that separation is kinder to headphones.
constexpr int MUSIC_STEREO_SEPARATION_PERCENT = 50;

// libopenmpt's own default resampler (0: the library's choice, a windowed
// sinc), with no emulation of one machine's output filter.
constexpr int MUSIC_INTERPOLATION_TAPS = 0;
