// The edition's music routine as native behaviour keyed on its five entries: the per-row
// sequencing of three voices through order, pattern and instrument data in the edition's
// image, the per-frame voice effects, and the SID shadow they write.
#include "morvi/engine_c/music/driver.hpp"

#include <utility>

namespace engine_c {

namespace {

using morvi::Addr;
using morvi::hi;
using morvi::lo;
using morvi::word;
using morvi::wrap8;

// Per-voice variables: 3-byte arrays indexed by the voice (0-2).
namespace voice {
// Each voice variable is a 3-byte array reached as base plus voice; this one is set to 1 by
// load_instrument when the instrument carries filter settings, and voice_update then runs
// sweep_filter for that voice.
constexpr Addr filter_flag = 0x54b5;
constexpr Addr note_number = 0x54b8;
constexpr Addr note_byte = 0x54bb;
constexpr Addr flags = 0x54be;
constexpr Addr gate = 0x54c1;
constexpr Addr duration = 0x54c4;
constexpr Addr arp_number = 0x54c7;
constexpr Addr arp_position = 0x54ca;
constexpr Addr freq_offset = 0x54cd;
constexpr Addr pulse_lo = 0x54d0;
constexpr Addr pulse_hi = 0x54d3;
constexpr Addr pulse_up = 0x54d6;
constexpr Addr pulse_down = 0x54d9;
constexpr Addr pulse_step = 0x54dc;
constexpr Addr effects = 0x54df;
constexpr Addr vib_up = 0x54e6;
constexpr Addr vib_down = 0x54e9;
constexpr Addr vib_step = 0x54ec;
constexpr Addr vib_delay = 0x54ef;
constexpr Addr vib_lo = 0x54f2;
constexpr Addr vib_hi = 0x54f5;
constexpr Addr vib_increment = 0x54f8;
constexpr Addr vib_limit = 0x54fb;
constexpr Addr slide_lo = 0x5506;
constexpr Addr slide_hi = 0x5509;
// Word-valued voice variables keep low and high bytes in separate arrays, read and written
// together through pair and set_pair.
constexpr Addr pattern_lo = 0x550e;
constexpr Addr pattern_hi = 0x5511;
constexpr Addr target_lo = 0x5514;
constexpr Addr target_hi = 0x551d;
constexpr Addr current_lo = 0x551a;
constexpr Addr current_hi = 0x5523;
constexpr Addr output_lo = 0x5517;
constexpr Addr output_hi = 0x5520;
constexpr Addr instrument_lo = 0x5526;
constexpr Addr instrument_hi = 0x5529;
constexpr Addr instrument_offset = 0x552c;
constexpr Addr after_record = 0x552f;
constexpr Addr transpose = 0x5532;
constexpr Addr control = 0x5535;
constexpr Addr control_after_gate = 0x5538;
constexpr Addr control_arp = 0x553b;
constexpr Addr control_retrigger = 0x553e;
constexpr Addr attack_decay = 0x5541;
constexpr Addr sustain_release = 0x5544;
constexpr Addr state = 0x5547;
}  // namespace voice

// Voice states.
constexpr std::uint8_t plays_song = 0;
// A voice in any state other than plays_song, last_note, setting_up or silent follows the effect
// path in row_step, which never stores after_record for it.
constexpr std::uint8_t last_note = 253;
constexpr std::uint8_t setting_up = 254;
constexpr std::uint8_t silent = 255;
constexpr std::uint8_t plays_effect = 1;

// Global variables.
constexpr Addr busy = 0x006f;
// Zero makes the next play call a row frame; one makes it a frame between rows.
constexpr Addr row_phase = 0x00b3;
// Holds the y of the last new_track call that went ahead; new_track ignores an equal y.
constexpr Addr last_new_track = 0x02d4;
constexpr Addr order_lists = 0x548f;       // three words
constexpr Addr transpose_lists = 0x5495;   // three words
constexpr Addr instrument_lists = 0x549b;  // three words
constexpr Addr pattern_table = 0x54a1;
constexpr Addr instrument_table = 0x54a3;
constexpr Addr arpeggio_table = 0x54a5;
// Index into the three order, transpose and instrument lists; load_pattern reads the entry at this
// index from each of them.
constexpr Addr position = 0x54a7;
constexpr Addr start_position = 0x54a8;
constexpr Addr end_position = 0x54a9;
constexpr Addr speed = 0x54aa;
constexpr Addr volume = 0x54ab;
// A zero byte makes voice_update return at once for that voice, so that voice's SID registers are
// not written.
constexpr Addr voice_updates = 0x54ac;  // three bytes
constexpr Addr keep_volume = 0x54af;
constexpr Addr stop_at_end = 0x54b0;
constexpr Addr playing = 0x54b1;
constexpr Addr track_in_play = 0x54b2;
constexpr Addr position_changed = 0x54b3;
// Counts the frames between rows. With speed 3 the frames run: row, then 3→2, 2→1 and 1→0, then
// the next row. A row therefore comes every speed + 1 frames, and a speed of 0 wraps to 256 frames
// between rows.
constexpr Addr frames_left = 0x54b4;
constexpr Addr sweep_up_left = 0x54fe;
constexpr Addr sweep_up_reload = 0x54ff;
constexpr Addr sweep_down_left = 0x5500;
constexpr Addr sweep_down_reload = 0x5501;
constexpr Addr sweep_steps = 0x5502;
constexpr Addr sweep_high_step = 0x5503;
constexpr Addr cutoff_hi = 0x5504;
constexpr Addr cutoff_lo = 0x5505;
constexpr Addr filter_mode = 0x550c;
constexpr Addr routing = 0x550d;
// Low and high bytes of each note's frequency, both indexed by the note number.
constexpr Addr freq_table_hi = 0x554a;
constexpr Addr freq_table_lo = 0x55aa;
// Per-voice offset from sid_base to that voice's register block; registers +0 to +6 of the block
// are written.
constexpr Addr voice_registers = 0x5b38;
// Per track (0-8).
constexpr Addr track_start = 0x5cd5;
constexpr Addr track_end = 0x5cde;
constexpr Addr track_stop = 0x5ce7;
constexpr Addr track_updates = 0x5cf0;  // voices 0, 1, 2 at +0, +9, +18
constexpr Addr track_keep_volume = 0x5d0b;
// Indexed by the track that was in play before a switch; it receives that track's position.
constexpr Addr track_saved_position = 0x5d1d;

// Instrument record bytes.
constexpr int ins_pulse_up = 7;
constexpr int ins_pulse_down = 8;
constexpr int ins_vib_period = 11;
constexpr int ins_filter = 18;
constexpr std::uint8_t no_filter = 0xff;

// SID registers.
constexpr Addr sid_base = 0xd400;
// The cutoff registers are written by sweep_filter; routing and volume are written on row frames.
constexpr Addr sid_cutoff_lo = 0xd415;
constexpr Addr sid_cutoff_hi = 0xd416;
constexpr Addr sid_routing = 0xd417;
constexpr Addr sid_volume = 0xd418;

// A 0xff byte right after a record ends the pattern. A 0xff byte in an arpeggio list sends its
// position back to 0.
constexpr std::uint8_t end_of_pattern = 0xff;
constexpr std::uint8_t arpeggio_restart = 0xff;

// One run of the routine: the behaviour of its entries over the driver's memory, with the
// step count that bounds it.
class Run {
public:
    // A Run is built for each MusicDriver::run call, so the step count and the halt start over on
    // every call.
    explicit Run(MusicDriver& d) : d_(d) {}

