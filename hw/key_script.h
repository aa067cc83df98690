// A scripted keyboard: a list of (present count, scan code) changes, as
// intro-capture's --keys file gives it and the unit tests' recording host
// plays it. From the moment the P-th present has completed the last key is
// CODE, until a later change takes over; of changes with the same count the
// last one stands; before the first takes effect the last key is 0.
#pragma once
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

struct KeyChange {
    long present;   // from the moment this many presents have completed
    int code;       // LASTKEY returns this scan code
};

// The scan code in force once `presents` presents have completed. The
// changes must come in non-decreasing present counts.
inline int KeyInForce(const std::vector<KeyChange>& keys, long presents) {
    const auto after = std::upper_bound(keys.begin(), keys.end(), presents,
                                        [](long count, const KeyChange& change) { return count < change.present; });
    return after == keys.begin() ? 0 : std::prev(after)->code;
}

// Parses a key script's text: lines "P CODE" (P a whole number >= 0 of
// presents, CODE a byte, decimal or 0x hex), in non-decreasing P; empty lines
// and lines starting with '#' are skipped. On a malformed line returns false
// with `error` naming the file and the line.
bool ParseKeyScript(const std::string& text, const std::string& fileName, std::vector<KeyChange>& keys,
                    std::string& error);
