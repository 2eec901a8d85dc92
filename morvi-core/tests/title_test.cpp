// The title machine on the test game's title program: the warm-up, the raster bars' colours
// and timing, the two fires with the blank pause and the picture, and the title music's
// scheduling with its stamps, carried writes and the one mute write.
#include "morvi/core/title.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/extract/mini6502.hpp"
#include "morvi/testkit/game.hpp"
#include "morvi/testkit/tempdir.hpp"
#include "morvi/testkit/title_music.hpp"
#include "morvi/testkit/title_picture.hpp"

namespace {

using morvi::Addr;

// The data folder's two title files from the test game.
void write_title_files(const std::filesystem::path& folder) {
    const auto program = testkit::TestGame::title_program();
    ASSERT_TRUE(fileio::write_atomic(folder / "f_2.prg", program).has_value());
    const auto koala = testkit::expected_title_koala();
    ASSERT_TRUE(fileio::write_atomic(folder / "title_koala.bin", koala).has_value());
}

// What the line callback saw of each raster line of a tick.
struct Line {
    std::uint32_t index;
    bool in_border;
    bool display;
    std::vector<BgChange> changes;
};

struct Recorder {
    std::vector<Line> lines;
    void attach(TitleMachine& m) {
        m.line_callback = [this](std::uint32_t n, const RasterLineState& l) {
            lines.push_back({n, l.in_border, l.display, l.bg_changes});
        };
    }
    // The background colours written during the recorded lines, in order.
    std::vector<std::uint8_t> colours() const {
        std::vector<std::uint8_t> out;
        for (const auto& l : lines)
            for (const auto& c : l.changes) out.push_back(c.colour);
        return out;
    }
};

std::unique_ptr<TitleMachine> kit_machine() {
    testkit::TempDir dir;
    write_title_files(dir.path());
    auto m = title::load_title_assets(dir.path());
    EXPECT_TRUE(m.has_value()) << m.error();
    return std::move(*m);
}

TEST(TitleMachine, LoadsFromTheDataFolder) {
    const auto m = kit_machine();
    const auto memory =
        mini6502::run_title_program(testkit::TestGame::title_program(), title::setup_done);
    ASSERT_TRUE(memory.has_value());
    EXPECT_TRUE(std::equal(m->bar_colours.begin(), m->bar_colours.end(), memory->begin() + 0x0963));
    EXPECT_TRUE(std::equal(memory->begin() + 0xe000, memory->begin() + 0xff40,
                           m->mem.all().begin() + 0xe000));
    EXPECT_EQ(m->colour_ram[0], (*memory)[0xd800]);
    EXPECT_EQ(m->koala.size(), testkit::koala_size);
    ASSERT_TRUE(m->music.has_value());
    EXPECT_EQ(m->music->irq_latch, 0x4295);
    EXPECT_EQ(m->music->nmi_latch, 0xffff);
    EXPECT_EQ(m->music->mem.word_at(0x0318), 0x9b19);
    EXPECT_EQ(m->music->mem.word_at(0x0314), 0xc022);
    EXPECT_EQ(m->music->mem.byte(0xc478), (*memory)[0x8078]);
    EXPECT_EQ(m->state, TitleState::WarmUp);
    EXPECT_EQ(m->bar_offset, 15);
    EXPECT_EQ(m->bar_row[0], 0);
    EXPECT_EQ(m->bar_row[1], 1);
}

TEST(TitleMachine, LoadFailuresNameTheFile) {
    testkit::TempDir dir;
    auto missing = title::load_title_assets(dir.path());
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().starts_with("cannot read f_2.prg: ")) << missing.error();

    const std::vector<std::uint8_t> stub{0x01, 0x08};
    ASSERT_TRUE(fileio::write_atomic(dir / "f_2.prg", stub).has_value());
    auto bad = title::load_title_assets(dir.path());
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "title program (disk file 2) has an unexpected format");

    ASSERT_TRUE(
        fileio::write_atomic(dir / "f_2.prg", testkit::TestGame::title_program()).has_value());
    auto no_picture = title::load_title_assets(dir.path());
    ASSERT_FALSE(no_picture.has_value());
    EXPECT_TRUE(no_picture.error().starts_with("cannot read title_koala.bin: "));
}