    // The entries take their argument from the driver's y. Any other address is recorded in
    // stopped_at and nothing runs.
    void entry(Addr at) {
        switch (at) {
            case music::init_entry:
                init();
                break;
            case music::play_entry:
                play();
                break;
            case music::effect_entry:
                effect(d_.y);
                break;
            case music::new_track_entry:
                new_track(d_.y);
                break;
            case music::track_entry:
                track(d_.y);
                break;
            default:
                d_.stopped_at = at;
                break;
        }
    }

private:
    std::uint8_t rd(Addr a) const { return d_.mem.byte(a); }
    std::uint8_t rd(Addr base, int x) const { return d_.mem.byte(static_cast<Addr>(base + x)); }
    std::uint16_t word_at(Addr a) const { return d_.mem.word_at(a); }
    // (pointer),Y: the word at a plus an 8-bit index.
    std::uint8_t indirect(Addr pointer, std::uint8_t index) const {
        // The sum is cast to 16 bits, so a pointer near 0xffff wraps to the bottom of memory.
        return rd(static_cast<Addr>(word_at(pointer) + index));
    }
    // The pointer to voice x's list among three.
    static Addr list_of(Addr lists, int x) { return static_cast<Addr>(lists + 2 * x); }
    // The entry of a table of pointers: word (2 x number), both bytes through an 8-bit index.
    std::uint16_t table_word(Addr table, std::uint8_t number) const {
        // The index is 2 × number kept to 8 bits. Numbers 128 and up therefore share entries with
        // lower ones: number 130 gives index 4, the same index as number 2.
        const auto index = wrap8(2 * number);
        return word(indirect(table, index), indirect(table, wrap8(index + 1)));
    }
    void set(Addr a, std::uint8_t v) { d_.mem.set(a, v); }
    void set(Addr base, int x, std::uint8_t v) { d_.mem.set(static_cast<Addr>(base + x), v); }
    std::uint16_t pair(Addr low, Addr high, int x) const { return word(rd(low, x), rd(high, x)); }
    void set_pair(Addr low, Addr high, int x, std::uint16_t w) {
        set(low, x, lo(w));
        set(high, x, hi(w));
    }
    // The routine's writes: the SID's registers land in the shadow, never in memory.
    void write(Addr a, std::uint8_t v) {
        // Only the 32 addresses from sid_base go to the shadow at offset a − sid_base. Plain set
        // calls never reach the shadow.
        if (a >= sid_base && a < sid_base + 0x20) {
            d_.sid[a - sid_base] = v;
        } else {
            d_.mem.set(a, v);
        }
    }

