// Placeholder until the tune is composed: no module yet.
#include "tools/assetgen/module.h"

std::vector<std::uint8_t> ComposeModule() { return {}; }
