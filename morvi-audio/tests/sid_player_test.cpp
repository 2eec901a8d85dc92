// The SID player's three feeds, against a chip that logs when each write came, and on the
// real emulation.
#include "morvi/audio/sid_player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "morvi/core/title_music.hpp"
#include "morvi/testkit/signal.hpp"
#include "morvi/testkit/title_music.hpp"
#include "morvi/testkit/title_music_labels.hpp"
#include "test_chip.hpp"

namespace {

using testchip::Event;

// A write as the player's frames see it: the frame it came in and its cycle within.
struct FrameWrite {
    std::uint64_t frame = 0;
    std::uint32_t cycle = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    bool operator==(const FrameWrite&) const = default;
};
std::ostream& operator<<(std::ostream& os, const FrameWrite& w) {
    return os << "frame " << w.frame << " cycle " << w.cycle << " reg " << int{w.reg} << " value "
              << int{w.value};
}

std::vector<FrameWrite> frame_writes(const testchip::Log& log) {
    std::vector<FrameWrite> out;
    for (const auto& e : log.writes()) {
        out.push_back({e.cycle / PAL_FRAME_CYCLES,
                       static_cast<std::uint32_t>(e.cycle % PAL_FRAME_CYCLES), e.reg, e.value});
    }
    return out;
}

// Renders until the chip has run `frames` whole frames, up to the last sample that falls
// due within them: the next frame has not begun.
void play_frames(SidPlayer& player, const testchip::Log& log, std::uint64_t frames) {
    std::vector<std::int16_t> out(4096);
    for (;;) {
        const std::uint64_t due =
            (frames * PAL_FRAME_CYCLES - log.cycles) / testchip::cycles_per_sample;
        if (due == 0) return;
        player.render(std::span(out).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(due, out.size()))));
    }
}

// A player over a chip that logs its writes.
struct LoggedPlayer {
    testchip::Logged chip;
    SidPlayer player{std::move(chip.chip)};
    testchip::Log& log = *chip.log;
};

SidRegisters registers(std::initializer_list<std::pair<std::size_t, std::uint8_t>> values) {
    SidRegisters regs{};
    for (const auto& [reg, value] : values) regs[reg] = value;
    return regs;
}

}  // namespace

TEST(SidPlayerLive, WritesOnlyTheRegistersThatChanged) {
    LoggedPlayer f;
    f.player.set_live(registers({{24, 0x0f}}));
    play_frames(f.player, f.log, 2);
    EXPECT_EQ(frame_writes(f.log), (std::vector<FrameWrite>{{0, 0, 24, 0x0f}}));

    f.player.set_live(registers({{24, 0x0f}, {3, 0x44}}));
    play_frames(f.player, f.log, 3);
    EXPECT_EQ(frame_writes(f.log), (std::vector<FrameWrite>{{0, 0, 24, 0x0f}, {2, 0, 3, 0x44}}));
}

TEST(SidPlayerQueue, WritesReachTheChipAtTheirCyclesAndTheShadowAtOnce) {
    LoggedPlayer f;
    f.player.queue_frame({{0, 1, 0x11}, {1000, 2, 0x22}, {1000, 3, 0x33}});
    std::int16_t one[1];
    f.player.render(one);
    // The first write came before any clocking, and the chip ran up to the next stamp.
    EXPECT_EQ(f.log.writes().size(), 1u);
    ASSERT_FALSE(f.log.clocks.empty());
    EXPECT_EQ(f.log.clocks.front(), 1000u);
    EXPECT_EQ(f.player.shadow(), registers({{1, 0x11}, {2, 0x22}, {3, 0x33}}));

    // The same values live in the next frame write nothing.
    f.player.set_live(registers({{1, 0x11}, {2, 0x22}, {3, 0x33}}));
    play_frames(f.player, f.log, 3);
    EXPECT_EQ(frame_writes(f.log),
              (std::vector<FrameWrite>{{0, 0, 1, 0x11}, {0, 1000, 2, 0x22}, {0, 1000, 3, 0x33}}));
}

TEST(SidPlayerQueue, AWaitingListWinsOverTheLiveSnapshot) {
    LoggedPlayer f;
    f.player.set_live(registers({{1, 0x55}, {5, 0x66}}));
    f.player.queue_frame({{10, 1, 0x11}, {20, 30, 0x99}});  // register 30 reaches the chip only
    play_frames(f.player, f.log, 2);
    EXPECT_EQ(frame_writes(f.log),
              (std::vector<FrameWrite>{
                  {0, 10, 1, 0x11}, {0, 20, 30, 0x99}, {1, 0, 1, 0x55}, {1, 0, 5, 0x66}}));
}

TEST(SidPlayerQueue, WritesStampedAtTheFrameEndOrLaterAreNeverIssued) {
    LoggedPlayer f;
    f.player.queue_frame({{19655, 1, 1}, {19656, 2, 2}, {50000, 3, 3}});
    f.player.queue_frame({{0, 4, 4}});
    play_frames(f.player, f.log, 3);
    EXPECT_EQ(frame_writes(f.log), (std::vector<FrameWrite>{{0, 19655, 1, 1}, {1, 0, 4, 4}}));
}