    // Counts one step before it is done; false once the cap or the limit has been reached,
    // and the run ends there.
    bool step() {
        // Once halted_ is set, every later call fails, so the callers unwind one after another.
        if (halted_) return false;
        if (steps_ >= music::step_cap) {
            halted_ = true;
            return false;
        }
        // Exactly limit steps are allowed. With a limit of 5, the sixth call finds 4 < 5 and
        // pauses the driver.
        if (d_.limit - 1 < steps_) {  // a limit of 0 wraps to no limit
            d_.paused = true;
            halted_ = true;
            return false;
        }
        ++steps_;
        return true;
    }

    // The note number indexes both tables. Note 12 reads its bytes at freq_table_lo + 12 and
    // freq_table_hi + 12.
    std::uint16_t note_frequency(std::uint8_t note) const {
        return word(rd(freq_table_lo, note), rd(freq_table_hi, note));
    }

    // Init entry ($5609): silences the voices and restarts the track from its start position.
    void init() {
        set(playing, 0);
        // These three writes go to each voice's control register. The loop below then sets
        // registers 0x17 down to 0x00 to zero, which includes those control registers; register
        // 0x18 is not touched.
        write(0xd404, 0x08);
        write(0xd40b, 0x08);
        write(0xd412, 0x08);
        for (int r = 0x17; r >= 0; --r) write(static_cast<Addr>(sid_base + r), 0);
        set(row_phase, 0);
        set(position, rd(start_position));
        // A duration of 1 makes the first row frame count down to zero and read a record at once.
        // Setting the state to plays_song also ends any effect on voice 2.
        for (int x = 2; x >= 0; --x) {
            set(voice::duration, x, 1);
            set(frames_left, 1);
            set(voice::control, x, 0);
            set(voice::control_after_gate, x, 0);
            set(voice::control_arp, x, 0);
            set(voice::filter_flag, x, 0);
            set(voice::state, x, plays_song);
        }
        // playing is still 0 here, so change_position loads the patterns but skips update_all. If
        // a halt happens here, playing is left at 0.
        change_position();
        if (halted_) return;
        set(playing, 1);
    }

    // Track entry ($5C9B): takes track y's positions and switches, then restarts.
    void track(std::uint8_t y) {
        set(start_position, rd(track_start, y));
        set(end_position, rd(track_end, y));
        set(track_saved_position, rd(track_in_play), rd(position));
        set(stop_at_end, rd(track_stop, y));
        // For track y = 4, voice 1 reads track_updates + 13.
        for (int x = 0; x < 3; ++x) set(voice_updates, x, rd(track_updates, 9 * x + y));
        set(keep_volume, rd(track_keep_volume, y));
        set(track_in_play, y);
        // init restarts from the start_position just stored.
        init();
    }

    // New-track entry ($5C93): a track already started this way is left playing.
    void new_track(std::uint8_t y) {
        // A call to track bypasses this check and leaves last_new_track unchanged.
        if (y == rd(last_new_track)) return;
        set(last_new_track, y);
        track(y);
    }

    // Effect entry ($5C35): voice 2 plays pattern number y of its song lists once.
    void effect(std::uint8_t y) {
        set(voice::state, 2, setting_up);
        // The song lists of voice 2 double as the effect table.
        set(voice::transpose, 2, indirect(list_of(transpose_lists, 2), y));
        set(voice::instrument_offset, 2, indirect(list_of(instrument_lists, 2), y));
        // The effect's pattern number comes from voice 2's order list at index y and goes through
        // pattern_table, the same way load_pattern does it.
        set_pair(voice::pattern_lo, voice::pattern_hi, 2,
                 table_word(pattern_table, indirect(list_of(order_lists, 2), y)));
        set(voice::state, 2, plays_effect);
        set(voice::duration, 2, 1);
        // Only voice 2's control register is written. Its duration of 1 makes the next row frame
        // read the effect's first record.
        write(0xd412, 0x08);
        set(voice::control, 2, 0);
        set(voice::control_after_gate, 2, 0);
        set(voice::control_arp, 2, 0);
    }

