// A stand-in chip for the player and mixer tests: it logs every write and reset with the cycle
// at which it came, and gives one sample every 22 cycles from a pattern of values.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "morvi/audio/chip.hpp"

namespace testchip {

inline constexpr std::uint64_t cycles_per_sample = 22;

struct Event {
    enum class Kind : std::uint8_t { Write, Reset };
    Kind kind = Kind::Write;
    std::uint64_t cycle = 0;  // cycles run before the event
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    bool operator==(const Event&) const = default;
};

// What the chip did; shared, so that a test still sees it once a player owns the chip.
struct Log {
    std::vector<Event> events;
    std::vector<std::uint32_t> clocks;  // the cycles of each clock call
    std::uint64_t cycles = 0;           // run in all
    std::uint64_t samples = 0;          // given out in all

    std::vector<Event> writes() const {
        std::vector<Event> w;
        for (const auto& e : events) {
            if (e.kind == Event::Kind::Write) w.push_back(e);
        }
        return w;
    }
};

class LoggingChip final : public SidChip {
public:
    // Samples repeat `pattern`; an empty pattern gives the sample's index modulo 2^15.
    explicit LoggingChip(std::shared_ptr<Log> log, std::vector<std::int16_t> pattern = {})
        : log_(std::move(log)), pattern_(std::move(pattern)) {}

    void write(std::uint8_t reg, std::uint8_t value) override {
        log_->events.push_back({Event::Kind::Write, log_->cycles, reg, value});
    }
    void reset() override { log_->events.push_back({Event::Kind::Reset, log_->cycles, 0, 0}); }
    Clocked clock(std::uint32_t cycles, std::span<std::int16_t> out) override {
        log_->clocks.push_back(cycles);
        if (out.empty()) return {0, cycles};
        // Samples fall due at every multiple of 22 cycles; the chip stops at a full output.
        const std::uint64_t due =
            (log_->cycles + cycles) / cycles_per_sample - log_->cycles / cycles_per_sample;
        std::uint64_t run = cycles;
        std::size_t count = static_cast<std::size_t>(due);
        if (due > out.size()) {
            count = out.size();
            run = (log_->cycles / cycles_per_sample + count) * cycles_per_sample - log_->cycles;
        }
        for (std::size_t i = 0; i < count; ++i) out[i] = next_sample();
        log_->cycles += run;
        return {count, static_cast<std::uint32_t>(cycles - run)};
    }

private:
    std::int16_t next_sample() {
        const std::uint64_t index = log_->samples++;
        if (pattern_.empty()) return static_cast<std::int16_t>(index & 0x7fff);
        return pattern_[index % pattern_.size()];
    }

    std::shared_ptr<Log> log_;
    std::vector<std::int16_t> pattern_;
};

// A chip and its log.
struct Logged {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::unique_ptr<SidChip> chip;
    explicit Logged(std::vector<std::int16_t> pattern = {})
        : chip(std::make_unique<LoggingChip>(log, std::move(pattern))) {}
};

}  // namespace testchip
