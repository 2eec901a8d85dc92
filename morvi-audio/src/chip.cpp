// The choice of SID emulation and the main emulation's chip with its leftover samples.
#include "morvi/audio/chip.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "morvi/base/ascii.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/utf8.hpp"
#include "residfp/residfp.h"

namespace chip {
namespace {

// A decimal floating-point number making up the whole text (an optional leading '+').
std::optional<double> parse_number(std::string_view s) {
    // from_chars takes no leading '+', so one '+' is dropped when a digit or point follows: "+.25"
    // becomes ".25" and reads 0.25, while "+-1", "++1" and a lone "+" keep their sign and fail.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The number must use up the whole text, so "0.8,0.1" fails at its comma; an empty text fails
    // as well.
    if (error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

SidSetup parse_sid_setup(std::optional<std::string_view> value) {
    const SidSetup fallback{};
    if (!value || !utf8::is_valid(*value)) return fallback;
    // Case and surrounding white space do not count, so "  ResidFP " picks the same setup as
    // "residfp".
    const std::string text = ascii::lower(utf8::trim_white_space(*value));
    if (text == "residfp") return {0.5, 0.5, 1, 1};
    if (text == "residfp-default") return {0.5, 0.5, 0, 0};
    if (text == "residfp-tarnsholm") return {0.6, 0.9, 0, 0};
    // Each of these names sets both trailing fields to 2, so create_chip builds an AltSidChip.
    for (const auto name : alt_names) {
        if (text == name) return {0.5, 0.5, 2, 2};
    }
    constexpr std::string_view prefix = "residfp:";
    if (text.starts_with(prefix)) {
        const std::string_view rest = std::string_view(text).substr(prefix.size());
        const auto comma = rest.find(',');
        // The text splits at the first comma only, so "residfp:0.2,0.8,0.1" gives the range
        // "0.8,0.1", which fails to parse.
        if (comma == std::string_view::npos) return fallback;
        const auto curve = parse_number(utf8::trim_white_space(rest.substr(0, comma)));
        const auto range = parse_number(utf8::trim_white_space(rest.substr(comma + 1)));
        // Infinite or not-a-number values would make no filter: they count as malformed.
        if (!curve || !range || !std::isfinite(*curve) || !std::isfinite(*range)) return fallback;
        // The values are not clamped here; create_chip clamps them into 0..1, so "residfp:2,-1"
        // plays with curve 1 and range 0.
        return {*curve, *range, 0, 0};
    }
    return fallback;
}

SidSetup sid_setup() {
    // MORVI_SID is read only on the first call; the static keeps that setup, so later changes to
    // the variable have no effect.
    static const SidSetup setup = [] {
        const char* value = std::getenv("MORVI_SID");
        return parse_sid_setup(value ? std::optional<std::string_view>(value) : std::nullopt);
    }();
    return setup;
}

std::unique_ptr<SidChip> create_chip(const SidSetup& setup) {
    if (setup.engine == 2) return std::make_unique<AltSidChip>();
    ResidFpWrapper* handle = residfp_create(0);
    if (handle == nullptr) morvi::internal_error("libresidfp: cannot create the chip");
    // The wrapper owns the handle from here on and destroys it in its destructor, even if a later
    // step leaves by an exception.
    auto chip = std::make_unique<ResidFpChip>(handle);
    if (residfp_set_sampling_parameters(handle, pal_clock_hz, 1, sample_rate_hz) != 1) {
        morvi::internal_error(fmt::format(
            "libresidfp: sampling parameters rejected ({} Hz -> {} Hz)", 985248, 44100));
    }
    residfp_reset(handle);
    residfp_set_filter6581_curve(handle, std::clamp(setup.filter_curve, 0.0, 1.0));
    residfp_set_filter6581_range(handle, std::clamp(setup.filter_range, 0.0, 1.0));
    (void)residfp_set_combined_waveforms(handle, setup.variant * 2);
    // An odd engine value turns the external filter on with 1.0; an even one passes 0.0.
    residfp_set_external_filter(handle, setup.engine % 2 == 1 ? 1.0 : 0.0);
    return chip;
}

}  // namespace chip

ResidFpChip::ResidFpChip(ResidFpWrapper* handle) : handle_(handle) {}

ResidFpChip::~ResidFpChip() { residfp_destroy(handle_); }

void ResidFpChip::write(std::uint8_t reg, std::uint8_t value) {
    // Only the low five bits pick the register, so a write to 0x35 acts on 0x15.
    residfp_write(handle_, reg & 0x1F, value);
}

void ResidFpChip::reset() {
    residfp_reset(handle_);
    // Samples left over from earlier calls are dropped, so after a reset a call hears only the new
    // state.
    leftover_.clear();
    read_position_ = 0;
}

std::size_t ResidFpChip::serve(std::span<std::int16_t> out) {
    // For example, with 881 samples waiting and room for 100, 100 are copied and 781 wait at
    // read_position_ 100.
    const std::size_t count = std::min(leftover_.size() - read_position_, out.size());
    const auto from = leftover_.begin() + static_cast<std::ptrdiff_t>(read_position_);
    std::copy(from, from + static_cast<std::ptrdiff_t>(count), out.begin());
    read_position_ += count;
    if (read_position_ == leftover_.size()) {
        leftover_.clear();  // keeps its capacity for the next call
        read_position_ = 0;
    }
    return count;
}

SidChip::Clocked ResidFpChip::clock(std::uint32_t cycles, std::span<std::int16_t> out) {
    const std::size_t first = serve(out);
    // When the waiting samples fill the output, no cycle runs and all of them are handed back; an
    // empty output gives {0, cycles}.
    if (first == out.size()) return {first, cycles};

    // The engine stores at most need + 1 samples for the cycles given; the interface takes
    // at most 2^31 - 1 cycles a call, so larger counts go in pieces.
    std::uint32_t left = cycles;
    while (left > 0) {
        const auto piece = std::min<std::uint32_t>(left, std::numeric_limits<std::int32_t>::max());
        // At 44100 Hz and 985248 Hz, 19656 cycles need ceil(879.8) = 880 samples, so 881 slots are
        // made.
        const double need_exact = std::ceil(piece * sample_rate_ / clock_rate_);
        // The cap keeps need + 1 from overflowing in the resize below.
        const std::size_t need =
            need_exact <= 0.0 ? 0
            : need_exact >= static_cast<double>(std::numeric_limits<std::size_t>::max() - 1)
                ? std::numeric_limits<std::size_t>::max() - 1
                : static_cast<std::size_t>(need_exact);
        const std::size_t old_length = leftover_.size();
        leftover_.resize(old_length + need + 1);
        const std::int32_t got =
            residfp_clock(handle_, static_cast<std::int32_t>(piece), leftover_.data() + old_length);
        // A negative count stores nothing, and no more than the need + 1 slots made are kept.
        const std::size_t stored = std::min(static_cast<std::size_t>(std::max(got, 0)), need + 1);
        leftover_.resize(old_length + stored);
        left -= piece;
    }

    const std::size_t second = serve(out.subspan(first));
    // Every cycle has run here, so cycles_left is 0; samples that found no room wait for the next
    // call.
    return {first + second, 0};
}