    // Play entry ($5650): one frame, a row frame or a frame between rows.
    void play() {
        // busy stops a nested call from running a frame while another frame is still in progress.
        if (rd(busy) != 0) return;
        set(busy, 1);
        if (rd(playing) == 0) {
            set(busy, 0);
            return;
        }
        // A row frame steps voices 2, 1 and 0, then writes routing and, unless keep_volume is set,
        // the volume.
        if (rd(row_phase) == 0) {
            for (int x = 2; x >= 0; --x) {
                row_step(x);
                if (halted_) return;
            }
            write(sid_routing, rd(routing));
            if (rd(keep_volume) == 0) {
                // The high nibble comes from filter_mode and the rest from volume, so a
                // filter_mode of 0x1f with a volume of 0x0f writes 0x1f.
                write(sid_volume, static_cast<std::uint8_t>((rd(filter_mode) & 0xf0) | rd(volume)));
            }
            set(row_phase, 1);
        } else {
            // A frame between rows runs the sequencer, which updates the voices, and then counts
            // frames_left down.
            sequencer();
            if (halted_) return;
            const auto left = wrap8(rd(frames_left) - 1);
            set(frames_left, left);
            if (left == 0) {
                set(row_phase, 0);
                set(frames_left, rd(speed));
            }
        }
        set(busy, 0);
    }

    // Row step of voice x ($5699): counts the note down, or reads the next record.
    void row_step(int x) {
        // Every row step costs one step, even for a silent voice.
        if (!step()) return;
        const std::uint8_t st = rd(voice::state, x);
        if (st == silent) return;
        const auto duration = wrap8(rd(voice::duration, x) - 1);
        set(voice::duration, x, duration);
        // While the note still has rows left, the gate counter falls and the voice is updated.
        // When the gate counter reaches zero, control switches to control_after_gate after this
        // update, so the SID sees the new value on the next update.
        if (duration != 0) {
            const auto gate = wrap8(rd(voice::gate, x) - 1);
            set(voice::gate, x, gate);
            voice_update(x);
            if (gate == 0) set(voice::control, x, rd(voice::control_after_gate, x));
            return;
        }
        // An effect's final note has run out. The voice goes silent with duration 2, and
        // load_pattern later brings it back to the song with a duration of 1.
        if (st == last_note) {
            set(voice::state, x, silent);
            set(voice::duration, x, wrap8(duration + 2));
            return;
        }

        // A new record: note, flags and arpeggio unless a rest, gate time, duration.
        set(voice::control_retrigger, x, 0);
        // A record is note, gate and duration (3 bytes). A nonzero note adds a flags byte (4
        // bytes), and flags bit 6 adds an arpeggio number (5 bytes). used counts the bytes read.
        const std::uint16_t at = pair(voice::pattern_lo, voice::pattern_hi, x);
        std::uint16_t used = 0;
        auto next = [&] { return rd(static_cast<Addr>(at + used++)); };
        const std::uint8_t note = next();
        set(voice::note_byte, x, note);
        if (note != 0) {
            set(voice::flags, x, next());
            if (rd(voice::flags, x) & 0x40) {
                set(voice::arp_number, x, next());
                set(voice::arp_position, x, 0);
            }
        }
        set(voice::gate, x, next());
        set(voice::duration, x, next());
        // This is the byte after the record, which the sequencer tests against end_of_pattern. It
        // is read but not consumed.
        const std::uint8_t after = rd(static_cast<Addr>(at + used));
        bool advance = true;
        // For a song voice, the following byte is stored for the sequencer. In the setting_up
        // state the record is read but the pointer and the note are left as they are.
        if (st == plays_song) {
            set(voice::after_record, x, after);
        } else if (st == setting_up) {
            return;
        } else if (after == end_of_pattern) {
            // An effect's last record: it plays, and the voice falls silent after it.
            set(voice::state, x, last_note);
            // The pointer is not advanced, so the pattern's 0xff byte is never read as a record.
            advance = false;
        }
        if (advance)
            set_pair(voice::pattern_lo, voice::pattern_hi, x,
                     static_cast<std::uint16_t>(at + used));
        // A rest (note 0) changes neither the note number nor the instrument.
        if (note == 0) return;

        const std::uint8_t flags = rd(voice::flags, x);
        // Bit 7 of the note byte marks a retrigger, and flags bit 5 turns off transpose. A note of
        // 0x8c with transpose 2 gives number 14 and a retrigger.
        std::uint8_t number = note & 0x7f;
        if (!(flags & 0x20)) number = wrap8(number + rd(voice::transpose, x));
        set(voice::note_number, x, number);
        std::uint8_t instrument = flags & 0x0f;
        // Flags bit 7 turns off the voice's instrument offset. Flags 0x03 with an offset of 4
        // select instrument 7.
        if (!(flags & 0x80)) instrument = wrap8(instrument + rd(voice::instrument_offset, x));
        const std::uint16_t record = table_word(instrument_table, instrument);
        set_pair(voice::instrument_lo, voice::instrument_hi, x, record);
        load_instrument(x, record);

        // A new note clears the vibrato offset and starts its frequency at the note's exact
        // frequency. Effects bit 2 also clears the target, for move_frequency.
        set_pair(voice::vib_lo, voice::vib_hi, x, 0);
        set_pair(voice::current_lo, voice::current_hi, x, note_frequency(number));
        if (rd(voice::effects, x) & 0x04) set_pair(voice::target_lo, voice::target_hi, x, 0);

        // load_instrument has just stored byte 0 in control. Without a retrigger, control is
        // replaced at once by byte 1, the after-gate value.
        if (note & 0x80) {
            // Retrigger: the gate goes off at once and stays off through the next update.
            const auto off = static_cast<std::uint8_t>(rd(voice::control, x) & 0xfe);
            set(voice::control_retrigger, x, off);
            // The value with bit 0 cleared goes straight to the voice's control register.
            // control_retrigger then makes the next voice_update write that value again before it
            // is cleared.
            write(static_cast<Addr>(sid_base + rd(voice_registers, x) + 4), off);
        } else {
            set(voice::control, x, rd(voice::control_after_gate, x));
        }
    }