TEST(TitleMachine, SevenQuietTicksThenTheFirstInterruptAtOnce) {
    auto m = kit_machine();
    Recorder rec;
    rec.attach(*m);
    for (int tick = 1; tick <= 7; ++tick) {
        title::run_frame(*m, false);
        EXPECT_EQ(m->warmup_frames, tick);
        EXPECT_TRUE(m->sid_writes.empty());
    }
    EXPECT_TRUE(rec.lines.empty());
    EXPECT_EQ(m->raster_line, 0);
    EXPECT_EQ(m->cycle, 1);

    // The eighth starts at line 304 with the interrupt pending and wraps to line 0 inside
    // the first interrupt's single group of bars.
    title::run_frame(*m, false);
    EXPECT_TRUE(rec.lines.empty());
    EXPECT_EQ(m->state, TitleState::RunningOps);
    EXPECT_EQ(m->raster_line, 0);
    EXPECT_EQ(m->bar_groups, 4);
    EXPECT_EQ(m->bar_half, 1);
    EXPECT_EQ(m->d011, 0x3b);
    EXPECT_EQ(m->d018, 0x78);
    EXPECT_EQ(m->raster_compare, 60);
    EXPECT_TRUE(m->irq_disabled);
}

TEST(TitleMachine, BarsStepThroughTheTwoHalvesOfTheColourTable) {
    auto m = kit_machine();
    for (int tick = 0; tick < 8; ++tick) title::run_frame(*m, false);
    const auto& table = m->bar_colours;
    // The interrupts of ticks 9, 10 and 11 (at line 60): colours 0..15, 32..47, 1..16.
    for (const std::size_t first : {0u, 32u, 1u}) {
        SCOPED_TRACE(testing::Message() << "colours from " << first);
        Recorder rec;
        rec.attach(*m);
        title::run_frame(*m, false);
        std::vector<std::uint8_t> expected;
        for (int group = 0; group < 5; ++group)
            expected.insert(expected.end(), table.begin() + static_cast<long>(first),
                            table.begin() + static_cast<long>(first + 16));
        expected.push_back(0);
        EXPECT_EQ(rec.colours(), expected);
        // The first bar is written on the interrupt's own line.
        const auto first_bar =
            std::ranges::find_if(rec.lines, [](const Line& l) { return !l.changes.empty(); });
        ASSERT_NE(first_bar, rec.lines.end());
        EXPECT_EQ(first_bar->index + 16, 60u);
        EXPECT_FALSE(first_bar->in_border);
        EXPECT_EQ(m->state, TitleState::MainLoop);
    }
}

TEST(TitleMachine, FireBlanksThenShowsThePictureAndSecondFireFinishes) {
    auto m = kit_machine();
    for (int tick = 0; tick < 12; ++tick) title::run_frame(*m, false);
    Recorder rec;
    rec.attach(*m);

    // Fire: the poll waits for line 250, then the screen blanks for a little over 20 frames.
    title::run_frame(*m, true);
    EXPECT_EQ(m->display_mark, 0);
    EXPECT_TRUE(m->sid_writes.empty());
    int blank_ticks = 0;
    while (m->display_mark != 2 && blank_ticks < 40) {
        rec.lines.clear();
        title::run_frame(*m, false);
        ++blank_ticks;
        if (m->display_mark == 0) {
            // Blank: no bad lines, so the VIC stays idle on a black background.
            EXPECT_TRUE(std::ranges::none_of(rec.lines, [](const Line& l) { return l.display; }));
            EXPECT_TRUE(m->sid_writes.empty());
        }
    }
    EXPECT_GE(blank_ticks, 20);
    EXPECT_LE(blank_ticks, 22);
    // The title picture is in the VIC's bank and the music starts at the end of that frame.
    EXPECT_EQ(m->state, TitleState::MainLoop);
    EXPECT_EQ(m->page, 2);
    EXPECT_EQ(m->d01a, 0);
    EXPECT_TRUE(
        std::equal(m->koala.begin(), m->koala.begin() + 8000, m->mem.all().begin() + 0xe000));
    EXPECT_TRUE(m->music_on);
    EXPECT_FALSE(m->sid_writes.empty());

    rec.lines.clear();
    title::run_frame(*m, false);
    EXPECT_TRUE(std::ranges::any_of(rec.lines, [](const Line& l) { return l.display; }));
    EXPECT_FALSE(m->sid_writes.empty());

    // The second fire blanks the screen, silences the music with one write and ends.
    int ticks = 0;
    int mute_writes = 0;
    const auto count_mutes = [&]() {
        for (const auto& w : m->sid_writes) mute_writes += (w == SidWrite{0, 24, 0}) ? 1 : 0;
    };
    title::run_frame(*m, true);
    count_mutes();
    while (m->state != TitleState::Finished && ticks < 10) {
        title::run_frame(*m, false);
        count_mutes();
        ++ticks;
    }
    EXPECT_EQ(m->state, TitleState::Finished);
    for (int k = 0; k < 5; ++k) {
        title::run_frame(*m, false);
        count_mutes();
        EXPECT_TRUE(m->sid_writes.empty());
    }
    EXPECT_EQ(mute_writes, 1);
    EXPECT_EQ(m->sid_regs[24], 0);
}

