// Renders timed SID register writes to a WAV file through either emulation, so that the
// emulations can be heard and compared on the same input.
//
//   morvi_sid_render [--sid VALUE] [--seconds N] WRITES.txt OUT.wav
//
// WRITES.txt holds one write per line: "cycle register value", the cycle counted from the
// start at the PAL clock (985248 Hz), in ascending order; numbers are decimal or hex with
// "0x" or "$"; '#' starts a comment. --sid takes the values of MORVI_SID (default: the
// environment's choice). The sound runs one second past the last write unless --seconds
// says otherwise. Output: 44100 Hz, 16-bit, mono.
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/audio/chip.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/result.hpp"

namespace {

// One timed register write; the cycle counts from the start of the render.
struct Write {
    std::uint64_t cycle = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

// A "0x", "0X" or "$" prefix selects base 16, otherwise base 10: "$1F" gives 31, "12a" fails on
// the trailing character, and "$" alone fails because nothing is left after the prefix. A value
// too large for 64 bits fails with from_chars's range error.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    int base = 10;
    if (s.starts_with("0x") || s.starts_with("0X")) {
        s.remove_prefix(2);
        base = 16;
    } else if (s.starts_with("$")) {
        s.remove_prefix(1);
        base = 16;
    }
    std::uint64_t v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Lines are split on '\n' and cut at '#'; fields are separated by spaces, tabs, carriage returns
// or commas, so CRLF files and "10, 4, 0x21" both parse. Blank and comment-only lines are skipped
// but still counted, so error messages name the line as the file shows it; the first bad line ends
// parsing.
morvi::Result<std::vector<Write>> parse_writes(std::string_view text) {
    std::vector<Write> writes;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline is still read.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::vector<std::string_view> fields;
        std::size_t pos = 0;
        while (pos < line.size()) {
            while (pos < line.size() &&
                   std::string_view(" \t\r,").find(line[pos]) != std::string_view::npos)
                ++pos;
            const std::size_t start = pos;
            while (pos < line.size() &&
                   std::string_view(" \t\r,").find(line[pos]) == std::string_view::npos)
                ++pos;
            if (pos > start) fields.push_back(line.substr(start, pos - start));
        }
        if (fields.empty()) continue;
        if (fields.size() != 3) {
            return morvi::fail(
                fmt::format("line {}: expected \"cycle register value\"", line_number));
        }
        const auto cycle = parse_number(fields[0]);
        const auto reg = parse_number(fields[1]);
        const auto value = parse_number(fields[2]);
        // The ranges are checked before the narrowing casts below, so an out-of-range register or
        // value is reported rather than wrapped.
        if (!cycle || !reg || !value || *reg > 31 || *value > 255) {
            return morvi::fail(fmt::format(
                "line {}: not a cycle, a register 0-31 and a value 0-255", line_number));
        }
        // Equal cycles are allowed; only a decrease is rejected.
        if (!writes.empty() && *cycle < writes.back().cycle) {
            return morvi::fail(fmt::format("line {}: cycles go backwards", line_number));
        }
        writes.push_back(
            {*cycle, static_cast<std::uint8_t>(*reg), static_cast<std::uint8_t>(*value)});
    }
    return writes;
}

// Writes the low byte first: 0x1234 in two bytes gives 0x34, 0x12.
void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Builds a 44-byte header followed by the samples. The RIFF size is the file size minus 8, so
// 44100 samples give 88200 data bytes and a RIFF size of 88236.
std::vector<std::uint8_t> wav(const std::vector<std::int16_t>& samples) {
    const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    for (const char c : std::string_view("RIFF")) out.push_back(static_cast<std::uint8_t>(c));
    put_le(out, 36 + data_bytes, 4);
    for (const char c : std::string_view("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
    put_le(out, 16, 4);     // format chunk size
    put_le(out, 1, 2);      // PCM
    put_le(out, 1, 2);      // mono
    put_le(out, 44100, 4);  // samples per second
    // 44100 samples x 2 bytes.
    put_le(out, 88200, 4);  // bytes per second
    put_le(out, 2, 2);      // bytes per frame
    put_le(out, 16, 2);     // bits per sample
    for (const char c : std::string_view("data")) out.push_back(static_cast<std::uint8_t>(c));
    put_le(out, data_bytes, 4);
    // The cast keeps the two's-complement bits, so -1 is written as FF FF.
    for (const auto s : samples) put_le(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

// Runs the chip to `until`, taking every sample it gives.
void run_to(SidChip& chip, std::uint64_t& now, std::uint64_t until,
            std::vector<std::int16_t>& out) {
    std::vector<std::int16_t> buffer(1024);
    while (now < until) {
        // Advances at most 19656 cycles per pass; `now` moves by the whole chunk at once, and the
        // inner loop keeps calling clock until the chunk is used up, because clock stops early
        // when the 1024-sample buffer fills.
        std::uint32_t cycles =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(until - now, 19656));
        now += cycles;
        while (cycles > 0) {
            const auto r = chip.clock(cycles, buffer);
            out.insert(out.end(), buffer.begin(),
                       buffer.begin() + static_cast<std::ptrdiff_t>(r.samples));
            cycles = r.cycles_left;
        }
    }
}

// Every argument error exits with 2.
int usage() {
    std::fputs("usage: morvi_sid_render [--sid VALUE] [--seconds N] WRITES.txt OUT.wav\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    SidSetup setup = chip::sid_setup();
    std::optional<double> seconds;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given as the last argument has no value and falls through to the "-" branch,
        // so it prints the usage.
        if (arg == "--sid" && i + 1 < argc) {
            setup = chip::parse_sid_setup(std::string_view(argv[++i]));
        } else if (arg == "--seconds" && i + 1 < argc) {
            const std::string_view v = argv[++i];
            double s = 0.0;
            const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), s);
            // The length must lie strictly between 0 and 3600 seconds; NaN fails this comparison
            // as well.
            if (error != std::errc{} || end != v.data() + v.size() || !(s > 0.0 && s < 3600.0))
                return usage();
            seconds = s;
        } else if (arg.starts_with("-")) {
            return usage();
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.size() != 2) return usage();

    const auto text = morvi::read_file(files[0]);
    if (!text) {
        std::fprintf(stderr, "morvi_sid_render: %s: %s\n", files[0].c_str(), text.error().c_str());
        return 1;
    }
    const auto writes =
        parse_writes(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    if (!writes) {
        std::fprintf(stderr, "morvi_sid_render: %s: %s\n", files[0].c_str(),
                     writes.error().c_str());
        return 1;
    }
    const std::uint64_t last = writes->empty() ? 0 : writes->back().cycle;
    // With --seconds 2 the end is 2 x 985248 = 1970496 cycles; without it, a last write at cycle
    // 500000 ends at 1485248. A file with no writes gives one second of output.
    const auto end = seconds ? static_cast<std::uint64_t>(*seconds * chip::pal_clock_hz)
                             : last + static_cast<std::uint64_t>(chip::pal_clock_hz);

    auto chip = chip::create_chip(setup);
    std::vector<std::int16_t> samples;
    std::uint64_t now = 0;
    for (const auto& w : *writes) {
        // Writes at or past the end are dropped, so a short --seconds cuts the write list.
        if (w.cycle >= end) break;
        run_to(*chip, now, w.cycle, samples);
        chip->write(w.reg, w.value);
    }
    // The chip keeps sounding after the last write until the end.
    run_to(*chip, now, end, samples);

    const auto written = fileio::write_atomic(files[1], wav(samples));
    if (!written) {
        std::fprintf(stderr, "morvi_sid_render: %s\n", written.error().c_str());
        return 1;
    }
    // The duration is derived from the sample count at 44100 samples a second.
    std::printf("%zu samples (%.2f s) written to %s\n", samples.size(),
                static_cast<double>(samples.size()) / 44100.0, files[1].c_str());
    return 0;
}