    // Copies one instrument record into the voice. The filter bytes are shared by all voices, so
    // the last filtered instrument loaded sets them.
    void load_instrument(int x, std::uint16_t record) {
        auto ins = [&](int k) { return rd(static_cast<Addr>(record + k)); };
        set(voice::control, x, ins(0));
        set(voice::control_after_gate, x, ins(1));
        set(voice::control_arp, x, ins(2));
        set(voice::attack_decay, x, ins(3));
        set(voice::sustain_release, x, ins(4));
        set(voice::freq_offset, x, ins(5));
        set(voice::pulse_hi, x, ins(6) >> 4);
        set(voice::pulse_lo, x, wrap8(ins(6) << 4));
        set(voice::pulse_up, x, ins(ins_pulse_up));
        set(voice::pulse_down, x, ins(ins_pulse_down));
        set(voice::pulse_step, x, ins(9));
        set(voice::effects, x, ins(10));
        set(voice::vib_up, x, ins(ins_vib_period) >> 1);
        set(voice::vib_down, x, ins(ins_vib_period));
        set(voice::vib_step, x, ins(12));
        set(voice::vib_limit, x, ins(13));
        set(voice::vib_increment, x, ins(14));
        set(voice::vib_delay, x, ins(15));
        set(voice::slide_lo, x, ins(16));
        set(voice::slide_hi, x, ins(17));
        // With 0xff the voice loses its filter flag, and the shared filter settings are left
        // unchanged.
        if (ins(ins_filter) == no_filter) {
            set(voice::filter_flag, x, 0);
            return;
        }
        set(routing, ins(18));
        set(cutoff_hi, ins(19));
        set(sweep_up_left, ins(20));
        set(sweep_up_reload, ins(20));
        set(sweep_down_left, ins(21));
        set(sweep_down_reload, ins(21));
        set(sweep_steps, ins(22));
        set(sweep_high_step, ins(23));
        set(filter_mode, ins(24));
        set(voice::filter_flag, x, 1);
        set(cutoff_lo, 0);
    }

