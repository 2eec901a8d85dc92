// The second emulator's resampler: one windowed-sinc pass from its analogue rate (half the
// chip clock) to the output rate (Blackman window, pass band to 18 kHz, stop band from
// 26.1 kHz so that nothing folds below 18 kHz), 16 filter phases with linear interpolation
// between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace chip::alt {

class AltResampler {
public:
    static constexpr int phases = 16;

    AltResampler(double clock_hz, double rate_hz);
    void reset();

    // How many samples can be pushed before more than `outputs` outputs fall due.
    std::size_t cycles_for(std::size_t outputs) const {
        // The j-th output from now falls due with push ceil((until + (j - 1) step) / one).
        const std::int64_t next = until_next_ + static_cast<std::int64_t>(outputs) * step_;
        return static_cast<std::size_t>((next + one - 1) / one - 1);
    }
    // Takes chip-cycle samples and writes the outputs that fall due with them to `out`,
    // which has room for them (see cycles_for); returns how many.
    std::size_t run(std::span<const float> samples, std::int16_t* out);

    std::size_t taps() const { return taps_; }

private:
    static constexpr std::int64_t one = std::int64_t{1} << 32;
    // Samples taken into the history at once; larger runs go in pieces.
    static constexpr std::size_t piece = 1024;
    // Where an output falls: the newest sample it sees and how far past it.
    struct Due {
        std::size_t newest = 0;  // index into history_
        std::int64_t into = 0;   // 0 .. one, in 32.32 cycles
    };

    // An output's window (oldest first), its two kernel rows and the blend between them.
    struct Rows {
        const float* window = nullptr;
        const float* a = nullptr;
        const float* b = nullptr;
        float alpha = 0.0f;
    };

    std::size_t take_piece(std::span<const float> samples, std::int16_t* out);
    Rows rows(const Due& d) const;
    // The output whose window ends at history_[d.newest].
    std::int16_t output(const Due& d) const;
    // Two outputs at once, so that their sums run side by side.
    void output_pair(const Due& d0, const Due& d1, std::int16_t* out) const;

    std::size_t taps_ = 0;
    std::vector<float> kernel_;    // (phases + 1) rows of taps
    std::vector<float> history_;   // oldest first; the last taps samples end at fill_
    std::size_t fill_ = 0;         // samples in history_
    std::int64_t step_ = 0;        // 32.32 cycles per output
    std::int64_t until_next_ = 0;  // 32.32 cycles until the next output
    std::vector<Due> due_;         // outputs of the piece in hand
};

}  // namespace chip::alt
