// The desktop host's screenshot key: the Frame on screen and its colour
// table as a 320x200 palette PNG, byte for byte what intro-capture writes
// for the same present (hw/frame_png.h).
//
//   WriteScreenshot(frame, colourTable, path, error)
//       writes saturne-YYYYMMDD-HHMMSS.png (local time; -2, -3, ... added
//       when that name is taken) into the user's Pictures folder as the
//       desktop finds it (os::PicturesFolder: on Linux $XDG_PICTURES_DIR,
//       else the desktop's user-dirs.dirs, else ~/Pictures if it exists; on
//       Windows the Pictures known folder), made if missing, or the folder
//       the show was started from when there is none. True with `path` the
//       file's absolute path, or false with `error` saying why.
//
// The encoding takes about a millisecond and is done on the spot: the key
// costs the frame it is pressed in that much, well within one retrace
// period, and the retrace clock does not move.
#pragma once
#include <string>

bool WriteScreenshot(const unsigned char* frame, const unsigned char* colourTable, std::string& path,
                     std::string& error);
