// Neighbour pull-down model of the combined waveforms.
#include "residfp/combined_waveforms.hpp"

#include <memory>
#include <mutex>

namespace residfp {
namespace {

// A low bit at distance d pulls a high bit with weight falloff^d; the high bit is lost when
// the summed pull times the drive factor reaches the threshold.
constexpr double falloff = 0.4;
constexpr double threshold = 0.5;

double strength_factor(CombinedStrength strength) {
    switch (strength) {
        case CombinedStrength::Weak:
            return 0.7;
        case CombinedStrength::Strong:
            return 1.45;
        case CombinedStrength::Average:
            break;
    }
    return 1.0;
}

// The 8580's output drivers pull far less, so its combinations keep more bits.
double model_factor(ChipModel model) { return model == ChipModel::Mos6581 ? 1.0 : 0.6; }

void fill(std::array<std::uint16_t, 4096>& table, double drive) {
    for (unsigned pattern = 0; pattern < 4096; ++pattern) {
        unsigned out = 0;
        for (int bit = 0; bit < 12; ++bit) {
            if (((pattern >> bit) & 1u) == 0) continue;
            double pull = 0.0;
            double weight = 1.0;
            for (int distance = 1; distance < 12; ++distance) {
                weight *= falloff;
                const int below = bit - distance;
                const int above = bit + distance;
                if (below >= 0 && ((pattern >> below) & 1u) == 0) pull += weight;
                if (above < 12 && ((pattern >> above) & 1u) == 0) pull += weight;
            }
            if (pull * drive < threshold) out |= 1u << bit;
        }
        table[pattern] = static_cast<std::uint16_t>(out);
    }
}

std::unique_ptr<CombinedWaveforms> build(ChipModel model, CombinedStrength strength) {
    auto t = std::make_unique<CombinedWaveforms>();
    const double drive = strength_factor(strength) * model_factor(model);
    // The pulse output is a strong driver: combinations with it lose more bits.
    fill(t->saw_triangle, drive);
    fill(t->pulse_triangle, drive * 1.15);
    fill(t->pulse_saw, drive * 1.25);
    fill(t->pulse_saw_triangle, drive * 1.4);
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
