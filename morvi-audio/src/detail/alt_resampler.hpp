// The second emulator's resampler: one windowed-sinc pass from its analogue rate (half the
// chip clock) to
// the output rate (Blackman window, pass band to 18 kHz, stop band from 26.1 kHz so that
// nothing folds below 18 kHz), 16 filter phases with linear interpolation between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chip::alt {

class AltResampler {
public:
    static constexpr int phases = 16;

    AltResampler(double clock_hz, double rate_hz);
    void reset();

    // Takes one chip-cycle sample.
    void push(float sample) {
        history_[position_] = sample;
        history_[position_ + taps_] = sample;
        position_ = position_ + 1 == taps_ ? 0 : position_ + 1;
        until_next_ -= one;
    }
    // Whether an output falls due with the next pushed sample, or with the last one.
    bool due_next() const { return until_next_ - one <= 0; }
    bool due() const { return until_next_ <= 0; }
    // How many samples can be pushed before more than `outputs` outputs fall due.
    std::size_t cycles_for(std::size_t outputs) const {
        // The j-th output from now falls due with push ceil((until + (j - 1) step) / one).
        const std::int64_t next = until_next_ + static_cast<std::int64_t>(outputs) * step_;
        return static_cast<std::size_t>((next + one - 1) / one - 1);
    }
    // The output that fell due; call right after the push that made it due.
    std::int16_t take();

    std::size_t taps() const { return taps_; }

private:
    static constexpr std::int64_t one = std::int64_t{1} << 32;

    std::size_t taps_ = 0;
    std::vector<float> kernel_;    // (phases + 1) rows of taps
    std::vector<float> history_;   // the last taps samples, twice over
    std::size_t position_ = 0;     // where the next sample goes
    std::int64_t step_ = 0;        // 32.32 cycles per output
    std::int64_t until_next_ = 0;  // 32.32 cycles until the next output
};

}  // namespace chip::alt
