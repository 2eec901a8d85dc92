// The edition's music driver through its call gate: the SID shadow frame by frame for the
// entries, the note and gate rhythm, effects on voice 2, and each voice effect.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "edition.hpp"
#include "morvi/engine_c/music/driver.hpp"
#include "song.hpp"

namespace engine_c {

namespace {

using morvi::Addr;
using slv_kit::Instrument;
using slv_kit::note;
using slv_kit::note_frequency;
using slv_kit::rest;
using slv_kit::SongWriter;
using slv_kit::Track;

// voice_state + v holds voice v's effect state, where 0 is the song and 1, 253 and 255 appear
// while an effect plays. playing is nonzero while the music runs, and position is the current song
// position.
constexpr Addr voice_state = 0x5547;
constexpr Addr playing = 0x54b1;
constexpr Addr position = 0x54a7;
// This byte stays 1 while a play run is unfinished and is 0 after the run ends. While it is
// nonzero, the play entry changes nothing.
constexpr Addr busy_006f = 0x006f;

// A driver over an empty memory with a song written into it.
class Music {
public:
    // d_ is declared before song, so it is built first and the span handed to SongWriter already
    // points into the driver's memory.
    explicit Music(std::uint8_t speed = 1)
        : d_(std::make_unique<MusicDriver>()),
          song(std::span<std::uint8_t, 0x10000>(d_->mem.all().data(), 0x10000), speed) {}

    MusicDriver& driver() { return *d_; }
    // The second argument goes to the driver in Y; start uses it for the track number.
    void call(Addr entry, std::uint8_t y = 0) { music::call_driver(*d_, entry, y); }
    void start(int track) { call(music::track_entry, static_cast<std::uint8_t>(track)); }
    void play() { call(music::play_entry); }
    std::uint8_t ram(int address) const { return d_->mem.byte(static_cast<Addr>(address)); }
    void poke(int address, std::uint8_t v) { d_->mem.set(static_cast<Addr>(address), v); }
    // The frequency is SID registers 7v (low byte) and 7v + 1 (high byte); pulse is registers 7v +
    // 2 and 7v + 3, and control is register 7v + 4.
    std::uint16_t frequency(int voice) const {
        return morvi::word(d_->sid[static_cast<std::size_t>(7 * voice)],
                           d_->sid[static_cast<std::size_t>(7 * voice + 1)]);
    }
    std::uint16_t pulse(int voice) const {
        return morvi::word(d_->sid[static_cast<std::size_t>(7 * voice + 2)],
                           d_->sid[static_cast<std::size_t>(7 * voice + 3)]);
    }
    std::uint8_t control(int voice) const {
        return d_->sid[static_cast<std::size_t>(7 * voice + 4)];
    }

