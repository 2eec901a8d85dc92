// A voice run free a stretch at a time sounds exactly as one clocked cycle by cycle.
#include "residfp/voice.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using residfp::ChipModel;
using residfp::CombinedStrength;
using residfp::Voice;

namespace {

// The voice's output for one cycle, clocked as the coupled chip clocks it.
float clock_once(Voice& v) {
    v.wave().clock();
    v.envelope().clock();
    return v.output(v.wave().output(v.wave()));
}

}  // namespace

TEST(Voice, RunningFreeMatchesClockingEachCycle) {
    // Random register writes between stretches of random length: every waveform alone and
    // combined, none, the test bit, gate changes and rate changes at any count, including
    // rates lowered below the rate counter while the envelope rests at zero.
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const ChipModel model = seed % 2 == 1 ? ChipModel::Mos6581 : ChipModel::Mos8580;
        Voice stepped;
        Voice free;
        stepped.configure(model, CombinedStrength::Strong);
        free.configure(model, CombinedStrength::Strong);
        std::vector<float> want(4000);
        std::vector<float> got(4000);
        for (int stretch = 0; stretch < 200; ++stretch) {
            for (auto w = rng() % 3; w > 0; --w) {
                const auto offset = static_cast<std::uint8_t>(rng() % 7);
                auto value = static_cast<std::uint8_t>(rng() & 0xFF);
                if (offset == 4 && rng() % 4 != 0) value &= 0xF1;  // mostly no test, ring, sync
                if (offset == 1 && rng() % 2 == 0) value &= 0x03;  // low notes as well
                stepped.write(offset, value);
                free.write(offset, value);
            }
            const std::size_t cycles = rng() % 4 == 0 ? rng() % 20 : rng() % want.size();
            for (std::size_t i = 0; i < cycles; ++i) want[i] = clock_once(stepped);
            free.run_free(cycles, got.data());
            for (std::size_t i = 0; i < cycles; ++i) {
                ASSERT_EQ(want[i], got[i]) << "stretch " << stretch << " cycle " << i;
            }
            ASSERT_EQ(stepped.wave().accumulator(), free.wave().accumulator());
            ASSERT_EQ(stepped.wave().noise_register(), free.wave().noise_register());
            ASSERT_EQ(stepped.wave().msb_rising(), free.wave().msb_rising());
        }
    }
}
