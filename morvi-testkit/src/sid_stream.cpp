// The busy SID stream: three voices and the filter, new values every frame.
#include "morvi/testkit/sid_stream.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "morvi/base/bytes.hpp"

namespace testkit {
namespace {

using morvi::hi;
using morvi::lo;
using morvi::wrap8;

// Frequency register of a note, semitones above C-1 at the PAL clock.
std::uint16_t note_frequency(double semitones) {
    const double hz = 32.703 * std::pow(2.0, semitones / 12.0);
    return static_cast<std::uint16_t>(std::lround(hz * 16777216.0 / 985248.0));
}

}  // namespace

std::vector<std::vector<SidFrameWrite>> busy_sid_stream(int frames) {
    constexpr std::array<int, 8> bass{0, 0, 7, 5, 3, 3, 10, 7};
    constexpr std::array<int, 16> lead{24, 27, 31, 34, 36, 34, 31, 27,
                                       29, 32, 36, 39, 41, 39, 36, 32};
    std::vector<std::vector<SidFrameWrite>> stream(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        auto& w = stream[static_cast<std::size_t>(f)];
        if (f == 0) {
            w.insert(
                w.end(),
                {{5, 0x09}, {6, 0xA8}, {12, 0x26}, {13, 0xC6}, {19, 0x02}, {20, 0x00}, {23, 0xC3}});
        }
        // Voice 1: a saw bass, a new note every 8 frames, gated off 2 frames before the next.
        if (f % 8 == 0) {
            const auto freq = note_frequency(12 + bass[static_cast<std::size_t>(f / 8 % 8)]);
            w.insert(w.end(), {{0, lo(freq)}, {1, hi(freq)}, {4, 0x21}});
        } else if (f % 8 == 6) {
            w.push_back({4, 0x20});
        }
        // Voice 2: a pulse lead, a new note every 4 frames, gated off in the 4th, with
        // vibrato and a pulse-width sweep every frame.
        const int note = lead[static_cast<std::size_t>(f / 4 % 16)];
        const double vibrato = 0.3 * std::sin(2.0 * std::numbers::pi * f / 6.0);
        const auto freq = note_frequency(note + vibrato);
        const auto width = static_cast<std::uint16_t>(
            0x200 +
            std::lround(0x500 * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * f / 150.0))));
        w.insert(w.end(), {{7, lo(freq)}, {8, hi(freq)}, {9, lo(width)}, {10, hi(width)}});
        if (f % 4 == 0) w.push_back({11, 0x41});
        if (f % 4 == 3) w.push_back({11, 0x40});
        // Voice 3: a drum every 6 frames, noise for a frame, then triangle, then off.
        if (f % 6 == 0) {
            w.insert(w.end(), {{14, 0x00}, {15, 0x28}, {18, 0x81}});
        } else if (f % 6 == 1) {
            w.insert(w.end(), {{15, 0x06}, {18, 0x11}});
        } else if (f % 6 == 2) {
            w.push_back({18, 0x10});
        }
        // Filter: the cutoff sweeps between $200 and $700; the mode changes every 200 frames.
        const auto fc = static_cast<std::uint16_t>(
            0x200 +
            std::lround(0x500 * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * f / 100.0))));
        w.insert(w.end(), {{21, wrap8(fc & 7)}, {22, wrap8(fc >> 3)}});
        if (f % 200 == 0)
            w.push_back({24, (f / 200) % 2 == 0 ? std::uint8_t{0x1F} : std::uint8_t{0x2F}});
    }
    return stream;
}

std::vector<SidFrameWrite> everything_on_writes() {
    return {{0, 0x45},  {1, 0x1D},  {2, 0x00},  {3, 0x08},  {5, 0x22},  {6, 0xF4},
            {4, 0x75},  // pulse and triangle, ring modulated
            {7, 0x10},  {8, 0x31},  {9, 0x00},  {10, 0x04}, {12, 0x11}, {13, 0xE6},
            {11, 0x33},                                                  // saw and triangle, synced
            {14, 0xA0}, {15, 0x44}, {19, 0x00}, {20, 0xF0}, {18, 0x81},  // noise
            {21, 0x05}, {22, 0x60}, {23, 0xF7}, {24, 0x3F}, {16, 0x00}, {17, 0x08}};
}

std::uint8_t everything_on_sweep(int frame) { return wrap8(0x20 + frame % 50 * 3); }

}  // namespace testkit
