// The menu sound drivers on the test game's assembled driver: the music loop, the soft and
// classic clicks, the split of music and effects, and the split replay of a game's calls.
#include "morvi/core/driver_pair.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/core/data.hpp"
#include "morvi/testkit/sound_driver.hpp"
#include "morvi/testkit/store.hpp"

namespace {

// Before each test, testkit::install_sound_driver() sets up the store that the drivers read from.
class SoundDriversTest : public testing::Test {
protected:
    void SetUp() override { testkit::install_sound_driver(); }
};

// Voice 3 of a frame: frequency, control, attack/decay and sustain/release.
struct Voice3 {
    // These follow the standard SID voice 3 layout: frequency in registers 14 and 15, control in
    // 18, attack/decay in 19 and sustain/release in 20.
    std::uint16_t freq = 0;
    std::uint8_t control = 0;
    std::uint8_t ad = 0;
    std::uint8_t sr = 0;
    bool operator==(const Voice3&) const = default;
};
Voice3 voice3(const SidRegisters& f) { return {morvi::word(f[14], f[15]), f[18], f[19], f[20]}; }
// Lets gtest print a mismatched Voice3 field by field.
std::ostream& operator<<(std::ostream& os, const Voice3& v) {
    return os << "freq " << v.freq << " control " << int{v.control} << " ad " << int{v.ad} << " sr "
              << int{v.sr};
}

}  // namespace

