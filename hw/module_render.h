// How a module is rendered, the same for MMI's player and for the sound
// track of a capture, so that a capture sounds as the show does.
#pragma once
#include <libopenmpt/libopenmpt.hpp>

// The rate MMI asks of the audio device, and the rate of a capture's WAV.
constexpr int MUSIC_RATE = 48000;

// Loops the module for ever. The four-channel layout pans its channels hard
// left and right; half of that separation is kinder to headphones.
inline void PrepareForPlaying(openmpt::module& music) {
    music.set_repeat_count(-1);
    music.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, 50);
}
