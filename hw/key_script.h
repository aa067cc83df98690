// A scripted keyboard: a list of (present count, scan code) changes, as
// intro-capture's --keys file gives it and the unit tests' recording host
// plays it. From the moment the P-th present has completed the last key is
// CODE, until a later change takes over; of changes with the same count the
// last one stands; before the first takes effect the last key is 0.
#pragma once
#include <algorithm>
#include <iterator>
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