    // Voice update of voice x ($587A): the frame's effects and the voice's registers.
    void voice_update(int x) {
        // Every voice update costs a step, even when the voice is switched off by voice_updates.
        if (!step()) return;
        if (rd(voice_updates, x) == 0) return;
        const std::uint8_t flags = rd(voice::flags, x);
        const std::uint8_t fx = rd(voice::effects, x);
        std::uint8_t note = rd(voice::note_number, x);
        bool marked_step = false;
        // Each update takes the next byte of the arpeggio list. Its low 7 bits are added to the
        // note, and bit 7 marks a step that uses control_arp. A list of 00 0c ff alternates the
        // note and the note one octave higher.
        if (flags & 0x40) {
            const std::uint16_t list = table_word(arpeggio_table, rd(voice::arp_number, x));
            for (;;) {
                // Each pass counts a step, so a list made only of restart bytes ends when the step
                // cap or the limit is reached.
                if (!step()) return;
                const auto at = rd(voice::arp_position, x);
                const std::uint8_t b = rd(static_cast<Addr>(list + at));
                if (b == arpeggio_restart) {
                    set(voice::arp_position, x, 0);
                    continue;
                }
                set(voice::arp_position, x, wrap8(at + 1));
                note = wrap8(note + (b & 0x7f));
                marked_step = (b & 0x80) != 0;
                break;
            }
        }
        // When effects bits 0 and 1 are clear, the target follows the note, arpeggio included.
        // Unless flags bit 4 is set, the frequency jumps to the target; with bit 4 set,
        // move_frequency glides toward it.
        if ((fx & 0x03) == 0) {
            const auto target = note_frequency(note);
            set_pair(voice::target_lo, voice::target_hi, x, target);
            if (!(flags & 0x10)) set_pair(voice::current_lo, voice::current_hi, x, target);
        }
        // The pulse, vibrato and glide all change before the output is formed, so this frame's
        // values reach the SID in this same frame.
        sweep_pulse(x, fx);
        vibrato(x);
        move_frequency(x, fx);
        // Kept: the offset stored for voice 0 is added for every voice.
        const auto output = static_cast<std::uint16_t>(
            pair(voice::current_lo, voice::current_hi, x) + rd(voice::freq_offset));
        set_pair(voice::output_lo, voice::output_hi, x, output);
        // Each voice with the filter flag advances the shared sweep, so two filtered voices move
        // it twice per frame.
        if (rd(voice::filter_flag, x) != 0) sweep_filter();

        const auto base = static_cast<Addr>(sid_base + rd(voice_registers, x));
        // The vibrato offset is added only to what goes to the SID, and the sum wraps at 16 bits.
        const auto frequency =
            static_cast<std::uint16_t>(output + pair(voice::vib_lo, voice::vib_hi, x));
        write(base, lo(frequency));
        write(static_cast<Addr>(base + 1), hi(frequency));
        write(static_cast<Addr>(base + 5), rd(voice::attack_decay, x));
        write(static_cast<Addr>(base + 6), rd(voice::sustain_release, x));
        write(static_cast<Addr>(base + 2), rd(voice::pulse_lo, x));
        write(static_cast<Addr>(base + 3), rd(voice::pulse_hi, x));
        std::uint8_t control = rd(voice::control, x);
        // On a marked arpeggio step, only bit 0 of control is kept and control_arp supplies the
        // rest. Otherwise a nonzero retrigger value takes the place of control.
        if (marked_step) {
            control = static_cast<std::uint8_t>((control & 0x01) | rd(voice::control_arp, x));
        } else if (rd(voice::control_retrigger, x) != 0) {
            control = rd(voice::control_retrigger, x);
        }
        write(static_cast<Addr>(base + 4), control);
        set(voice::control_retrigger, x, 0);
    }

    // The pulse width counts up, then down, by pulse_step. When both counts are spent and effects
    // bit 4 is set, both counts are reloaded from the instrument, and that reload update leaves
    // the width unchanged.
    void sweep_pulse(int x, std::uint8_t fx) {
        const std::uint16_t width = pair(voice::pulse_lo, voice::pulse_hi, x);
        const std::uint8_t step_size = rd(voice::pulse_step, x);
        if (const auto up = rd(voice::pulse_up, x); up != 0) {
            set(voice::pulse_up, x, wrap8(up - 1));
            set_pair(voice::pulse_lo, voice::pulse_hi, x,
                     static_cast<std::uint16_t>(width + step_size));
        } else if (const auto down = rd(voice::pulse_down, x); down != 0) {
            set(voice::pulse_down, x, wrap8(down - 1));
            // With counts of 3 and 3 and a step of 0x20, a width of 0x0480 rises to 0x04e0 and
            // falls back to 0x0480.
            set_pair(voice::pulse_lo, voice::pulse_hi, x,
                     static_cast<std::uint16_t>(width - step_size));
        } else if (fx & 0x10) {
            const std::uint16_t record = pair(voice::instrument_lo, voice::instrument_hi, x);
            set(voice::pulse_up, x, rd(static_cast<Addr>(record + ins_pulse_up)));
            set(voice::pulse_down, x, rd(static_cast<Addr>(record + ins_pulse_down)));
        }
    }

    // The delay holds off vibrato. With a delay of 3, the first two updates return, and vibrato
    // starts on the third, when the delay goes from 1 to 0.
    void vibrato(int x) {
        if (const auto delay = rd(voice::vib_delay, x); delay != 0) {
            set(voice::vib_delay, x, wrap8(delay - 1));
            if (delay != 1) return;
        }
        const std::uint16_t offset = pair(voice::vib_lo, voice::vib_hi, x);
        const std::uint8_t step_size = rd(voice::vib_step, x);
        if (const auto up = rd(voice::vib_up, x); up != 0) {
            set(voice::vib_up, x, wrap8(up - 1));
            set_pair(voice::vib_lo, voice::vib_hi, x,
                     static_cast<std::uint16_t>(offset + step_size));
        } else if (const auto down = rd(voice::vib_down, x); down != 0) {
            set(voice::vib_down, x, wrap8(down - 1));
            set_pair(voice::vib_lo, voice::vib_hi, x,
                     static_cast<std::uint16_t>(offset - step_size));
        } else {
            // When both swings are spent, they restart at the full period. The step size grows by
            // the increment on each restart until it equals the limit.
            const std::uint16_t record = pair(voice::instrument_lo, voice::instrument_hi, x);
            const std::uint8_t period = rd(static_cast<Addr>(record + ins_vib_period));
            set(voice::vib_up, x, period);
            set(voice::vib_down, x, period);
            // Kept: an increment that steps over the limit never meets it again.
            if (step_size != rd(voice::vib_limit, x)) {
                set(voice::vib_step, x, wrap8(step_size + rd(voice::vib_increment, x)));
            }
        }
    }

