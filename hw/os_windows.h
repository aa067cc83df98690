// What the Windows source of the system seam (hw/os_windows.cpp) lends to
// other Windows-only sources, such as MMI's player process: the conversions
// between the program's UTF-8 and the system's UTF-16, two folders, and the
// system's words for an error.
#pragma once

#include <string>

namespace os::windows {

std::wstring Wide(const std::string& utf8);
// `length` wide characters of `wide`, or up to its end when -1.
std::string Utf8(const wchar_t* wide, int length = -1);
// The full path of this program's file, "" if it cannot be told.
std::wstring OwnFile();
// The system folder, "" if it cannot be told.
std::wstring SystemFolder();
// The system's words for a system error code (a DWORD), without the line
// break and full stop it ends with.
std::string SystemWords(unsigned long code);

}   // namespace os::windows