TEST(TitleMachine, HeldFirePassesThroughBothPages) {
    // Each fire test reads only the program's copy of the button, so holding it goes on
    // from the title picture at once.
    auto m = kit_machine();
    for (int tick = 0; tick < 12; ++tick) title::run_frame(*m, false);
    int ticks = 0;
    while (m->state != TitleState::Finished && ticks < 30) {
        title::run_frame(*m, true);
        ++ticks;
    }
    EXPECT_EQ(m->state, TitleState::Finished);
    EXPECT_LE(ticks, 23);
}

// ---------------------------------------------------------------- the music's scheduling

// The timer interrupt's routine of the counting music: INC $10, LDA $10, STA $D400, RTS.
const std::vector<std::uint8_t> counting_irq{0xe6, 0x10, 0xa5, 0x10, 0x8d, 0x00, 0xd4, 0x60};

// A music of two tiny routines: the timer interrupt at $C478 and the NMI at $9B19 each count
// a shared variable and write it to a SID register (the NMI to register 1), 12 routine
// cycles in.
std::unique_ptr<TitleMachine> counting_music_machine(
    const std::vector<std::uint8_t>& irq = counting_irq) {
    auto m = kit_machine();
    morvi::Mem64 memory;
    const std::array<std::uint8_t, 8> nmi{0xe6, 0x10, 0xa5, 0x10, 0x8d, 0x01, 0xd4, 0x40};
    EXPECT_TRUE(memory.write(0xc478, irq).has_value());
    EXPECT_TRUE(memory.write(0x9b19, nmi).has_value());
    memory.set(0x0318, 0x19);
    memory.set(0x0319, 0x9b);
    const std::array<carried::CodeRange, 2> ranges{
        {{0x9b19, 0x9b20}, {0xc478, static_cast<Addr>(0xc478 + irq.size() - 1)}}};
    m->music.emplace(memory, title_music::decode(memory, ranges));
    m->music->irq_latch = 19655;
    m->music->nmi_latch = 19655;
    m->display_mark = 2;
    m->state = TitleState::MainLoop;
    return m;
}

TEST(TitleMusicSchedule, SilentUntilThePictureAndStampedFromItsFrame) {
    auto m = kit_machine();
    title::schedule_music(*m);
    EXPECT_TRUE(m->sid_writes.empty());
    EXPECT_FALSE(m->music_on);

    // The first frame of the music starts with a timer interrupt; its writes are stamped
    // 40 + routine cycles * 107 / 100.
    auto copy = *m->music;
    const auto expected = testkit::run_title_music_at(copy, title_music::irq_entry);
    ASSERT_FALSE(expected.empty());
    m->display_mark = 2;
    m->state = TitleState::MainLoop;
    title::schedule_music(*m);
    EXPECT_TRUE(m->music_on);
    ASSERT_GE(m->sid_writes.size(), expected.size());
    EXPECT_EQ(m->sid_writes[0].cycle, 40 + expected[0].cycle * 107 / 100);
    EXPECT_EQ(m->sid_writes[0].reg, expected[0].reg);
    // The first period is the set-up latch plus the extra cycles; the routine then sets its own.
    EXPECT_EQ(m->next_irq, 0x4295u + 870 + 1 + m->music->irq_latch + 1);
    EXPECT_EQ(m->music_frame_start, 19656u);
    EXPECT_TRUE(std::ranges::is_sorted(m->sid_writes, {}, &SidWrite::cycle));
    EXPECT_TRUE(
        std::ranges::all_of(m->sid_writes, [](const SidWrite& w) { return w.cycle < 19656; }));
}

