// The headless host: no window, no waiting. Each retrace wait advances a
// virtual retrace counter by one; each present can be written as an 8-bit
// palette PNG; command lines are recorded instead of run; the keyboard
// follows a script of (present count, scan code) pairs.
#pragma once
#include <string>
#include <vector>

struct KeyChange {
    long present;   // from the moment this many presents have completed
    int code;       // LASTKEY returns this scan code
};

struct CaptureConfig {
    std::string outDir;               // empty: write nothing at all
    long fromPresent = 1;             // presents before this are counted, not written
    long lastPresent = -1;            // end with status 0 once this one is written; -1: no end
    std::vector<KeyChange> keys;      // non-decreasing presents
};

// Parses a key script. On a malformed line returns false and sets error to a
// message that names the line.
bool ParseKeyScript(const std::string& text, const std::string& fileName,
                    std::vector<KeyChange>& keys, std::string& error);

// Opens the output folder and its files; false with a message on failure.
bool CaptureBegin(const CaptureConfig& config, std::string& error);

// Counters of the run, for tests and benchmarks.
long CapturePresents();
long CaptureRetraces();
