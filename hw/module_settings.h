// How the show's module is rendered, in numbers that need no libopenmpt
// header: the desktop player and the page's player both render with these,
// so that the tune sounds the same in a window and in a browser.
#pragma once

// Half of the hard left/right split of the four-channel layout: kinder to
// headphones.
constexpr int MUSIC_STEREO_SEPARATION_PERCENT = 50;

// libopenmpt's own default resampler (0: the library's choice, a windowed
// sinc), with no emulation of a particular machine's output filter.
constexpr int MUSIC_INTERPOLATION_TAPS = 0;
