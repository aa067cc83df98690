/*
 * Synthesises the instruments first, because their ids are the names handed to the song reader,
 * then packs both into a module; a failed read returns before `out` is touched.
 */
#include "tools/assetgen/module.h"

#include "tools/assetgen/instruments.h"
#include "tools/assetgen/modfile.h"
#include "tools/assetgen/song.h"

bool ComposeModule(std::string_view songText, std::vector<std::uint8_t>& out, std::string& error) {
    const std::vector<assets::SampleData> instruments = assets::MakeInstruments();
    std::vector<std::string> names;
    for (const assets::SampleData& s : instruments) names.push_back(s.id);
    assets::Song song;
    if (!assets::ReadSong(songText, names, song, error)) return false;
    out = assets::WriteModule(instruments, song);
    return true;
}