TEST(TitleMusicSchedule, CycleHundredOfTheFirstInterruptIsStamped147) {
    // INC $10, LDA $10 (8 cycles), 16 x INC $11 (80), 4 x INX (8), STA $D400 (4), RTS: the
    // write at routine cycle 100 becomes 107 in the frame, after the 40 cycles of the entry.
    std::vector<std::uint8_t> irq{0xe6, 0x10, 0xa5, 0x10};
    for (int k = 0; k < 16; ++k) irq.insert(irq.end(), {0xe6, 0x11});
    for (int k = 0; k < 4; ++k) irq.push_back(0xe8);
    irq.insert(irq.end(), {0x8d, 0x00, 0xd4, 0x60});
    auto m = counting_music_machine(irq);
    m->next_nmi = 1'000'000;
    title::schedule_music(*m);
    ASSERT_EQ(m->sid_writes.size(), 1u);
    EXPECT_EQ(m->sid_writes[0], (SidWrite{147, 0, 1}));
}

TEST(TitleMusicSchedule, LateWriteIsCarriedIntoTheNextFrame) {
    auto m = counting_music_machine();
    // An event 19,648 cycles into the frame writes at 19,648 + 40 + 12 = 19,700.
    m->next_irq = 19648;
    m->next_nmi = 1'000'000;
    m->irq_extra = 0;
    m->music->irq_latch = 19555;  // the next interrupt 19,556 cycles later
    title::schedule_music(*m);
    EXPECT_TRUE(m->sid_writes.empty());
    ASSERT_EQ(m->carried_writes.size(), 1u);
    // The next frame's own write at 19,548 + 52 comes after the carried one.
    title::schedule_music(*m);
    ASSERT_EQ(m->sid_writes.size(), 2u);
    EXPECT_EQ(m->sid_writes[0], (SidWrite{44, 0, 1}));
    EXPECT_EQ(m->sid_writes[1], (SidWrite{19600, 0, 2}));
}

TEST(TitleMusicSchedule, TimerInterruptRunsBeforeAnNmiDueAtTheSameTime) {
    auto m = counting_music_machine();
    m->next_irq = 100;
    m->next_nmi = 100;
    title::schedule_music(*m);
    ASSERT_EQ(m->sid_writes.size(), 2u);
    // The NMI's write comes first in the frame (its entry is shorter) but counted second.
    EXPECT_EQ(m->sid_writes[0], (SidWrite{100 + 14 + 12, 1, 2}));
    EXPECT_EQ(m->sid_writes[1], (SidWrite{100 + 40 + 12, 0, 1}));
    EXPECT_EQ(m->sid_regs[0], 1);
    EXPECT_EQ(m->sid_regs[1], 2);
}

TEST(TitleMusicSchedule, EqualStampsKeepTheOrderOfTheirRuns) {
    auto m = counting_music_machine();
    // The NMI at 126 stamps its write 126 + 26 = 152, as the interrupt at 100 does.
    m->next_irq = 100;
    m->next_nmi = 126;
    title::schedule_music(*m);
    ASSERT_EQ(m->sid_writes.size(), 2u);
    EXPECT_EQ(m->sid_writes[0], (SidWrite{152, 0, 1}));
    EXPECT_EQ(m->sid_writes[1], (SidWrite{152, 1, 2}));
}

TEST(TitleMusicSchedule, BlankScreenMutesOnce) {
    auto m = counting_music_machine();
    title::schedule_music(*m);
    m->display_mark = 0;
    std::vector<SidWrite> all;
    for (int k = 0; k < 4; ++k) {
        title::schedule_music(*m);
        all.insert(all.end(), m->sid_writes.begin(), m->sid_writes.end());
    }
    EXPECT_EQ(all, (std::vector<SidWrite>{{0, 24, 0}}));
    EXPECT_TRUE(m->music_muted);
}

}  // namespace
