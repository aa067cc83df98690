// The player behind a capture's sound track, loaded only when a capture asks
// for sound: a run without a WAV never maps the module library and the
// codecs it brings, which is most of a capture's start-up.
//
// It renders as the show's player does (hw/module_settings.h: looping for
// ever, the same stereo separation and resampler), 16-bit stereo at
// MUSIC_RATE, without dither, so that every run gives the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ModuleTrack;

// A player for the module in `bytes`; null, with `why` set, when the
// library cannot be loaded or the bytes are no module it can play.
ModuleTrack* OpenModuleTrack(const std::vector<char>& bytes, std::string& why);

// Renders up to `frames` stereo frames into `interleaved` (2 * frames
// samples); returns how many it rendered.
std::size_t RenderModuleTrack(ModuleTrack* track, std::size_t frames, std::int16_t* interleaved);

void CloseModuleTrack(ModuleTrack* track);
