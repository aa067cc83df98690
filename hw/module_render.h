// How a module is rendered, the same for MMI's player and for the sound
// track of a capture, so that a capture sounds as the show does; the numbers
// are in hw/module_settings.h, which the page's player uses too.
#pragma once
#include <libopenmpt/libopenmpt.hpp>

#include "hw/module_settings.h"

// Loops the module for ever, with the shared separation and resampler.
inline void PrepareForPlaying(openmpt::module& music) {
    music.set_repeat_count(-1);
    music.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, MUSIC_STEREO_SEPARATION_PERCENT);
    music.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, MUSIC_INTERPOLATION_TAPS);
}
