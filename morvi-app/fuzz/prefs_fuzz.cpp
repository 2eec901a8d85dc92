// Fuzzes the readers of the user's files in the configuration folder, each through the path
// the program loads it from. The first input byte picks the file: 0 settings.conf, 1
// controls.conf, 2 a scores file; the rest is its content. What a reader takes in, its writer
// must write back so that the reader takes in the same again: nothing read is lost at the next
// save.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "morvi/app/bindings.hpp"
#include "morvi/app/scores.hpp"
#include "morvi/app/settings.hpp"
#include "morvi/testkit/fuzz_scratch.hpp"

namespace prefs_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes with_way(std::uint8_t way, const std::string& text) {
    Bytes out{way};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace

std::vector<Bytes> seeds() {
    Settings settings;
    settings.fullscreen = true;
    settings.volume = 3;
    settings.module = "0123456789abcdef";
    settings.favorites = {"0123456789abcdef", "fedcba9876543210"};
    settings.set_last_played("0123456789abcdef", 1'700'000'000);
    settings.progress["original"] = 12;
    settings.last_address = "[::1]:47064";
    settings.update_seen = "0.7.0";
    Bindings bindings;
    bindings.capture_key(0, 2, 'q');
    return {with_way(0, settings.render()), with_way(1, bindings.render()),
            with_way(2, "120000 7 ANNA\n5000 2 bo b\r\n+17 1 \xc3\xa9t\xc3\xa9\n0 1 ZERO\n")};
}

void one(std::span<const std::uint8_t> bytes) {
    static const testkit::FuzzScratch scratch("prefs_fuzz");
    if (bytes.empty()) return;
    const auto path = scratch.write("file.conf", bytes.subspan(1));
    switch (bytes[0] % 3) {
        case 0: {
            const Settings read = settings::load(path);
            if (Settings::parse(read.render()) != read) std::abort();
            break;
        }
        case 1: {
            const Bindings read = Bindings::load(path);
            if (Bindings::parse(read.render()) != read) std::abort();
            break;
        }
        default: {
            const ScoreTable table = scores::load(path);
            if (table.entries.size() > scores::max_entries) std::abort();
            for (std::size_t i = 0; i < table.entries.size(); ++i) {
                const auto& entry = table.entries[i];
                if (entry.score == 0 || entry.name.size() > 8) std::abort();
                if (i > 0 && table.entries[i - 1].score < entry.score) std::abort();
            }
            break;
        }
    }
}

}  // namespace prefs_fuzz