TEST(SidPlayerQueue, EmptyListsAndListsBeyondTwentyFiveAreDropped) {
    LoggedPlayer f;
    f.player.queue_frame({});
    EXPECT_EQ(f.player.queued(), 0u);
    for (int i = 0; i < 30; ++i) {
        f.player.queue_frame({{0, 0, static_cast<std::uint8_t>(i)}});
    }
    EXPECT_EQ(f.player.queued(), 25u);
    play_frames(f.player, f.log, 30);
    EXPECT_EQ(f.player.queued(), 0u);
    const auto writes = frame_writes(f.log);
    ASSERT_EQ(writes.size(), 25u);
    EXPECT_EQ(writes.back(), (FrameWrite{24, 0, 0, 24}));
}

TEST(SidPlayerTimeline, PlaysToTheEndFrameThenRepeatsFromTheLoopFrame) {
    LoggedPlayer f;
    f.player.play_timeline(
        {{0, 0, 1}, {50, 1, 2}, {100, 2, 3}, {101, 3, 4}, {3747, 4, 5}, {3748, 5, 6}}, 3748, 100);
    play_frames(f.player, f.log, 7397);
    EXPECT_EQ(frame_writes(f.log), (std::vector<FrameWrite>{{0, 0, 0, 1},
                                                            {50, 0, 1, 2},
                                                            {100, 0, 2, 3},
                                                            {101, 0, 3, 4},
                                                            {3747, 0, 4, 5},
                                                            {3748, 0, 2, 3},
                                                            {3749, 0, 3, 4},
                                                            {7395, 0, 4, 5},
                                                            {7396, 0, 2, 3}}));
}

TEST(SidPlayerTimeline, EndZeroWrapsAfterEveryFrame) {
    LoggedPlayer f;
    f.player.play_timeline({{0, 0, 1}, {1, 1, 2}, {2, 2, 3}}, 0, 1);
    play_frames(f.player, f.log, 4);
    EXPECT_EQ(frame_writes(f.log),
              (std::vector<FrameWrite>{{0, 0, 0, 1}, {1, 0, 1, 2}, {2, 0, 1, 2}, {3, 0, 1, 2}}));
}

TEST(SidPlayerTimeline, WithoutFeedsTheChipRunsWithoutWrites) {
    LoggedPlayer f;
    std::vector<std::int16_t> out(5000);
    f.player.render(out);
    EXPECT_TRUE(f.log.events.empty());
    EXPECT_EQ(f.log.samples, 5000u);
    EXPECT_EQ(out[4999], 4999);
}

TEST(SidPlayerTimeline, TimelineWritesLeaveTheShadowAlone) {
    LoggedPlayer f;
    f.player.play_timeline({{0, 5, 0x77}, {1, 6, 0x78}}, 2, 0);
    const auto snapshot = registers({{5, 0x10}});
    f.player.set_live(snapshot);
    play_frames(f.player, f.log, 1);
    f.player.set_live(std::nullopt);
    play_frames(f.player, f.log, 3);
    f.player.set_live(snapshot);
    play_frames(f.player, f.log, 5);
    EXPECT_EQ(frame_writes(f.log),
              (std::vector<FrameWrite>{{0, 0, 5, 0x10}, {1, 0, 5, 0x77}, {2, 0, 6, 0x78}}));
    EXPECT_EQ(f.player.shadow(), snapshot);
}

TEST(SidPlayerTimeline, PlayTimelineResetsTheChipAndStartsAFrameAtOnce) {
    LoggedPlayer f;
    f.player.play_timeline({{0, 1, 1}}, 10, 0);
    f.player.set_live(registers({{2, 2}}));
    std::vector<std::int16_t> out(100);
    f.player.render(out);  // part of frame 0
    const auto old = f.player.play_timeline({{0, 3, 3}}, 10, 0);
    EXPECT_EQ(old, (std::vector<TimelineWrite>{{0, 1, 1}}));
    f.player.set_live(std::nullopt);
    f.player.render(out);
    const std::uint64_t at = 100 * testchip::cycles_per_sample;
    EXPECT_EQ(f.log.events, (std::vector<Event>{{Event::Kind::Reset, 0, 0, 0},
                                                {Event::Kind::Write, 0, 2, 2},
                                                {Event::Kind::Reset, at, 0, 0},
                                                {Event::Kind::Write, at, 3, 3}}));
    EXPECT_EQ(f.player.shadow(), SidRegisters{});
}

// ---------------------------------------------------------------- on the real emulation