// The table implies about 17.03 register units per hertz: 1319 × 17.028 ≈ 22460.4 gives 22460.
// 4000 Hz would pass 65535 and is clamped, and a negative frequency gives 0.
TEST(MenuBlips, FrequencyValuesRoundHalfAwayFromZeroAndClamp) {
    struct Case {
        double hz;
        std::uint16_t value;
    };
    const Case cases[] = {
        {1319.0, 22460}, {784.0, 13350},  {1046.0, 17812},
        {698.0, 11886},  {4000.0, 65535},  // beyond the chip's range
        {-10.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_EQ(driver_pair::sid_frequency(c.hz), c.value);
    }
}

// Unit 0 plays music and effects, unit 1 effects only. Before reset, registers 0 to 13 (voices 1
// and 2) stay zero. After reset, only unit 0 starts the music: within 20 frames the gate bit of
// voice 1's control register 4 is set at least once, while unit 1's voices 1 and 2 stay silent.
TEST_F(SoundDriversTest, NewUnitsPlayNoMusicUntilReset) {
    SoundDrivers drivers;
    EXPECT_FALSE(drivers.unit(0).music_started);
    EXPECT_EQ(drivers.unit(0).role, UnitRole::MusicAndEffects);
    EXPECT_EQ(drivers.unit(1).role, UnitRole::EffectsOnly);
    const auto silent = drivers.step(0);
    for (std::size_t reg = 0; reg < 14; ++reg) EXPECT_EQ(silent[reg], 0) << reg;

    drivers.reset();
    EXPECT_TRUE(drivers.unit(0).music_started);
    EXPECT_FALSE(drivers.unit(1).music_started);  // an effects unit never starts the music
    bool lead_gate = false;
    for (int i = 0; i < 20; ++i) {
        const auto music = drivers.step(0);
        const auto effects = drivers.step(1);
        lead_gate = lead_gate || (music[4] & 1) != 0;
        for (std::size_t reg = 0; reg < 14; ++reg) EXPECT_EQ(effects[reg], 0) << reg;
    }
    EXPECT_TRUE(lead_gate);
}

// The state after the 100th call is saved. After 3748 calls in all, the frame count is back to 100
// and the driver equals that state, so the loop is 3648 frames long.
TEST_F(SoundDriversTest, MusicLoopsBackToTheStateAfterTheHundredthCall) {
    SoundDrivers drivers;
    drivers.reset();
    for (int i = 0; i < 100; ++i) drivers.step(0);
    ASSERT_TRUE(drivers.unit(0).saved.has_value());
    const Driver after_100 = drivers.unit(0).driver;
    EXPECT_EQ(*drivers.unit(0).saved, after_100);
    for (int i = 100; i < 3748; ++i) drivers.step(0);
    EXPECT_EQ(drivers.unit(0).frame_count, 100u);
    EXPECT_EQ(drivers.unit(0).driver, after_100);
}

// Without reset and with the music stopped, no state is ever saved, and the frame count simply
// counts all 120 steps.
TEST_F(SoundDriversTest, StoppedMusicNeverLoops) {
    SoundDrivers drivers;
    drivers.stop_music();
    for (int i = 0; i < 120; ++i) drivers.step(0);
    EXPECT_FALSE(drivers.unit(0).saved.has_value());
    EXPECT_EQ(drivers.unit(0).frame_count, 120u);
}

// Control 0x10 is the triangle wave with the gate off and 0x11 with it on. The first tone is 784
// Hz (13350) and the second 1046 Hz (17812), then five ungated frames release it. Each frame also
// keeps pulse width 0x0800 and leaves bit 2 of register 23 clear, so voice 3 is not filtered.
TEST_F(SoundDriversTest, SoftSelectClickPlaysTwoTonesAndAReleaseOnVoiceThree) {
    SoundDrivers drivers;
    drivers.set_menu_sounds(MenuSounds::Soft);
    drivers.reset();
    drivers.queue_click(Click::Select);
    const Voice3 expected[] = {
        {13350, 0x10, 0x90, 0x03}, {13350, 0x11, 0x90, 0x03}, {17812, 0x11, 0x90, 0x03},
        {17812, 0x10, 0x90, 0x03}, {17812, 0x10, 0x90, 0x03}, {17812, 0x10, 0x90, 0x03},
        {17812, 0x10, 0x90, 0x03}, {17812, 0x10, 0x90, 0x03},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const auto frame = drivers.step(0);
        EXPECT_EQ(voice3(frame), expected[i]);
        EXPECT_EQ(frame[16], 0x00);
        EXPECT_EQ(frame[17], 0x08);
        EXPECT_EQ(frame[23] & 0x04, 0);
    }
    // The tone is over: the driver's own voice 3 comes back.
    const auto frame = drivers.step(0);
    EXPECT_EQ(drivers.unit(0).blip, 255);
    EXPECT_EQ(voice3(frame), voice3(driver_pair::sid_registers(drivers.unit(0).driver)));
}

// A move click two frames after the last is refused and the tone runs on (blip_step 3). Four
// frames after, a new tone starts at blip_step 1 and then sounds 1319 Hz (22460) for six frames.
// blip reaches 0 and then 255 on the seventh.
TEST_F(SoundDriversTest, SoftMoveTonesStartAtMostEveryFourFrames) {
    SoundDrivers drivers;
    drivers.set_menu_sounds(MenuSounds::Soft);
    drivers.queue_click(Click::Move);
    EXPECT_EQ(voice3(drivers.step(0)), (Voice3{22460, 0x10, 0x50, 0x03}));
    EXPECT_EQ(voice3(drivers.step(0)).control, 0x11);
    drivers.queue_click(Click::Move);  // 2 frames after the first: refused
    EXPECT_EQ(voice3(drivers.step(0)).control, 0x10);
    EXPECT_EQ(drivers.unit(0).blip_step, 3);
    drivers.step(0);
    drivers.queue_click(Click::Move);  // 4 frames after the first: a new tone
    drivers.step(0);
    EXPECT_EQ(drivers.unit(0).blip_step, 1);
    // A one-step tone lasts 7 frames.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(voice3(drivers.step(0)).freq, 22460) << i;
    EXPECT_EQ(drivers.unit(0).blip, 0);
    drivers.step(0);
    EXPECT_EQ(drivers.unit(0).blip, 255);
}

// A plain copy of the driver runs effect 12 and one play call, which shows sustain/release 0x90.
// The click's first frame shares its control but is ducked to 0x60. The sustain then stays at 6 or
// below for 29 frames until duck is 0, and the 31st frame is unchanged.
TEST_F(SoundDriversTest, ClassicBackClickPlaysTheGamesEffectWithVoiceThreeDucked) {
    SoundDrivers drivers;
    drivers.reset();
    drivers.queue_click(Click::Back);
    // Effect 12: the driver's own effect call and play call give sustain 9.
    Driver plain = drivers.unit(0).driver;
    plain.call(sound_driver::effect_entry, 12, 0, 0, false);
    plain.call(sound_driver::play_entry, 0, 0, 0, false);
    ASSERT_EQ(plain.sid[20], 0x90);
    const auto first = drivers.step(0);
    EXPECT_EQ(first[18], plain.sid[18]);
    EXPECT_EQ(first[20], 0x60);
    for (int i = 1; i < 30; ++i) EXPECT_LE(drivers.step(0)[20] >> 4, 6) << i;
    EXPECT_EQ(drivers.unit(0).duck, 0);
    EXPECT_EQ(drivers.step(0)[20], 0x90);  // the 31st frame keeps the driver's value
}

// Off refuses every click. Classic queues at most two per unit, so a third is dropped. After the
// split, unit 0 plays music only and refuses clicks, while unit 1 keeps its queue until
// clear_clicks.
TEST_F(SoundDriversTest, ClicksAreRefusedWhenOffFullOrOnAMusicOnlyUnit) {
    SoundDrivers drivers;
    drivers.set_menu_sounds(MenuSounds::Off);
    drivers.queue_click(Click::Select);
    EXPECT_TRUE(drivers.unit(0).pending_clicks.empty());
    EXPECT_TRUE(drivers.unit(1).pending_clicks.empty());

    drivers.set_menu_sounds(MenuSounds::Classic);
    for (int i = 0; i < 3; ++i) drivers.queue_click(Click::Move);
    EXPECT_EQ(drivers.unit(0).pending_clicks.size(), 2u);
    EXPECT_EQ(drivers.unit(1).pending_clicks.size(), 2u);

    drivers.set_mode(true, true);  // unit 0 is rebuilt for music only; unit 1 keeps its clicks
    drivers.queue_click(Click::Select);
    EXPECT_TRUE(drivers.unit(0).pending_clicks.empty());
    EXPECT_EQ(drivers.unit(1).pending_clicks.size(), 2u);
    drivers.clear_clicks();
    EXPECT_TRUE(drivers.unit(1).pending_clicks.empty());
}

// set_mode with the current settings leaves unit 0 untouched (5 frames). Splitting rebuilds it as
// music only, at frame 0 with music started. Unsplitting rebuilds it for music and effects with no
// music started.
TEST_F(SoundDriversTest, SetModeRebuildsTheMusicUnit) {
    SoundDrivers drivers;
    drivers.reset();
    for (int i = 0; i < 5; ++i) drivers.step(0);
    drivers.set_mode(false, true);  // unchanged: nothing happens
    EXPECT_EQ(drivers.unit(0).frame_count, 5u);

    drivers.set_mode(true, true);
    EXPECT_TRUE(drivers.split());
    EXPECT_EQ(drivers.unit(0).role, UnitRole::MusicOnly);
    EXPECT_EQ(drivers.unit(0).frame_count, 0u);
    EXPECT_TRUE(drivers.unit(0).music_started);
    EXPECT_FALSE(drivers.unit(1).music_started);

    drivers.set_mode(false, false);
    EXPECT_EQ(drivers.unit(0).role, UnitRole::MusicAndEffects);
    EXPECT_FALSE(drivers.unit(0).music_started);
    EXPECT_FALSE(drivers.unit(1).music_started);
}

// A copy of the stored record with a 1000-byte ingame image replaces the record, so building
// SoundDrivers from it throws.
TEST_F(SoundDriversTest, ImageOfTheWrongSizeIsAnInternalError) {
    GameData wrong = data::game_data();
    wrong.ingame.resize(1000);
    data::install_game_data(std::move(wrong));
    EXPECT_THROW(SoundDrivers{}, morvi::InternalError);
}

// Calls to the music entry, plain or Limited, go only to the music driver; the effect call goes
// only to the effects driver. The play call and Resume go to both, and each record keeps the
// tick's order.
TEST_F(SoundDriversTest, SplitReplayKeepsEffectsFromMusicAndMusicStartsFromEffects) {
    using driver_call::Call;
    using driver_call::Limited;
    using driver_call::Resume;
    const std::vector<DriverCall> tick = {
        Call{sound_driver::music_entry, 3, 0, 0, false},
        Call{sound_driver::effect_entry, 1, 0, 0, false},
        Limited{sound_driver::music_entry, 4, 0, 0, false, 10},
        Call{sound_driver::play_entry, 0, 0, 0, false},
        Resume{},
    };
    Driver music(data::game_data().ingame);
    Driver effects(data::game_data().ingame);
    // Giving record a value makes each driver log the calls it receives.
    music.record.emplace();
    effects.record.emplace();
    driver_pair::replay_split(tick, music, effects);
    EXPECT_EQ(*music.record, (std::vector<DriverCall>{tick[0], tick[2], tick[3], tick[4]}));
    EXPECT_EQ(*effects.record, (std::vector<DriverCall>{tick[1], tick[3], tick[4]}));
}
