// Song data for the edition's music driver, written into a 64 KB image where the driver looks
// for it: the pointer words, the frequency table, the voice register offsets, the track
// tables, and order lists, patterns, instruments and arpeggios in a data area of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "morvi/base/bytes.hpp"

namespace slv_kit {

// The frequency of note n (0-95) in the written table.
constexpr std::uint16_t note_frequency(int n) {
    return static_cast<std::uint16_t>(0x0400 + n * 0x0123);
}

struct FilterSetting {
    std::uint8_t routing = 0xf1;  // $D417
    std::uint8_t cutoff_hi = 0x20;
    std::uint8_t up_frames = 0;
    std::uint8_t down_frames = 0;
    std::uint8_t steps = 0;  // high nibble up, low nibble down
    std::uint8_t high_step = 0;
    std::uint8_t mode = 0x10;  // high nibble into $D418, bit 0 repeats the sweep
};

// An instrument record, byte by byte.
struct Instrument {
    std::uint8_t control_on = 0x41;
    std::uint8_t control_off = 0x40;
    std::uint8_t control_arp = 0x11;
    std::uint8_t attack_decay = 0x12;
    std::uint8_t sustain_release = 0x34;
    std::uint8_t freq_offset = 0;
    std::uint8_t pulse = 0x48;  // width / 16
    std::uint8_t pulse_up = 0;
    std::uint8_t pulse_down = 0;
    std::uint8_t pulse_step = 0;
    std::uint8_t effects = 0;
    std::uint8_t vib_period = 0;
    std::uint8_t vib_step = 0;
    std::uint8_t vib_limit = 0;
    std::uint8_t vib_increment = 0;
    std::uint8_t vib_delay = 0;
    std::uint8_t slide_lo = 0;
    std::uint8_t slide_hi = 0;
    std::optional<FilterSetting> filter;
};

struct Track {
    std::uint8_t start = 0;
    std::uint8_t end = 0;
    std::uint8_t stop_at_end = 0;
    std::uint8_t updates[3] = {1, 1, 1};  // per voice
    std::uint8_t keep_volume = 0;
};

// Pattern records.
std::vector<std::uint8_t> note(int number, int flags, int gate, int duration, bool retrigger = true,
                               int arpeggio = -1);
std::vector<std::uint8_t> rest(int gate, int duration);
inline constexpr std::uint8_t pattern_end = 0xff;

class SongWriter {
public:
    // Writes the pointer words, the frequency table, the voice offsets, speed and volume.
    explicit SongWriter(std::span<std::uint8_t, 0x10000> mem, std::uint8_t speed = 1,
                        std::uint8_t volume = 15);

    // Each returns the number by which the song lists refer to what it wrote.
    std::uint8_t pattern(const std::vector<std::vector<std::uint8_t>>& records, bool end = true);
    std::uint8_t instrument(const Instrument& instrument);
    std::uint8_t arpeggio(const std::vector<std::uint8_t>& steps);

    void position(int position, int voice, int pattern, int transpose = 0,
                  int instrument_offset = 0);
    void track(int number, const Track& track);

    // The data area, for tests that place bytes of their own.
    static constexpr morvi::Addr order_lists = 0x5d30;
    static constexpr morvi::Addr transpose_lists = 0x5d90;
    static constexpr morvi::Addr instrument_lists = 0x5df0;
    static constexpr morvi::Addr pattern_table = 0x5e50;
    static constexpr morvi::Addr instrument_table = 0x5e90;
    static constexpr morvi::Addr arpeggio_table = 0x5eb0;
    static constexpr morvi::Addr heap_start = 0x5ec0;

private:
    morvi::Addr put(const std::vector<std::uint8_t>& bytes);
    std::uint8_t& cell(int address);

    std::span<std::uint8_t, 0x10000> mem_;
    morvi::Addr heap_ = heap_start;
    int patterns_ = 0;
    int instruments_ = 0;
    int arpeggios_ = 0;
};

}  // namespace slv_kit
