// Song data for the edition's music driver, placed where the driver reads it.
#include "song.hpp"

#include <algorithm>

#include "image_bytes.hpp"
#include "morvi/base/internal_error.hpp"

namespace slv_kit {

namespace {

using morvi::Addr;

// Each pointer block holds one little-endian word per voice, so it takes 6 bytes: the order,
// transpose and instrument blocks follow each other at $548F, $5495 and $549B.
constexpr Addr order_pointers = 0x548f;
constexpr Addr transpose_pointers = 0x5495;
constexpr Addr instrument_pointers = 0x549b;
constexpr Addr pattern_pointer = 0x54a1;
constexpr Addr instrument_pointer = 0x54a3;
constexpr Addr arpeggio_pointer = 0x54a5;
constexpr Addr speed_at = 0x54aa;
constexpr Addr volume_at = 0x54ab;
// Two separate 96-byte tables, one per byte: note n's high byte is at freq_hi + n and its low byte
// at freq_lo + n. $554A + 96 = $55AA, so the low table starts right after the high one.
constexpr Addr freq_hi = 0x554a;
constexpr Addr freq_lo = 0x55aa;
// One byte per voice, written as 0, 7 and 14: each voice's first SID register, 7 registers apart.
constexpr Addr voice_offsets = 0x5b38;
// The tables are laid out as columns: table k starts at track_tables + 9 k, and track n's entry
// sits at offset n in it.
constexpr Addr track_tables = 0x5cd5;  // nine bytes per table, seven tables
// put refuses any block that would reach past $7000. Blocks are taken upwards from
// SongWriter::heap_start ($5EC0).
constexpr Addr heap_end = 0x7000;
// Each voice's order, transpose and instrument list has 32 entries, so positions run from 0 to 31.
// Three lists of 32 bytes make $60, the gap between order_lists, transpose_lists and
// instrument_lists.
constexpr int list_length = 0x20;

// Keeps only the low 8 bits, so a negative transpose such as -2 is stored as $FE.
std::uint8_t byte(int v) { return static_cast<std::uint8_t>(v & 0xff); }

}  // namespace

// A record is the note byte with bit 7 set for a retrigger, then the flags byte with bit 6 set
// when an arpeggio byte follows it, then gate and duration. For example note(12, 0, 2, 3) gives
// $8C $00 $02 $03, which is 4 bytes; adding an arpeggio makes it 5 bytes.
std::vector<std::uint8_t> note(int number, int flags, int gate, int duration, bool retrigger,
                               int arpeggio) {
    std::vector<std::uint8_t> r{byte(number | (retrigger ? 0x80 : 0)),
                                byte(flags | (arpeggio >= 0 ? 0x40 : 0))};
    if (arpeggio >= 0) r.push_back(byte(arpeggio));
    r.push_back(byte(gate));
    r.push_back(byte(duration));
    return r;
}

// A rest is a zero note byte followed only by gate and duration. It has no flags byte, so it is 3
// bytes long.
std::vector<std::uint8_t> rest(int gate, int duration) { return {0, byte(gate), byte(duration)}; }

// The constructor writes only the pointers, tables and settings. It never clears the lists or the
// data area. The span refers to the caller's memory, so that memory must outlive the writer.
SongWriter::SongWriter(std::span<std::uint8_t, 0x10000> mem, std::uint8_t speed,
                       std::uint8_t volume)
    : mem_(mem) {
    for (int v = 0; v < 3; ++v) {
        put_word(mem_, static_cast<Addr>(order_pointers + 2 * v),
                 static_cast<Addr>(order_lists + list_length * v));
        put_word(mem_, static_cast<Addr>(transpose_pointers + 2 * v),
                 static_cast<Addr>(transpose_lists + list_length * v));
        put_word(mem_, static_cast<Addr>(instrument_pointers + 2 * v),
                 static_cast<Addr>(instrument_lists + list_length * v));
        cell(voice_offsets + v) = byte(7 * v);
    }
    put_word(mem_, pattern_pointer, pattern_table);
    put_word(mem_, instrument_pointer, instrument_table);
    put_word(mem_, arpeggio_pointer, arpeggio_table);
    cell(speed_at) = speed;
    cell(volume_at) = volume;
    // The table covers notes 0 to 95 with note_frequency(n), so tests can compare SID frequencies
    // against the same function.
    for (int n = 0; n < 96; ++n) {
        cell(freq_hi + n) = morvi::hi(note_frequency(n));
        cell(freq_lo + n) = morvi::lo(note_frequency(n));
    }
}

// The address is masked to 16 bits, so an index past $FFFF wraps around to the bottom of memory
// instead of indexing out of the span.
std::uint8_t& SongWriter::cell(int address) {
    return mem_[static_cast<std::size_t>(address & 0xffff)];
}

Addr SongWriter::put(const std::vector<std::uint8_t>& bytes) {
    // bytes.size() is a size_t, so the sum is taken in size_t: a large block cannot wrap past
    // $FFFF and slip under the bound. If the check fails it raises an internal error.
    morvi::check(heap_ + bytes.size() <= heap_end, "the song data does not fit its area");
    const Addr at = heap_;
    std::ranges::copy(bytes, mem_.begin() + at);
    // On return heap_ points at the first free byte, so consecutive blocks follow each other with
    // no gap.
    heap_ = static_cast<Addr>(heap_ + bytes.size());
    return at;
}

// Concatenates the records and ends them with $FF unless `end` is false. Each table entry is 2
// bytes (low, high), so 32 patterns take $40 bytes and exactly fill the gap up to instrument_table
// ($5E50 to $5E90).
std::uint8_t SongWriter::pattern(const std::vector<std::vector<std::uint8_t>>& records, bool end) {
    morvi::check(patterns_ < 32, "too many patterns");
    std::vector<std::uint8_t> bytes;
    for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
    // Without the end marker, the pattern's bytes run straight into whatever put stores next.
    if (end) bytes.push_back(pattern_end);
    const Addr at = put(bytes);
    cell(pattern_table + 2 * patterns_) = morvi::lo(at);
    cell(pattern_table + 2 * patterns_ + 1) = morvi::hi(at);
    return byte(patterns_++);
}

std::uint8_t SongWriter::instrument(const Instrument& i) {
    morvi::check(instruments_ < 16, "too many instruments");
    // The 18 instrument bytes are written in the order of the struct's fields.
    std::vector<std::uint8_t> bytes{
        i.control_on,  i.control_off, i.control_arp, i.attack_decay, i.sustain_release,
        i.freq_offset, i.pulse,       i.pulse_up,    i.pulse_down,   i.pulse_step,
        i.effects,     i.vib_period,  i.vib_step,    i.vib_limit,    i.vib_increment,
        i.vib_delay,   i.slide_lo,    i.slide_hi,
    };
    // A filter adds 7 more bytes, making 25 in all. Without one, a single $FF marks its absence,
    // making 19. Sixteen 2-byte table entries fill $5E90 to $5EB0.
    if (i.filter) {
        const auto& f = *i.filter;
        bytes.insert(bytes.end(), {f.routing, f.cutoff_hi, f.up_frames, f.down_frames, f.steps,
                                   f.high_step, f.mode});
    } else {
        bytes.push_back(0xff);
    }
    const Addr at = put(bytes);
    cell(instrument_table + 2 * instruments_) = morvi::lo(at);
    cell(instrument_table + 2 * instruments_ + 1) = morvi::hi(at);
    return byte(instruments_++);
}

// The steps are stored exactly as given, with no terminator added, so the caller supplies the
// closing $FF. Eight entries fill $5EB0 up to heap_start.
std::uint8_t SongWriter::arpeggio(const std::vector<std::uint8_t>& steps) {
    morvi::check(arpeggios_ < 8, "too many arpeggios");
    const Addr at = put(steps);
    cell(arpeggio_table + 2 * arpeggios_) = morvi::lo(at);
    cell(arpeggio_table + 2 * arpeggios_ + 1) = morvi::hi(at);
    return byte(arpeggios_++);
}

// The three lists are parallel: one index writes the pattern, the transpose and the instrument
// offset for the same position and voice.
void SongWriter::position(int position, int voice, int pattern, int transpose,
                          int instrument_offset) {
    morvi::check(position >= 0 && position < list_length && voice >= 0 && voice < 3,
                 "song position out of the lists");
    cell(order_lists + list_length * voice + position) = byte(pattern);
    cell(transpose_lists + list_length * voice + position) = byte(transpose);
    cell(instrument_lists + list_length * voice + position) = byte(instrument_offset);
}

// Example: track 2's end value lands in table 1, at $5CD5 + 9 + 2 = $5CE0. The order of `values`
// fixes which table holds which field.
void SongWriter::track(int number, const Track& t) {
    morvi::check(number >= 0 && number < 9, "track number out of the tables");
    const std::uint8_t values[] = {t.start,      t.end,        t.stop_at_end, t.updates[0],
                                   t.updates[1], t.updates[2], t.keep_volume};
    for (int table = 0; table < 7; ++table) cell(track_tables + 9 * table + number) = values[table];
}

}  // namespace slv_kit
