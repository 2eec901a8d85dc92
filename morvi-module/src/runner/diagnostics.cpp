// The runner's diagnostics: when a hack does not boot, the person making the module sees on
// standard error where its loader went, and can have the final memory written to a file.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>

#include "morvi/base/fileio.hpp"
#include "morvi/module/container.hpp"
#include "morvi/module/runner.hpp"

namespace runner {

namespace {

// How many addresses the state report lists when MORVI_BOOT_TOP is unset or is not a plain decimal
// count.
constexpr std::size_t default_top = 12;
// One hit counter per 16-bit address, and also the largest count top_count returns, so the partial
// sort below never runs past the list.
constexpr std::size_t address_count = 0x10000;

const char* env(const char* name) { return std::getenv(name); }

}  // namespace

// Only the variable's presence counts: set to any value, even an empty one, it turns the
// diagnostics on.
bool debug_enabled() { return env("MORVI_BOOT_DEBUG") != nullptr; }

// Accepts one optional leading '+' followed by decimal digits only: "+5" gives 5, "5x", "-3" or ""
// give 12, and "99999" is capped to 65536.
std::size_t top_count() {
    const char* value = env("MORVI_BOOT_TOP");
    if (value == nullptr) return default_top;
    std::string_view text(value);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return default_top;
    }
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // All digits: only a count too large for the type fails, and that lists everything.
    if (error != std::errc{} || end != text.data() + text.size()) return address_count;
    return std::min(n, address_count);
}

// The ring's newest write went to slot instruction % recent_pc_slots, so starting one past it
// lists the oldest address first and the newest last. With eight slots and instruction 10, the
// slots read are 3 through 7, then 0, 1 and 2. Slots never written print as 0000.
std::string format_recent_pcs(const RecentPcs& ring, std::uint64_t instruction) {
    std::string out;
    for (std::size_t k = 1; k <= recent_pc_slots; ++k) {
        const auto slot = static_cast<std::size_t>((instruction + k) % recent_pc_slots);
        if (!out.empty()) out += ' ';
        out += fmt::format("{:04X}", ring[slot]);
    }
    return out;
}

void dump_memory(const Machine& machine) {
    // Without MORVI_BOOT_DUMP nothing is written; otherwise all of RAM goes to that path, and the
    // write's result is ignored.
    const char* path = env("MORVI_BOOT_DUMP");
    if (path == nullptr) return;
    (void)fileio::write_atomic(path, machine.ram);
}

void dump_state(std::span<const std::uint32_t> hit_counts, const Machine& machine, morvi::Addr pc) {
    std::string out = fmt::format("  stopped at pc ${:04X}, $01 = ${:02X}, I/O visible: {}\n", pc,
                                  machine.port, machine.io_visible());
    const std::size_t top = top_count();
    std::vector<std::uint32_t> order(address_count);
    std::iota(order.begin(), order.end(), 0u);
    // Addresses past the end of hit_counts count as zero hits, so even an empty span yields a full
    // list.
    const auto hits = [&](std::uint32_t a) { return a < hit_counts.size() ? hit_counts[a] : 0u; };
    // Only the first top places are sorted: most hits first, ties broken by the higher address. A
    // list longer than the number of addresses hit therefore ends in zero-hit lines counting down
    // from $FFFF.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(top), order.end(),
                      [&](std::uint32_t a, std::uint32_t b) {
                          if (hits(a) != hits(b)) return hits(a) > hits(b);
                          return a > b;
                      });
    for (std::size_t k = 0; k < top; ++k) {
        out += fmt::format("  pc ${:04X}: {}\n", order[k], hits(order[k]));
    }
    std::string files;
    // Each line of the machine's log, quoted by container::quoted_name and separated by commas.
    for (const auto& line : machine.log) {
        if (!files.empty()) files += ", ";
        files += container::quoted_name(line);
    }
    out += fmt::format("  files: [{}]\n", files);
    // The whole report reaches standard error in one write, and the memory dump follows it.
    std::fputs(out.c_str(), stderr);
    dump_memory(machine);
}

}  // namespace runner
