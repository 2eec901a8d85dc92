// Converter tables from a resistor-ladder model solved once per chip model.
#include "residfp/dac.hpp"

#include <cmath>
#include <cstddef>

namespace residfp {
namespace {

// 2R/R of the 6581's ladders: its "2R" resistors came out about 10 % too large.
constexpr double ratio_6581 = 2.20;
constexpr double ratio_8580 = 2.00;

// The 6581's voice output stage bends the waveform converter's level slightly: with x the level
// from -1 (code 0) to 1 (code 4095), it gives x + a x^2 + b x^4. Being even, the bend makes
// the rising and falling halves of the triangle differ, which gives it its weak even
// harmonics; a and b were fitted offline to the triangle's second and fourth harmonics at
// 440 Hz (-32.5 and -41.3 dB re. the saw's fundamental).
constexpr double bend_square_6581 = -0.03;
constexpr double bend_fourth_6581 = -0.01;

double bend_6581(double level, double top) {
    const double x = 2.0 * level / top - 1.0;
    const double x2 = x * x;
    const double y = x + bend_square_6581 * x2 + bend_fourth_6581 * x2 * x2;
    return (y + 1.0) * top / 2.0;
}

// Output weight of each bit of an n-bit ladder driven by that bit alone, normalised so that
// the weights add up to 2^n - 1. Nodes are joined by R, each bit feeds its node through 2R,
// and a terminated ladder also has 2R from the lowest node to ground; the output node (the
// highest) is unloaded.
template <std::size_t N>
std::array<double, N> ladder_weights(double ratio, bool terminated) {
    const double g_bit = 1.0 / ratio;
    std::array<double, N> weights{};
    for (std::size_t bit = 0; bit < N; ++bit) {
        // Tridiagonal system G v = b, solved by forward elimination and back substitution.
        std::array<double, N> diag{}, rhs{}, upper{};
        for (std::size_t node = 0; node < N; ++node) {
            double d = g_bit;
            if (node > 0) d += 1.0;
            if (node + 1 < N) d += 1.0;
            if (node == 0 && terminated) d += g_bit;
            diag[node] = d;
            rhs[node] = node == bit ? g_bit : 0.0;
            upper[node] = node + 1 < N ? -1.0 : 0.0;
        }
        for (std::size_t node = 1; node < N; ++node) {
            const double factor = -1.0 / diag[node - 1];  // lower neighbour is -1
            diag[node] -= factor * upper[node - 1];
            rhs[node] -= factor * rhs[node - 1];
        }
        weights[bit] = rhs[N - 1] / diag[N - 1];  // the output node needs no back substitution
    }
    double sum = 0.0;
    for (const double w : weights) sum += w;
    const double scale = static_cast<double>((std::size_t{1} << N) - 1) / sum;
    for (double& w : weights) w *= scale;
    return weights;
}

template <std::size_t N, std::size_t Codes>
void fill(std::array<std::int32_t, Codes>& table, double ratio, bool terminated) {
    static_assert(Codes == (std::size_t{1} << N));
    const auto weights = ladder_weights<N>(ratio, terminated);
    for (std::size_t code = 0; code < Codes; ++code) {
        double level = 0.0;
        for (std::size_t bit = 0; bit < N; ++bit) {
            if ((code >> bit) & 1u) level += weights[bit];
        }
        table[code] = static_cast<std::int32_t>(std::lround(level * 16.0));
    }
}

DacTables build(ChipModel model) {
    DacTables t;
    const bool is_6581 = model == ChipModel::Mos6581;
    fill<12>(t.waveform, is_6581 ? ratio_6581 : ratio_8580, !is_6581);
    fill<8>(t.envelope, is_6581 ? ratio_6581 : ratio_8580, !is_6581);
    // The 6581's voice is silent at a waveform level of about 0x600; the 8580 at its middle.
    t.waveform_zero = is_6581 ? t.waveform[0x600] : t.waveform[0x800];
    const double top = t.waveform[4095];
    const double wave_scale = voice_span / top;
    const auto level = [&](std::int32_t code_level) {
        return is_6581 ? bend_6581(code_level, top) : static_cast<double>(code_level);
    };
    const double zero = level(t.waveform_zero);
    for (std::size_t i = 0; i < t.waveform.size(); ++i)
        t.waveform_out[i] = static_cast<float>((level(t.waveform[i]) - zero) * wave_scale);
    for (std::size_t i = 0; i < t.envelope.size(); ++i)
        t.envelope_out[i] =
            static_cast<float>(static_cast<double>(t.envelope[i]) / t.envelope[255]);
    return t;
}

}  // namespace

const DacTables& dac_tables(ChipModel model) {
    static const DacTables t6581 = build(ChipModel::Mos6581);
    static const DacTables t8580 = build(ChipModel::Mos8580);
    return model == ChipModel::Mos6581 ? t6581 : t8580;
}

}  // namespace residfp
