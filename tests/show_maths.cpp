// The show's use of the C library's sin, cos, atan and sqrt, made visible:
// every table the show derives from them, built by the show's own code for
// every argument it passes, reduced to one checksum a line. Built for Linux
// and for Windows, where those functions come from another runtime and may
// round some results differently; the frames stay the same as long as every
// line printed here does (tests/windows_maths.sh).
//
//   show_maths            one line per table: NAME COUNT CHECKSUM
//   show_maths --values   every argument and the function's own result, in
//                         hexadecimal, one line each (to see which differ)
//
// The tables: the fixed-point sine and cosine (FillTrigTables); the twirl
// field for every strength the final scene swings to, -11..11 (InitDec:
// square roots of the radii, arc tangents of the angles, sines and cosines
// of the turned angles); the rotated points and drawn frames of both model
// phases at their longest, 300 calls each, by which both turning angles
// have gone once round their whole cycle (balance1, balance2: sines and
// cosines of the angles).
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "hw/testa.h"
#include "scenes/pointcloud.h"
#include "scenes/twirl.h"
#include "show/shared.h"

namespace {

struct Checksum {
    std::uint64_t hash = 14695981039346656037ULL;   // FNV-1a, 64 bits
    long count = 0;
    void Add(const void* bytes, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(bytes);
        for (std::size_t k = 0; k < size; ++k) hash = (hash ^ p[k]) * 1099511628211ULL;
        ++count;
    }
};

void Print(const char* name, const Checksum& sum) { std::printf("%s %ld %016" PRIx64 "\n", name, sum.count, sum.hash); }

std::uint64_t Bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void Value(const char* function, double argument, double result) {
    std::printf("%s %016" PRIx64 " %016" PRIx64 "\n", function, Bits(argument), Bits(result));
}

// Every argument of the four functions, as the scenes form them.
void PrintValues() {
    for (int k = 0; k <= 256; ++k) {   // FillTrigTables
        const double a = static_cast<float>(static_cast<double>(k) * static_cast<double>(PI) * 0.0078125);
        Value("cos", a, std::cos(a));
        Value("sin", a, std::sin(a));
    }
    for (int a = 0; a < 100; ++a)   // Rayon and Angle over the lens window
        for (int b = 0; b < 100; ++b) {
            const int x = a - 50, y = b - 50;
            const double d = x * x + y * y;
            Value("sqrt", d, std::sqrt(d));
            if (x != 0) Value("atan", static_cast<double>(y) / x, std::atan(static_cast<double>(y) / x));
        }
    // The turned angles, in 1/512 radian: the window's (-794..2412) twisted
    // by at most 125 x 11 either way.
    for (int a = -794 - 1375; a <= 2412 + 1375; ++a) {
        Value("cos", a * 0.001953125, std::cos(a * 0.001953125));
        Value("sin", a * 0.001953125, std::sin(a * 0.001953125));
    }
    // The model phases' turning angles, over one cycle each from 0.
    for (float step : {0.01f, 0.03f}) {
        float angle = 0;
        do {
            Value("cos", angle, std::cos(static_cast<double>(angle)));
            Value("sin", angle, std::sin(static_cast<double>(angle)));
            angle += step;
        } while (angle <= PI * 2);
    }
}

Checksum models;   // the model phases' presents

}   // namespace

// The platform operations: a present adds the picture and the rotated points
// it was drawn from to the model phases' checksum; nothing else is shown.
void COPY1() {
    models.Add(MOLEC1, sizeof MOLEC1);
    models.Add(scr1, FRAME_BYTES);
}
void COPY2() {
    models.Add(MOLEC1, sizeof MOLEC1);
    models.Add(scr2, FRAME_BYTES);
}
void S_VBL() {}
void SETPAL(const unsigned char*) {}
void SETMODE(int) {}
int LASTKEY() { return 0; }
int RunCommand(const char*) { return 0; }
void EndProgram(int status) { std::exit(status); }

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], "--values") == 0) {
        PrintValues();
        return 0;
    }
    Checksum trig;
    FillTrigTables();   // leaves alpha at 2 * PI, as at the show's start
    trig.Add(coss, sizeof coss);
    trig.Add(sinn, sizeof sinn);
    Print("trig-tables", trig);

    Checksum fields;
    for (int strength = -11; strength <= 11; ++strength) {
        for (int quarter = 0; quarter < 4; ++quarter) InitDec(strength, 0, quarter);
        fields.Add(decalage, sizeof decalage);
    }
    Print("twirl-fields", fields);

    ScaleModels();
    for (void (*phase)() : {balance1, balance2})
        for (int call = 0; call < 300; ++call) phase();
    Print("model-phases", models);
    return 0;
}