    // With effects bit 2 set, or with bits 0 and 1 clear, the frequency glides toward the target.
    // Otherwise bit 0 slides it down and bit 1 slides it up by the slide each update, with no end
    // point.
    void move_frequency(int x, std::uint8_t fx) {
        const std::uint16_t current = pair(voice::current_lo, voice::current_hi, x);
        const std::uint16_t slide = pair(voice::slide_lo, voice::slide_hi, x);
        if ((fx & 0x04) || (fx & 0x03) == 0) {
            const std::uint16_t target = pair(voice::target_lo, voice::target_hi, x);
            // When the frequency reaches the target, the glide stops, and nothing is written here.
            if (current == target) return;
            const bool up = current < target;
            // Kept: the high bytes' distance leaves out the low bytes' borrow, and on the way
            // down the low bytes' distance is one short.
            const std::uint16_t high_from = up ? target : current;
            const std::uint16_t high_to = up ? current : target;
            const auto high_distance = wrap8(hi(high_from) - hi(high_to));
            const auto low_distance = wrap8(lo(high_from) - lo(high_to) - (up ? 0 : 1));
            // When the remaining distance is less than the slide, the frequency lands on the
            // target. From 0x1000 toward 0x1100 with a slide of 0x0040, the high distance of 1 is
            // not less than 0, so the frequency moves to 0x1040.
            const bool closer = high_distance < hi(slide) ||
                                (high_distance == hi(slide) && low_distance < lo(slide));
            std::uint16_t moved = target;
            if (!closer) moved = static_cast<std::uint16_t>(up ? current + slide : current - slide);
            set_pair(voice::current_lo, voice::current_hi, x, moved);
        } else if (fx & 0x01) {
            set_pair(voice::current_lo, voice::current_hi, x,
                     static_cast<std::uint16_t>(current - slide));
        } else {
            set_pair(voice::current_lo, voice::current_hi, x,
                     static_cast<std::uint16_t>(current + slide));
        }
    }

    // The filter sweep, once for each voice whose instrument sets the filter.
    void sweep_filter() {
        // The up count adds the high nibble of sweep_steps to cutoff_lo, and the carry goes into
        // cutoff_hi with sweep_high_step. The down count runs after it.
        if (const auto up = rd(sweep_up_left); up != 0) {
            set(sweep_up_left, wrap8(up - 1));
            const auto low = morvi::adc(rd(cutoff_lo), rd(sweep_steps) >> 4, false);
            set(cutoff_lo, low.value);
            set(cutoff_hi, morvi::adc(rd(cutoff_hi), rd(sweep_high_step), low.carry).value);
        } else if (const auto down = rd(sweep_down_left); down != 0) {
            set(sweep_down_left, wrap8(down - 1));
            // Kept: the step minus the cutoff, not the cutoff minus the step.
            const auto low = morvi::sbc(rd(sweep_steps) & 0x0f, rd(cutoff_lo), true);
            set(cutoff_lo, low.value);
            set(cutoff_hi, morvi::sbc(rd(cutoff_hi), rd(sweep_high_step), low.carry).value);
        } else {
            // With both counts spent, filter_mode bit 0 repeats the sweep. The reload update
            // writes nothing to the cutoff registers, and without bit 0 the cutoff stays where it
            // is.
            if (rd(filter_mode) & 0x01) {
                set(sweep_up_left, rd(sweep_up_reload));
                set(sweep_down_left, rd(sweep_down_reload));
            }
            return;
        }
        write(sid_cutoff_lo, rd(cutoff_lo));
        write(sid_cutoff_hi, rd(cutoff_hi));
    }

    // Sequencer ($5B3B): between rows, the ended patterns and the song position.
    void sequencer() {
        // A voice 2 that is busy with an effect counts as ended, so it never holds back the song
        // position.
        if (rd(voice::state, 2) != plays_song) set(voice::after_record, 2, end_of_pattern);
        bool all_ended = true;
        bool holding = false;
        for (int x = 0; x < 3; ++x) {
            if (rd(voice::after_record, x) != end_of_pattern) all_ended = false;
            if (rd(voice::state, x) == plays_song && rd(voice::duration, x) != 1) holding = true;
        }
        // The position moves on only when all three patterns have ended and each song voice has a
        // duration of exactly 1, which means it is on the final count of its last row.
        if (!all_ended || holding) {
            // A voice whose pattern ended early plays it again from its start.
            for (int x = 2; x >= 0; --x) {
                if (rd(voice::state, x) == plays_song &&
                    rd(voice::after_record, x) == end_of_pattern) {
                    load_pattern(x);
                }
            }
            update_all();
            return;
        }
        // With a start of 2 and an end of 5, the positions run 2, 3, 4, 5, 2 and so on, unless
        // stop_at_end is set.
        if (rd(position) != rd(end_position)) {
            set(position, wrap8(rd(position) + 1));
        } else if (rd(stop_at_end) != 0) {
            // The music stops; the chip keeps its last values.
            set(playing, 0);
            return;
        } else {
            set(position, rd(start_position));
        }
        // A new position loads all patterns and updates the voices. Every other frame between rows
        // updates them through update_all above.
        change_position();
    }