    // A one-voice song: voice 0 plays `records`, voices 1 and 2 rest as long, and only voice
    // 0 is updated unless `updates` says otherwise.
    void one_voice(const std::vector<std::vector<std::uint8_t>>& records, int rows,
                   Track track = quiet_track()) {
        const auto melody = song.pattern(records);
        const auto silence = song.pattern({rest(1, rows)});
        song.position(0, 0, melody);
        song.position(0, 1, silence);
        song.position(0, 2, silence);
        song.track(0, track);
        start(0);
    }
    // The default Track updates every voice (1, 1, 1). Clearing entries 1 and 2 leaves only voice
    // 0's SID registers moving.
    static Track quiet_track() {
        Track t;
        t.updates[1] = 0;
        t.updates[2] = 0;
        return t;
    }

private:
    // The driver's memory lives on the heap, so the span inside `song` stays valid for as long as
    // this Music object lives.
    std::unique_ptr<MusicDriver> d_;

public:
    SongWriter song;
};

// Sets the same values as Instrument's defaults, spelled out so the expected SID bytes below can
// be read off here.
Instrument plain() {
    Instrument i;
    i.control_on = 0x41;
    i.control_off = 0x40;
    i.attack_decay = 0x12;
    i.sustain_release = 0x34;
    i.pulse = 0x48;
    return i;
}

TEST(MusicInit, ClearsTheVoicesAndLeavesTheVolumeAlone) {
    Music m;
    m.one_voice({note(12, 0, 2, 3)}, 3);
    // Filling the SID with $AA first shows which registers init clears and which it leaves alone.
    m.driver().sid.fill(0xaa);
    m.call(music::init_entry);
    for (int r = 0; r < 0x18; ++r) EXPECT_EQ(m.driver().sid[static_cast<std::size_t>(r)], 0) << r;
    // Register $18 keeps its $AA, so init clears only $00 to $17.
    EXPECT_EQ(m.driver().sid[0x18], 0xaa);
    EXPECT_EQ(m.ram(playing), 1);
    EXPECT_EQ(m.ram(0x00b3), 0);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(m.ram(voice_state + v), 0);
        EXPECT_EQ(m.ram(0x54c4 + v), 1);  // every voice reads a record at the next row frame
    }
}

TEST(MusicTrack, TakesTheTracksPositionsAndSwitches) {
    Music m;
    const auto a = m.song.pattern({rest(1, 1)});
    const auto b = m.song.pattern({rest(2, 2)});
    for (int p = 0; p < 4; ++p) {
        for (int v = 0; v < 3; ++v) m.song.position(p, v, p == 1 ? b : a);
    }
    Track t;
    t.start = 1;
    t.end = 3;
    t.stop_at_end = 1;
    t.updates[0] = 1;
    t.updates[1] = 0;
    t.updates[2] = 7;
    t.keep_volume = 1;
    m.song.track(2, t);
    m.song.track(4, Track{});
    m.start(4);
    // Giving track 4 position 3 makes the value saved at $5D1D + 4 distinguishable from the new
    // track's start.
    m.poke(position, 3);
    m.start(2);
    // The new track's fields are copied into working cells: start at $54A8, end at $54A9, stop at
    // $54B0, the updates at $54AC to $54AE, keep_volume at $54AF, and the track number at $54B2.
    EXPECT_EQ(m.ram(0x54a8), 1);
    EXPECT_EQ(m.ram(0x54a9), 3);
    EXPECT_EQ(m.ram(0x54b0), 1);
    EXPECT_EQ(m.ram(0x54ac), 1);
    EXPECT_EQ(m.ram(0x54ad), 0);
    EXPECT_EQ(m.ram(0x54ae), 7);
    EXPECT_EQ(m.ram(0x54af), 1);
    EXPECT_EQ(m.ram(0x54b2), 2);
    EXPECT_EQ(m.ram(0x5d1d + 4), 3);  // where track 4 was when track 2 took over
    EXPECT_EQ(m.ram(position), 1);    // a track always starts at its start position
    const Addr pattern_b = morvi::word(m.ram(SongWriter::pattern_table + 2 * b),
                                       m.ram(SongWriter::pattern_table + 2 * b + 1));
    // Voice 0's pattern pointer is kept with its low byte at $550E and its high byte at $5511.
    EXPECT_EQ(morvi::word(m.ram(0x550e), m.ram(0x5511)), pattern_b);
}

TEST(MusicTrack, TheNewTrackEntryLeavesTheSameTrackPlaying) {
    Music m;
    m.one_voice({note(12, 0, 2, 3)}, 3);
    m.song.track(3, Track{});
    m.call(music::new_track_entry, 3);
    // The entry stores its Y value at $02D4 as well as in the track number cell.
    EXPECT_EQ(m.ram(0x02d4), 3);
    EXPECT_EQ(m.ram(0x54b2), 3);
    m.play();
    m.play();
    // The snapshot comes after two frames of play, so calling again with the same track must leave
    // a running song untouched.
    const MusicDriver before = m.driver();
    m.call(music::new_track_entry, 3);
    EXPECT_EQ(m.driver().mem, before.mem);
    EXPECT_EQ(m.driver().sid, before.sid);
}

TEST(MusicPlay, NothingHappensWhileStoppedOrBusy) {
    Music m;
    m.one_voice({note(12, 0, 2, 3)}, 3);
    m.play();
    // Two separate gates are checked: playing = 0, then playing = 1 with the busy byte set. Each
    // on its own must make play leave the SID and memory exactly as they were.
    m.poke(playing, 0);
    MusicDriver before = m.driver();
    m.play();
    EXPECT_EQ(m.driver().sid, before.sid);
    EXPECT_EQ(m.driver().mem, before.mem);
    m.poke(playing, 1);
    m.poke(busy_006f, 1);
    before = m.driver();
    m.play();
    EXPECT_EQ(m.driver().sid, before.sid);
    EXPECT_EQ(m.driver().mem, before.mem);
}

TEST(MusicGate, AnAddressThatIsNoEntryRunsNothing) {
    // $5CD5 is the start of the track tables, which is data and not an entry.
    for (const Addr entry : {Addr{0x1234}, Addr{0x5700}, Addr{0x5cd5}}) {
        SCOPED_TRACE(entry);
        Music m;
        m.one_voice({note(12, 0, 2, 3)}, 3);
        const MusicDriver before = m.driver();
        m.call(entry, 5);
        // The driver records the refused address in stopped_at and changes neither memory nor the
        // SID.
        EXPECT_EQ(m.driver().stopped_at, entry);
        EXPECT_EQ(m.driver().mem, before.mem);
        EXPECT_EQ(m.driver().sid, before.sid);
        m.play();
        EXPECT_EQ(m.driver().stopped_at, std::nullopt);  // each call starts afresh
    }
}

// A paused run's pc, return stack, stack, A and carry are kept aside across the call and put back
// afterwards. The call is still carried out and logged as one record entry.
TEST(MusicGate, APausedRunIsPutBackAfterTheCall) {
    Music m;
    m.one_voice({note(12, 0, 2, 3)}, 3);
    auto& d = m.driver();
    d.paused = true;
    d.pc = 0x5777;
    d.ret = {0x5800};
    d.stack = {1, 2};
    d.a = 9;
    d.c = true;
    d.record.emplace();
    m.call(music::effect_entry, 4);
    EXPECT_TRUE(d.paused);
    EXPECT_EQ(d.pc, 0x5777);
    EXPECT_EQ(d.ret, std::vector<std::uint16_t>{0x5800});
    EXPECT_EQ(d.stack, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(d.a, 9);
    EXPECT_TRUE(d.c);
    ASSERT_EQ(d.record->size(), 1u);
    EXPECT_EQ(d.record->front(),
              DriverCall(driver_call::Call{music::effect_entry, 0, 0, 4, false}));
    EXPECT_EQ(m.ram(voice_state + 2), 1);  // the effect did start
}

// The SID registers of one voice after a frame; absent values are not looked at.
struct Frame {
    int frame;
    std::optional<std::uint16_t> frequency;
    std::optional<std::uint8_t> control;
};

// The loop plays until `played` is past f.frame, so frame f is checked after f + 1 plays. Frames
// must come in rising order: a frame that is not larger than the one before it plays nothing more.
void expect_frames(Music& m, int voice, const std::vector<Frame>& frames) {
    int played = 0;
    for (const auto& f : frames) {
        while (played <= f.frame) {
            m.play();
            ++played;
        }
        SCOPED_TRACE(testing::Message() << "frame " << f.frame);
        if (f.frequency) {
            EXPECT_EQ(m.frequency(voice), *f.frequency);
        }
        if (f.control) {
            EXPECT_EQ(m.control(voice), *f.control);
        }
    }
}

TEST(MusicPlay, NotesRetriggerAndReleaseOnTheirRows) {
    // Speed 1: even frames read rows, odd frames lie between them. The retriggered note turns
    // the gate off at once and for one more frame; the gate time of 2 rows ends in frame 4;
    // the tied note after it starts with the released control byte.
    Music m;
    const auto i = m.song.instrument(plain());
    // The second note, with retrigger false, is the tied one. Its 3 + 2 rows make 5, the length
    // given to the resting voices.
    m.one_voice({note(12, i, 2, 3), note(14, i, 1, 2, false)}, 5);
    expect_frames(m, 0,
                  {
                      {0, 0x0000, 0x40},
                      {1, note_frequency(12), 0x40},
                      {2, note_frequency(12), 0x41},
                      {3, {}, 0x41},
                      {4, {}, 0x41},
                      {5, note_frequency(12), 0x40},
                      {6, note_frequency(12), 0x40},  // reads the tied note: no update yet
                      {7, note_frequency(14), 0x40},
                      {9, note_frequency(14), 0x40},  // the song starts again at position 0
                      {10, note_frequency(14), 0x40},
                      {11, note_frequency(12), 0x40},
                      {12, note_frequency(12), 0x41},
                  });
    // Registers 5 and 6 take attack_decay and sustain_release. The pulse byte $48 × 16 gives width
    // $0480. Without a filter, register $17 stays 0 and register $18 holds the volume of 15.
    EXPECT_EQ(m.driver().sid[5], 0x12);
    EXPECT_EQ(m.driver().sid[6], 0x34);
    EXPECT_EQ(m.pulse(0), 0x0480);
    EXPECT_EQ(m.driver().sid[0x17], 0x00);
    EXPECT_EQ(m.driver().sid[0x18], 0x0f);
}

TEST(MusicPlay, AVoiceWithoutUpdatesGetsOnlyTheRetriggerWrite) {
    Music m;
    const auto i = m.song.instrument(plain());
    Track t;
    t.updates[0] = 0;
    t.updates[1] = 0;
    t.updates[2] = 0;
    m.one_voice({note(12, i, 2, 3)}, 3, t);
    for (int f = 0; f < 12; ++f) {
        m.play();
        SCOPED_TRACE(f);
        EXPECT_EQ(m.frequency(0), 0);
        EXPECT_EQ(m.pulse(0), 0);
        // With no updates, only the gate-off control byte $40 from the retrigger ever reaches the
        // SID.
        EXPECT_EQ(m.control(0), 0x40);
    }
}

TEST(MusicPlay, TheMusicStopsAtTheEndOfATrackThatSaysSo) {
    Music m;
    const auto i = m.song.instrument(plain());
    Track t = Music::quiet_track();
    t.stop_at_end = 1;
    m.one_voice({note(12, i, 2, 3), note(14, i, 1, 2, false)}, 5, t);
    // After these 10 frames playing is 0 and the busy byte is cleared. Later plays then change
    // nothing.
    for (int f = 0; f < 10; ++f) m.play();  // frame 9 would change the position
    EXPECT_EQ(m.ram(playing), 0);
    EXPECT_EQ(m.ram(busy_006f), 0);
    const MusicDriver stopped = m.driver();
    for (int f = 0; f < 10; ++f) m.play();
    EXPECT_EQ(m.driver().sid, stopped.sid);
    EXPECT_EQ(m.driver().mem, stopped.mem);
}

TEST(MusicPlay, ATrackRunsFromItsStartToItsEndAndRoundAgain) {
    Music m;
    const auto one = m.song.pattern({rest(1, 1)});
    for (int p = 0; p < 4; ++p) {
        for (int v = 0; v < 3; ++v) m.song.position(p, v, one);
    }
    Track t;
    t.start = 1;
    t.end = 3;
    m.song.track(0, t);
    m.start(0);
    std::vector<int> positions;
    for (int f = 0; f < 12; ++f) {
        m.play();
        // The position is sampled on odd frames. With one-row patterns it goes 2, 3, then back to
        // the start position 1, never to 0.
        if (f % 2 == 1) positions.push_back(m.ram(position));
    }
    EXPECT_EQ(positions, (std::vector<int>{2, 3, 1, 2, 3, 1}));
}

TEST(MusicEffect, PlaysOnVoice2AndHandsItBackAtTheNextPosition) {
    Music m;
    const auto a = m.song.instrument(plain());
    Instrument bell = plain();
    bell.control_on = 0x81;
    bell.control_off = 0x80;
    const auto b = m.song.instrument(bell);
    const auto melody = m.song.pattern({note(12, a, 2, 4)});
    const auto silence = m.song.pattern({rest(1, 4)});
    const auto chords = m.song.pattern({note(20, a, 2, 4)});
    const auto effect = m.song.pattern({note(30, b, 1, 2), note(31, b, 1, 1)});
    m.song.position(0, 0, melody);
    m.song.position(0, 1, silence);
    m.song.position(0, 2, chords);
    // Calling the effect entry with Y = 5 makes voice 2 play the pattern at position 5 of voice
    // 2's order list.
    m.song.position(5, 2, effect);  // voice 2's lists double as the effect table
    m.song.track(0, Track{});
    m.start(0);
    m.play();
    m.play();
    m.call(music::effect_entry, 5);
    // Right after the call, voice 2's control byte is $08 and its state is 1.
    EXPECT_EQ(m.control(2), 0x08);
    EXPECT_EQ(m.ram(voice_state + 2), 1);

    struct Step {
        int frame;
        std::uint8_t state;
        std::optional<std::uint16_t> frequency;
        std::uint8_t control;
    };
    const Step steps[] = {
        {2, 1, {}, 0x80},  // the effect's first note, retriggered
        {3, 1, note_frequency(30), 0x80},
        {4, 1, note_frequency(30), 0x81},  // its gate ends after one row
        {5, 1, note_frequency(30), 0x80},
        {6, 253, {}, 0x80},                  // its last note
        {7, 253, note_frequency(31), 0x80},  // the song changes position; voice 2 stays
        {8, 255, note_frequency(31), 0x80},
        {9, 255, note_frequency(31), 0x81},
        {14, 255, note_frequency(31), 0x81},
        {15, 0, note_frequency(31), 0x81},  // the next change of position takes it back
        {16, 0, note_frequency(31), 0x40},  // and the song's note plays on voice 2 again
        {17, 0, note_frequency(20), 0x40},
    };
    // Counting starts at 2 because two frames were already played before the effect was started.
    int played = 2;
    for (const auto& s : steps) {
        while (played <= s.frame) {
            m.play();
            ++played;
        }
        SCOPED_TRACE(testing::Message() << "frame " << s.frame);
        EXPECT_EQ(m.ram(voice_state + 2), s.state);
        if (s.frequency) {
            EXPECT_EQ(m.frequency(2), *s.frequency);
        }
        EXPECT_EQ(m.control(2), s.control);
    }
}

TEST(MusicVoice, ArpeggioStepsThroughItsListAndMarkedStepsUseTheThirdControl) {
    Music m;
    Instrument chord = plain();
    chord.control_on = 0x11;
    chord.control_off = 0x10;
    chord.control_arp = 0x40;
    const auto i = m.song.instrument(chord);
    // Each step adds semitones to the note: 24 + 4 = 28, and $87 adds 7 to give 31 with bit 7
    // choosing control_arp. $FF goes back to the first step.
    const auto arp = m.song.arpeggio({0, 4, 0x87, 0xff});
    m.one_voice({note(24, i, 20, 20, true, arp)}, 20);
    expect_frames(m, 0,
                  {
                      {1, note_frequency(24), 0x10},
                      {2, note_frequency(28), 0x11},
                      {3, note_frequency(31), 0x41},
                      {4, note_frequency(24), 0x11},  // $FF starts the list again
                      {5, note_frequency(28), 0x11},
                      {6, note_frequency(31), 0x41},
                  });
}

// The width moves by pulse_step $20 each frame, starting from $0480: two frames up to $04A0 and
// $04C0, one frame down to $04A0, one frame held, and then the cycle repeats from there. effects
// bit $10 turns the sweep on.
TEST(MusicVoice, PulseSweepsUpAndDownAndRepeats) {
    Music m;
    Instrument swept = plain();
    swept.pulse_up = 2;
    swept.pulse_down = 1;
    swept.pulse_step = 0x20;
    swept.effects = 0x10;
    const auto i = m.song.instrument(swept);
    m.one_voice({note(12, i, 20, 20)}, 20);
    // Frames 1 to 8: up twice, down once, a frame to reload, and again.
    const std::uint16_t expected[] = {0x04a0, 0x04c0, 0x04a0, 0x04a0,
                                      0x04c0, 0x04e0, 0x04c0, 0x04c0};
    // This first play is frame 0; the loop checks frames 1 to 8.
    m.play();
    for (const auto width : expected) {
        m.play();
        EXPECT_EQ(m.pulse(0), width);
    }
}

TEST(MusicVoice, VibratoWaitsItsDelayThenSwingsAndGrowsToItsLimit) {
    Music m;
    Instrument wobbly = plain();
    wobbly.vib_period = 4;
    wobbly.vib_step = 3;
    wobbly.vib_limit = 5;
    wobbly.vib_increment = 1;
    wobbly.vib_delay = 2;
    const auto i = m.song.instrument(wobbly);
    m.one_voice({note(12, i, 40, 40)}, 40);
    // Each offset is the frequency's distance from note 12 after that frame. After each swing the
    // step cell $54EC grows by vib_increment.
    const int offsets[] = {0, 3, 6, 3, 0, -3, -6, -6, -2, 2, 6, 10, 6, 2};
    m.play();
    for (int f = 1; f <= 14; ++f) {
        m.play();
        SCOPED_TRACE(f);
        EXPECT_EQ(m.frequency(0), static_cast<std::uint16_t>(note_frequency(12) + offsets[f - 1]));
    }
    // $54EC holds the current vibrato step, which started at vib_step 3.
    EXPECT_EQ(m.ram(0x54ec), 4);
    for (int f = 0; f < 20; ++f) m.play();
    EXPECT_EQ(m.ram(0x54ec), 5);  // the step reached its limit and grows no more
}

TEST(MusicVoice, AVibratoIncrementThatStepsOverTheLimitGoesOnGrowing) {
    Music m;
    Instrument wobbly = plain();
    wobbly.vib_period = 1;
    wobbly.vib_step = 3;
    wobbly.vib_limit = 5;
    wobbly.vib_increment = 3;
    const auto i = m.song.instrument(wobbly);
    m.one_voice({note(12, i, 40, 40)}, 40);
    std::vector<int> steps;
    for (int f = 0; f < 12; ++f) {
        m.play();
        steps.push_back(m.ram(0x54ec));
    }
    // Down one frame, up none, then a reload that adds the increment, every third frame.
    EXPECT_EQ(steps, (std::vector<int>{3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 15}));
}

struct SlideCase {
    const char* name;
    std::uint8_t effects;
    std::uint8_t flags;  // glide is bit 4
    std::uint16_t step;
    std::vector<std::uint8_t> arpeggio;      // empty: none
    std::vector<std::uint16_t> frequencies;  // after frames 1, 2, ...
};

// note_frequency(12) = $0400 + 12 × $0123 = $11A4. The portamento moves down in steps of $0400 and
// stops at 0. Note 13 is $12C7, so a step of $0124 is more than the whole distance and lands
// exactly on it.
TEST(MusicVoice, SlidesAndPortamentoMoveTheFrequency) {
    const SlideCase cases[] = {
        {"slide down", 0x01, 0, 0x0010, {}, {0x1194, 0x1184, 0x1174}},
        {"slide up", 0x02, 0, 0x0010, {}, {0x11b4, 0x11c4, 0x11d4}},
        {"portamento to the cleared target",
         0x05,
         0,
         0x0400,
         {},
         {0x0da4, 0x09a4, 0x05a4, 0x01a4, 0x0000, 0x0000}},
        {"glide after the arpeggio",
         0x00,
         0x10,
         0x0100,
         {0, 1, 0xff},
         {0x11a4, 0x12a4, 0x11a4, 0x12a4}},
        {"glide closer than a step",
         0x00,
         0x10,
         0x0124,
         {0, 1, 0xff},
         {0x11a4, note_frequency(13), 0x11a4, note_frequency(13)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Music m;
        Instrument sliding = plain();
        sliding.effects = c.effects;
        sliding.slide_lo = morvi::lo(c.step);
        sliding.slide_hi = morvi::hi(c.step);
        const auto i = m.song.instrument(sliding);
        const int arp = c.arpeggio.empty() ? -1 : m.song.arpeggio(c.arpeggio);
        // The instrument number and the flag bits share the flags byte. `i | c.flags` sets the
        // glide bit 4 next to the instrument number.
        m.one_voice({note(12, i | c.flags, 40, 40, true, arp)}, 40);
        m.play();
        for (std::size_t f = 0; f < c.frequencies.size(); ++f) {
            m.play();
            SCOPED_TRACE(f + 1);
            EXPECT_EQ(m.frequency(0), c.frequencies[f]);
        }
    }
}

TEST(MusicVoice, TheGlidesHighByteDistanceLeavesOutTheBorrow) {
    // From $11FF up to $1200 the high bytes differ by one, more than a step of $0010 holds:
    // the glide overshoots to $120F, and comes back down from there in one step.
    Music m;
    // Rewrites the frequency table entries of notes 40 and 41 to $11FF and $1200.
    m.poke(0x554a + 40, 0x11);
    m.poke(0x55aa + 40, 0xff);
    m.poke(0x554a + 41, 0x12);
    m.poke(0x55aa + 41, 0x00);
    Instrument sliding = plain();
    sliding.slide_lo = 0x10;
    const auto i = m.song.instrument(sliding);
    const auto arp = m.song.arpeggio({1, 0xff});
    m.one_voice({note(40, i | 0x10, 40, 40, true, arp)}, 40);
    m.play();
    const std::uint16_t expected[] = {0x120f, 0x1200, 0x1200};
    for (const auto f : expected) {
        m.play();
        EXPECT_EQ(m.frequency(0), f);
    }
}

TEST(MusicVoice, TheFilterSweepsItsCutoffUpAndDownAndRepeats) {
    Music m;
    Instrument pad = plain();
    // Routing $F4 goes to register $17. Mode $11 puts 1 in the high nibble of $18, giving $1F with
    // volume 15, and its bit 0 repeats the sweep. Steps $84 move 8 per frame up and 4 per frame
    // down.
    pad.filter = slv_kit::FilterSetting{0xf4, 0x30, 2, 2, 0x84, 1, 0x11};
    const auto i = m.song.instrument(pad);
    m.one_voice({note(12, i, 40, 40)}, 40);
    m.play();
    EXPECT_EQ(m.driver().sid[0x17], 0xf4);
    EXPECT_EQ(m.driver().sid[0x18], 0x1f);
    struct Cutoff {
        std::uint8_t low, high;
    };
    // Down, the low byte becomes the step minus itself: 4 - 16 and 4 - $F4.
    const Cutoff expected[] = {{0x08, 0x31}, {0x10, 0x32}, {0xf4, 0x30},
                               {0x10, 0x2e}, {0x10, 0x2e}, {0x18, 0x2f}};
    for (const auto& c : expected) {
        m.play();
        EXPECT_EQ(m.driver().sid[0x15], c.low);
        EXPECT_EQ(m.driver().sid[0x16], c.high);
    }
}

TEST(MusicVoice, TheFrequencyOffsetOfVoice0CountsForEveryVoice) {
    Music m;
    Instrument offset = plain();
    offset.freq_offset = 0x20;
    Instrument none = plain();
    const auto with = m.song.instrument(offset);
    const auto without = m.song.instrument(none);
    const auto p0 = m.song.pattern({note(12, with, 8, 8)});
    const auto p1 = m.song.pattern({note(12, without, 8, 8)});
    m.song.position(0, 0, p0);
    m.song.position(0, 1, p1);
    m.song.position(0, 2, p1);
    m.song.track(0, Track{});
    m.start(0);
    m.play();
    m.play();
    EXPECT_EQ(m.frequency(0), note_frequency(12) + 0x20);
    // Voice 1 plays an instrument with no offset, yet it gets voice 0's $20 too.
    EXPECT_EQ(m.frequency(1), note_frequency(12) + 0x20);
}

TEST(MusicRun, AnArpeggioOfOnlyRestartsEndsAtTheStepCap) {
    Music m;
    const auto i = m.song.instrument(plain());
    const auto endless = m.song.arpeggio({0xff});
    // The list is only $FF, so the first update keeps jumping back to its start until the driver's
    // step cap ends the run.
    m.one_voice({note(12, i, 8, 8, true, endless)}, 8);
    m.play();
    m.play();                        // the first update spins on the list until the cap
    EXPECT_EQ(m.ram(busy_006f), 1);  // the run never reached the end of the play entry
    const MusicDriver stuck = m.driver();
    m.play();
    // The busy byte is still 1, so this play changes no memory at all.
    EXPECT_EQ(m.driver().mem, stuck.mem);
}

TEST(MusicRun, AStepLimitPausesTheRun) {
    Music m;
    m.one_voice({note(12, 0, 8, 8)}, 8);
    auto& d = m.driver();
    d.pc = music::play_entry;
    // With a limit of 2 steps, run stops early and marks itself paused. The busy byte is already
    // set by then.
    d.limit = 2;
    d.run();
    EXPECT_TRUE(d.paused);
    EXPECT_EQ(m.ram(busy_006f), 1);
}

}  // namespace

TEST(MusicEdition, TheTestEditionsSongPlaysItsTracksAndEffects) {
    struct Case {
        int track;
        bool stops;
    };
    // Track 5 keeps voice 2 silent, and only track 6 stops by itself.
    for (const auto c : {Case{0, false}, Case{5, false}, Case{6, true}}) {
        SCOPED_TRACE(c.track);
        auto d = std::make_unique<MusicDriver>();
        d->mem = morvi::Mem64(slv_kit::edition_image());
        music::call_driver(*d, music::track_entry, static_cast<std::uint8_t>(c.track));
        std::array<bool, 3> sounded{};
        for (int f = 0; f < 400; ++f) {
            // At frame 50 the effect entry is called with Y = 9, during play.
            if (f == 50) music::call_driver(*d, music::effect_entry, 9);
            music::call_driver(*d, music::play_entry, 0);
            ASSERT_EQ(d->stopped_at, std::nullopt);
            for (int v = 0; v < 3; ++v) {
                // Register 7v + 1 is the voice's frequency high byte. A nonzero value at any frame
                // counts the voice as having sounded.
                if (d->sid[static_cast<std::size_t>(7 * v + 1)] != 0)
                    sounded[static_cast<std::size_t>(v)] = true;
            }
        }
        EXPECT_EQ(sounded, (std::array<bool, 3>{true, true, c.track != 5}));  // 5: voice 2 off
        EXPECT_EQ(d->mem.byte(playing) == 0, c.stops);
    }
}

}  // namespace engine_c