namespace {

// Voice 1 as a triangle of `hz` at full sustain, gate on, volume 15.
SidRegisters triangle(double hz) {
    const auto freq = static_cast<std::uint16_t>(hz * 16777216.0 / 985248.0 + 0.5);
    return registers({{0, static_cast<std::uint8_t>(freq & 0xff)},
                      {1, static_cast<std::uint8_t>(freq >> 8)},
                      {6, 0xf0},
                      {4, 0x11},
                      {24, 0x0f}});
}

}  // namespace

TEST(SidPlayerOnTheChip, LiveSnapshotPlaysItsTone) {
    SidPlayer player(chip::create_chip(chip::sid_setup()));
    player.set_live(triangle(440.0));
    std::vector<std::int16_t> out(44100);
    player.render(out);
    EXPECT_NEAR(testkit::measure_frequency(std::span(out).subspan(4410), 44100.0), 440.0, 2.0);
}

TEST(SidPlayerOnTheChip, QueuedGateIsHeardFromItsCycleOn) {
    // The first sample in which the tone is heard, with the gate opening at `cycle` of the
    // first frame after the chip has settled.
    const auto onset = [](std::uint32_t cycle) {
        SidPlayer player(chip::create_chip(chip::sid_setup()));
        auto regs = triangle(1000.0);
        regs[4] = 0x10;
        player.set_live(regs);
        std::vector<std::int16_t> settle(22050);
        player.render(settle);
        player.queue_frame({{cycle, 4, 0x11}});
        regs[4] = 0x11;
        player.set_live(regs);
        std::vector<std::int16_t> out(2000);
        player.render(out);
        const auto peaks = testkit::window_peaks(out, 10);
        const auto loud = std::find_if(peaks.begin(), peaks.end(), [](int p) { return p > 1000; });
        return static_cast<int>(loud - peaks.begin()) * 10;
    };
    // Half a frame is 440 samples.
    EXPECT_NEAR(onset(9828) - onset(0), 440, 20);
}

namespace {

// Frame lists of the test game's title music: each frame one raster interrupt at its start
// and the NMIs at their period after the first interrupt set the timers, every write stamped
// with the event's time, its entry cycles and the routine's cycle.
std::vector<std::vector<SidWrite>> title_music_frames(int frames) {
    using morvi::Addr;
    TitleMusic music(testkit::title_music_image(),
                     title_music::decode(testkit::title_music_image()));
    const auto event = [&](Addr entry, std::uint32_t at, std::uint32_t entry_cycles,
                           std::vector<SidWrite>& list) {
        // Kept sorted by stamp, equal stamps in the order they came.
        for (const auto& w : testkit::run_title_music_at(music, entry)) {
            const SidWrite stamped{at + entry_cycles + w.cycle, w.reg, w.value};
            list.insert(std::ranges::upper_bound(list, stamped.cycle, {}, &SidWrite::cycle),
                        stamped);
        }
    };
    std::vector<std::vector<SidWrite>> out;
    for (int f = 0; f < frames; ++f) {
        std::vector<SidWrite> list;
        event(title_music::irq_entry, 0, title_music::irq_entry_cycles, list);
        const std::uint32_t period = music.nmi_latch + 1u;
        for (std::uint32_t at = period; at < PAL_FRAME_CYCLES; at += period) {
            event(music.mem.word_at(title_music::nmi_vector), at, title_music::nmi_entry_cycles,
                  list);
        }
        out.push_back(std::move(list));
    }
    return out;
}

}  // namespace

TEST(SidPlayerQueue, TitleMusicReachesTheChipAtItsCycles) {
    const auto frames = title_music_frames(3);
    LoggedPlayer f;
    for (const auto& list : frames) f.player.queue_frame(list);
    play_frames(f.player, f.log, 3);

    // Every write at its stamp; the last NMI's write falls past the frame's end and is lost.
    std::vector<FrameWrite> expected;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        for (const auto& w : frames[n]) {
            if (w.cycle < PAL_FRAME_CYCLES) expected.push_back({n, w.cycle, w.reg, w.value});
        }
    }
    EXPECT_EQ(expected.size() + frames.size(),
              frames[0].size() + frames[1].size() + frames[2].size());
    EXPECT_EQ(frame_writes(f.log), expected);

    // Worked out by hand: the first interrupt's volume after its 40 entry cycles and 3384 of
    // its own, and the first NMI at 1228 playing the low nibble of the sample's first byte.
    const auto sample = testkit::title_music_image().byte(testkit::title_music_labels::sample);
    const auto& first = frames[0];
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0], (SidWrite{1228 + 14 + 27, 24, static_cast<std::uint8_t>(sample & 15)}));
    EXPECT_EQ(first[1], (SidWrite{2456 + 14 + 39, 24, static_cast<std::uint8_t>(sample >> 4)}));
    EXPECT_NE(std::ranges::find(first, SidWrite{40 + 3384, 24, 0x0f}), first.end());
    // Sixteen NMIs a frame, each one volume write while the sample plays.
    EXPECT_EQ(std::ranges::count(frames[1], std::uint8_t{24}, &SidWrite::reg), 16);
}
