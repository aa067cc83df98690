// The show's music, composed by code: a four-channel 31-sample "M.K." module.
#pragma once
#include <cstdint>
#include <vector>

// The bytes of saturne.MOD, the same on every run.
std::vector<std::uint8_t> ComposeModule();
