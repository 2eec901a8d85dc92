// Neighbour pull-down model of the combined waveforms.
#include "residfp/combined_waveforms.hpp"

#include <memory>
#include <mutex>

namespace residfp {
namespace {

// A low bit at distance d pulls a high bit with weight falloff^d; the high bit is lost when
// the summed pull times the drive reaches the threshold.
constexpr double threshold = 0.5;

struct Pull {
    double falloff = 0.4;
    double drive = 1.0;
};

// One pull per combination: saw+triangle, pulse+triangle, pulse+saw, all three.
using Pulls = std::array<Pull, 4>;

// The 6581's pulls were fitted offline to the 440 Hz measurements of a strong and an average
// chip (level re. the saw and the first six harmonics of each combination, the saw's write-back
// of its top bit included): a grid search over falloff (steps of 0.01) and drive (steps of
// 1 %) for the least squared error in units of each figure's tolerance. A weak chip pulls
// with 0.7 of the average drive.
constexpr Pulls strong_6581{{{0.80, 0.401}, {0.80, 0.318}, {0.82, 0.222}, {0.80, 0.357}}};
constexpr Pulls average_6581{{{0.75, 0.451}, {0.80, 0.379}, {0.45, 1.081}, {0.55, 1.626}}};
constexpr double weak_drive_6581 = 0.7;

// The 8580's output drivers pull far less, so its combinations keep more bits; the pulse
// output is a strong driver, so combinations with it lose more.
Pulls pulls_8580(CombinedStrength strength) {
    double drive = 0.6;
    if (strength == CombinedStrength::Strong) drive *= 1.45;
    if (strength == CombinedStrength::Weak) drive *= 0.7;
    return {{{0.4, drive}, {0.4, drive * 1.15}, {0.4, drive * 1.25}, {0.4, drive * 1.4}}};
}

Pulls pulls(ChipModel model, CombinedStrength strength) {
    if (model != ChipModel::Mos6581) return pulls_8580(strength);
    switch (strength) {
        case CombinedStrength::Strong:
            return strong_6581;
        case CombinedStrength::Weak: {
            Pulls weak = average_6581;
            for (Pull& p : weak) p.drive *= weak_drive_6581;
            return weak;
        }
        case CombinedStrength::Average:
            break;
    }
    return average_6581;
}

void fill(std::array<std::uint16_t, 4096>& table, Pull pull_model) {
    for (unsigned pattern = 0; pattern < 4096; ++pattern) {
        unsigned out = 0;
        for (int bit = 0; bit < 12; ++bit) {
            if (((pattern >> bit) & 1u) == 0) continue;
            double pull = 0.0;
            double weight = 1.0;
            for (int distance = 1; distance < 12; ++distance) {
                weight *= pull_model.falloff;
                const int below = bit - distance;
                const int above = bit + distance;
                if (below >= 0 && ((pattern >> below) & 1u) == 0) pull += weight;
                if (above < 12 && ((pattern >> above) & 1u) == 0) pull += weight;
            }
            if (pull * pull_model.drive < threshold) out |= 1u << bit;
        }
        table[pattern] = static_cast<std::uint16_t>(out);
    }
}

std::unique_ptr<CombinedWaveforms> build(ChipModel model, CombinedStrength strength) {
    auto t = std::make_unique<CombinedWaveforms>();
    const Pulls p = pulls(model, strength);
    fill(t->saw_triangle, p[0]);
    fill(t->pulse_triangle, p[1]);
    fill(t->pulse_saw, p[2]);
    fill(t->pulse_saw_triangle, p[3]);
    return t;
}

}  // namespace

const CombinedWaveforms& combined_waveforms(ChipModel model, CombinedStrength strength) {
    constexpr int count = 6;
    static std::array<std::once_flag, count> once;
    static std::array<std::unique_ptr<CombinedWaveforms>, count> tables;
    const int index = (model == ChipModel::Mos6581 ? 0 : 3) + static_cast<int>(strength);
    const auto slot = static_cast<std::size_t>(index);
    std::call_once(once[slot], [&] { tables[slot] = build(model, strength); });
    return *tables[slot];
}

}  // namespace residfp
