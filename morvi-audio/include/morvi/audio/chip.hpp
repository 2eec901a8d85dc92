// One emulated SID chip behind one small interface, and the once-per-process choice of which
// emulation stands behind it (environment variable MORVI_SID).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

struct ResidFpWrapper;

// An emulated MOS 6581 at the PAL clock, giving signed 16-bit samples at 44100 Hz. Used by
// one thread at a time.
class SidChip {
public:
    struct Clocked {
        std::size_t samples = 0;        // written to the start of the output
        std::uint32_t cycles_left = 0;  // of the given cycles, those not run
        bool operator==(const Clocked&) const = default;
    };

    virtual ~SidChip() = default;

    // One write to a SID register (0 to 31).
    virtual void write(std::uint8_t reg, std::uint8_t value) = 0;
    // Power-on state; samples produced but not yet delivered are discarded.
    virtual void reset() = 0;
    // Runs at most `cycles` cycles and writes at most out.size() samples. A call with
    // cycles and room always runs cycles or returns samples; the caller goes on with the
    // cycles left and the rest of its output.
    virtual Clocked clock(std::uint32_t cycles, std::span<std::int16_t> out) = 0;
};

// The choice of emulation.
struct SidSetup {
    double filter_curve = 0.5;  // 6581 filter curve (clamped to 0..1 when a chip is made)
    double filter_range = 0.5;  // 6581 filter range (clamped to 0..1 when a chip is made)
    std::uint8_t variant = 1;   // 0 or 1: the main emulation's preset; 2: the second emulator
    std::uint8_t engine = 1;    // as variant; its lowest bit turns the output high-pass to 1 kOhm
    bool operator==(const SidSetup&) const = default;
};

namespace chip {

inline constexpr double pal_clock_hz = 985248.0;
inline constexpr double sample_rate_hz = 44100.0;

// The two MORVI_SID values that choose the second emulator.
inline constexpr std::string_view alt_names[] = {"alt", "altsid"};

// The process-wide setup from MORVI_SID, read on the first call.
SidSetup sid_setup();
// The setup for a value of MORVI_SID (nothing: unset or not valid UTF-8 text).
SidSetup parse_sid_setup(std::optional<std::string_view> value);
// A new chip, reset and configured for the setup.
std::unique_ptr<SidChip> create_chip(const SidSetup& setup);

}  // namespace chip

// The main emulation, through the residfp-sys entry points. The engine always has room for
// need + 1 samples per clock call; what the caller cannot take waits in `leftover`.
class ResidFpChip final : public SidChip {
public:
    // Takes ownership of a configured handle.
    explicit ResidFpChip(ResidFpWrapper* handle);
    ~ResidFpChip() override;
    ResidFpChip(const ResidFpChip&) = delete;
    ResidFpChip& operator=(const ResidFpChip&) = delete;

    void write(std::uint8_t reg, std::uint8_t value) override;
    void reset() override;
    Clocked clock(std::uint32_t cycles, std::span<std::int16_t> out) override;

private:
    std::size_t serve(std::span<std::int16_t> out);

    std::vector<std::int16_t> leftover_;
    std::size_t read_position_ = 0;
    ResidFpWrapper* handle_;
    double clock_rate_ = chip::pal_clock_hz;
    double sample_rate_ = chip::sample_rate_hz;
};

// The second emulator: the same voice and envelope core with a filter, output stage and
// windowed-sinc resampler of its own. It stops as soon as its output is full, so it keeps
// no samples back.
class AltSidChip final : public SidChip {
public:
    AltSidChip();  // a MOS 6581 at the PAL clock, output at 44100 Hz
    ~AltSidChip() override;
    AltSidChip(const AltSidChip&) = delete;
    AltSidChip& operator=(const AltSidChip&) = delete;

    void write(std::uint8_t reg, std::uint8_t value) override;
    void reset() override;
    Clocked clock(std::uint32_t cycles, std::span<std::int16_t> out) override;

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};