    // Change of song position ($5B7F): every voice loads its pattern of the new position.
    void change_position() {
        // Clearing after_record to 0 keeps the sequencer from seeing an end before each voice has
        // read a record of its new pattern.
        if (!step()) return;
        set(position_changed, 0);
        for (int x = 2; x >= 0; --x) {
            set(voice::after_record, x, 0);
            load_pattern(x);
        }
        // During init, playing is still 0, so the voices are not updated here.
        if (rd(playing) != 0) update_all();
    }

    // Loading the pattern of voice x ($5BAF), for a voice that plays the song.
    void load_pattern(int x) {
        // A silent voice rejoins the song with a duration of 1. A voice in an effect state is left
        // alone, so an effect on voice 2 runs to its end.
        const auto st = rd(voice::state, x);
        if (st == silent) {
            set(voice::state, x, plays_song);
            set(voice::duration, x, 1);
        } else if (st != plays_song) {
            return;
        }
        const auto at = rd(position);
        set(voice::transpose, x, indirect(list_of(transpose_lists, x), at));
        set(voice::instrument_offset, x, indirect(list_of(instrument_lists, x), at));
        // The pattern number from the order list becomes a pointer through pattern_table;
        // transpose and instrument offset come from the same position.
        const auto pattern = indirect(list_of(order_lists, x), at);
        set_pair(voice::pattern_lo, voice::pattern_hi, x, table_word(pattern_table, pattern));
    }

    // Voice update of voices 2, 1 and 0 ($5871).
    void update_all() {
        // Voices are updated in the order 2, 1, 0, and the loop stops as soon as a step halts the
        // run.
        for (int x = 2; x >= 0 && !halted_; --x) voice_update(x);
    }

    MusicDriver& d_;
    // Counts the steps of this run against step_cap and the driver's limit.
    std::uint32_t steps_ = 0;
    // Once set, every later step fails, which ends the run.
    bool halted_ = false;
};

}  // namespace

// An address outside the routine's range is stored in stopped_at. An address inside the range that
// is not an entry is stored by Run::entry instead.
void MusicDriver::run() {
    if (pc < music::routine_first || pc > music::routine_last) {
        stopped_at = pc;
        return;
    }
    Run(*this).entry(pc);
}

namespace music {

void call_driver(MusicDriver& driver, Addr entry, std::uint8_t value) {
    // When a record list is attached, each call is appended to it with its entry and value before
    // the call runs.
    if (driver.record) driver.record->push_back(driver_call::Call{entry, 0, 0, value, false});
    struct Context {
        std::uint16_t pc;
        std::vector<std::uint16_t> ret;
        std::vector<std::uint8_t> stack;
        std::uint8_t a, x, y;
        bool n, z, c, v;
    };
    std::optional<Context> saved;
    // A paused driver keeps its pc, return stack, stack, registers and flags. These are saved here
    // so that this call can run in between.
    if (driver.paused) {
        saved = Context{driver.pc,
                        std::move(driver.ret),
                        std::move(driver.stack),
                        driver.a,
                        driver.x,
                        driver.y,
                        driver.n,
                        driver.z,
                        driver.c,
                        driver.v};
    }
    driver.x = 0;
    // The entries read their argument from y.
    driver.y = value;
    driver.c = false;
    driver.a = 0;
    driver.paused = false;
    driver.ret.clear();
    driver.stack.clear();
    driver.pc = entry;
    driver.stopped_at.reset();
    // A limit of 0 wraps inside step to no limit, so this call runs until it returns or reaches
    // the step cap.
    driver.limit = 0;
    driver.run();
    // The saved state comes back and the driver is paused again at its old pc. Memory and the SID
    // shadow keep the changes this call made.
    if (saved) {
        driver.pc = saved->pc;
        driver.ret = std::move(saved->ret);
        driver.stack = std::move(saved->stack);
        driver.a = saved->a;
        driver.x = saved->x;
        driver.y = saved->y;
        driver.n = saved->n;
        driver.z = saved->z;
        driver.c = saved->c;
        driver.v = saved->v;
        driver.paused = true;
    }
}

}  // namespace music

}  // namespace engine_c
