// The user's folders as the desktop names them: a user-dirs.dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, by default ~/.config/user-dirs.dirs),
// written by the desktop's settings, lines such as
//
//   # a comment
//   XDG_PICTURES_DIR="$HOME/Pictures"
//   XDG_MUSIC_DIR="/srv/music"
//
// A value is a folder below the home folder ("$HOME/..."; "$HOME" alone is
// the home folder itself) or an absolute one ("/..."), in double quotes, in
// which a backslash takes the next character as it is. Other forms (a
// relative path, "~/...", "${HOME}/...", no quotes) are not the format, and
// such a line is passed over, as a desktop passes it over. Of several lines
// for one folder the last stands.
//
//   userdirs::Folder(text, key, home)
//       the folder the text gives `key` (e.g. "XDG_PICTURES_DIR"), trailing
//       slashes dropped; "" when no line gives one (a "$HOME" form counts
//       for nothing when `home` is empty)
//
// Pure, so that its tests need no desktop.
#pragma once
#include <string>
#include <string_view>

namespace userdirs {

inline std::string Folder(std::string_view text, std::string_view key, const std::string& home) {
    std::string found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;

        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string_view::npos || line.compare(p, key.size(), key) != 0) continue;
        p = line.find_first_not_of(" \t", p + key.size());
        if (p == std::string_view::npos || line[p] != '=') continue;
        p = line.find_first_not_of(" \t", p + 1);
        if (p == std::string_view::npos || line[p] != '"') continue;
        ++p;

        std::string folder;
        constexpr std::string_view HOME = "$HOME";
        if (line.compare(p, HOME.size(), HOME) == 0) {
            p += HOME.size();
            if (p >= line.size() || (line[p] != '/' && line[p] != '"') || home.empty()) continue;
            folder = home;
        } else if (p >= line.size() || line[p] != '/') {
            continue;
        }
        bool closed = false;
        for (; p < line.size(); ++p) {
            if (line[p] == '"') {
                closed = true;
                break;
            }
            if (line[p] == '\\' && p + 1 < line.size()) ++p;
            folder += line[p];
        }
        if (!closed) continue;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        found = folder;
    }
    return found;
}

}   // namespace userdirs
