// settings.conf: one "key = value" line per setting, read by fixed per-key rules.
#include "morvi/app/settings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "morvi/app/errors.hpp"
#include "morvi/app/menu.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/core/wide.hpp"

namespace {

// A preference file is a kilobyte or two; anything near this size is not one.
constexpr std::size_t max_file_size = 1 << 20;

// The words of an enumeration, indexed by its number.
template <class E, std::size_t N>
struct Words {
    // Each enumeration value's number indexes its word, so the words must be listed in the
    // enumeration's order.
    std::array<std::string_view, N> words;
    std::string_view operator()(E e) const {
        const auto i = static_cast<std::size_t>(e);
        // A value past the list fails the check instead of reading outside the array.
        morvi::check(i < N, "setting value outside its enumeration");
        return words[i];
    }
    // Exact, case-sensitive match; an unknown word gives no value, so callers keep the field as it
    // was.
    std::optional<E> find(std::string_view word) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (words[i] == word) return static_cast<E>(i);
        }
        return std::nullopt;
    }
};

// The word orders differ between lists (widescreen starts with "on", crt with "off"), each
// following its own enumeration.
constexpr Words<ScalingMode, 3> scaling_words{{"integer", "no_border", "fill"}};
constexpr Words<Widescreen, 2> widescreen_words{{"on", "off"}};
constexpr Words<Crt, 2> crt_words{{"off", "on"}};
constexpr Words<WinnerRule, 2> winner_words{{"score", "furthest"}};
constexpr Words<Display50Hz, 2> display_words{{"off", "auto"}};
constexpr Words<PlayMode, 2> mode_words{{"original", "enhanced"}};
constexpr Words<Presentation, 2> presentation_words{{"modern", "authentic"}};
constexpr Words<MenuSounds, 3> menu_sounds_words{{"off", "soft", "classic"}};
constexpr Words<UpdateCheck, 2> update_check_words{{"off", "auto"}};
constexpr Words<ModuleSort, 3> module_sort_words{{"popular", "name", "last_played"}};

// Only lower-case "true" and "false" count; any other text leaves the caller's current value.
std::optional<bool> parse_bool(std::string_view s) {
    if (s == "true") return true;
    if (s == "false") return false;
    return std::nullopt;
}

// The characters of the value that pass the filter, at most `limit` of them.
template <class Keep>
std::string filtered(std::string_view value, std::size_t limit, Keep keep) {
    std::string out;
    for (char c : value) {
        // The limit counts kept characters only: with limit 3, "a-b-c-d" through a letter filter
        // gives "abc".
        if (out.size() == limit) break;
        if (keep(c)) out += c;
    }
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter_or_digit(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Exactly sixteen lower-case hex digits; upper case fails, so callers lower the text first.
bool is_module_id(std::string_view s) {
    if (s.size() != 16) return false;
    for (char c : s) {
        if (!is_digit(c) && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

// Pieces are trimmed and lowered, invalid ones skipped, and a repeated id is kept once, at its
// first place.
std::vector<std::string> parse_favorites(std::string_view value) {
    std::vector<std::string> ids;
    if (value.empty()) return ids;
    for (auto piece : text::split(value, ',')) {
        auto id = ascii::lower(text::trim_white_space(piece));
        if (!is_module_id(id)) continue;
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
        ids.push_back(std::move(id));
    }
    return ids;
}

// A piece without a colon, with an id that does not normalize, or with a number that does not fit
// N is skipped: "0123456789abcdef:5, ORIGINAL:7" gives two pairs, the second under "original".
template <class N>
std::vector<std::pair<std::string, N>> parse_counts(std::string_view value) {
    std::vector<std::pair<std::string, N>> pairs;
    for (auto piece : text::split(value, ',')) {
        const auto colon = piece.find(':');
        if (colon == std::string_view::npos) continue;
        auto id = settings::normalize_module_id(piece.substr(0, colon));
        if (!id) continue;
        const auto number = text::parse_decimal(text::trim_white_space(piece.substr(colon + 1)),
                                                std::numeric_limits<N>::max());
        if (!number) continue;
        pairs.emplace_back(std::move(*id), static_cast<N>(*number));
    }
    return pairs;
}

// Later pairs of the same id replace earlier ones; the map keeps the ids in order.
template <class N>
std::map<std::string, N> to_map(std::vector<std::pair<std::string, N>> pairs) {
    std::map<std::string, N> map;
    for (auto& [id, number] : pairs) map[std::move(id)] = number;
    return map;
}

void set_volume(std::uint8_t& volume, std::string_view value) {
    // A number above 10 is clamped to 10 ("42" gives 10); text that is not a number up to 255
    // leaves the volume unchanged.
    if (auto v = text::parse_decimal(value, 255))
        volume = static_cast<std::uint8_t>(*v > 10 ? 10 : *v);
}

template <class E, std::size_t N>
void set_word(E& field, const Words<E, N>& words, std::string_view value) {
    if (auto e = words.find(value)) field = *e;
}

// Keys must match exactly; unknown keys are ignored, and a later line for the same key overrides
// an earlier one.
void apply(Settings& s, std::string_view key, std::string_view value) {
    if (key == "fullscreen") {
        s.fullscreen = parse_bool(value).value_or(s.fullscreen);
    } else if (key == "volume") {
        set_volume(s.volume, value);
    } else if (key == "muted") {
        s.muted = parse_bool(value).value_or(s.muted);
    } else if (key == "scaling") {
        // "fit" is an older word for filling the screen.
        if (value == "fit") s.scaling = ScalingMode::Fill;
        // After "fit" this finds no word, so the Fill set just above stays.
        set_word(s.scaling, scaling_words, value);
    } else if (key == "widescreen") {
        // "view" is an older word for the wide picture.
        if (value == "view") s.widescreen = Widescreen::On;
        set_word(s.widescreen, widescreen_words, value);
    } else if (key == "crt") {
        // Unlike the set_word keys, any text other than "on" turns the CRT off instead of keeping
        // the current value.
        s.crt = value == "on" ? Crt::On : Crt::Off;
    } else if (key == "winner") {
        // Any text other than "furthest" selects the score rule.
        s.winner = value == "furthest" ? WinnerRule::Furthest : WinnerRule::Score;
    } else if (key == "display_50hz") {
        // Any text other than "off" selects automatic.
        s.display_50hz = value == "off" ? Display50Hz::Off : Display50Hz::Auto;
    } else if (key == "music_volume") {
        set_volume(s.music_volume, value);
    } else if (key == "effects_volume") {
        set_volume(s.effects_volume, value);
    } else if (key == "mode") {
        s.mode = value == "enhanced" ? PlayMode::Enhanced : PlayMode::Original;
    } else if (key == "smooth_motion") {
        s.smooth_motion = parse_bool(value).value_or(s.smooth_motion);
    } else if (key == "presentation") {
        set_word(s.presentation, presentation_words, value);
    } else if (key == "menu_sounds") {
        set_word(s.menu_sounds, menu_sounds_words, value);
    } else if (key == "update_check") {
        // Any text not in this list, including an empty value, turns the check on.
        const bool off = value == "0" || value == "no" || value == "off" || value == "false";
        s.update_check = off ? UpdateCheck::Off : UpdateCheck::Auto;
    } else if (key == "last_update_check") {
        // A value that does not parse resets the time to zero.
        s.last_update_check =
            text::parse_decimal(value, std::numeric_limits<std::uint64_t>::max()).value_or(0);
    } else if (key == "update_seen") {
        s.update_seen = filtered(value, 32, [](char c) {
            return is_letter_or_digit(c) || c == '+' || c == '-' || c == '.';
        });
    } else if (key == "module") {
        // Up to sixteen hex digits of either case are kept as written, without lowering.
        s.module = filtered(value, 16, ascii::is_hex_digit);
    } else if (key == "favorites") {
        s.favorites = parse_favorites(value);
    } else if (key == "module_sort") {
        set_word(s.module_sort, module_sort_words, value);
    } else if (key == "last_played") {
        s.last_played = to_map(settings::parse_id_counts(value));
    } else if (key == "progress") {
        s.progress = to_map(settings::parse_id_counts_u32(value));
    } else if (key == "last_address") {
        // At most 21 characters, enough for an IPv4 address with a port.
        s.last_address =
            filtered(value, 21, [](char c) { return is_digit(c) || c == ':' || c == '.'; });
    }
}

template <class N>
std::string join_counts(const std::map<std::string, N>& map) {
    std::string out;
    for (const auto& [id, number] : map) {
        if (!out.empty()) out += ',';
        out += id + ':' + std::to_string(number);
    }
    return out;
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ',';
        out += item;
    }
    return out;
}

}  // namespace

Settings Settings::parse(std::string_view file) {
    Settings s;
    for (auto line : text::split(file, '\n')) {
        // Lines ending in CRLF are read like LF lines.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // The line is split at its first '=', so a value may itself contain '='; lines without
        // one, such as the header, are skipped.
        apply(s, text::trim_white_space(line.substr(0, equals)),
              text::trim_white_space(line.substr(equals + 1)));
    }
    return s;
}

std::uint8_t Settings::wide_width() const {
    // Zero extra width when the wide picture is off.
    return widescreen == Widescreen::On ? wide::widescreen_width : 0;
}

// Every setting is written back under its key, so parse reads the rendered text back into the same
// values.
std::string Settings::render() const {
    const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    const std::pair<std::string_view, std::string> lines[] = {
        {"fullscreen", flag(fullscreen)},
        {"volume", std::to_string(volume)},
        {"muted", flag(muted)},
        {"scaling", std::string(scaling_words(scaling))},
        {"widescreen", std::string(widescreen_words(widescreen))},
        {"crt", std::string(crt_words(crt))},
        {"winner", std::string(winner_words(winner))},
        {"display_50hz", std::string(display_words(display_50hz))},
        {"music_volume", std::to_string(music_volume)},
        {"effects_volume", std::to_string(effects_volume)},
        {"mode", std::string(mode_words(mode))},
        {"smooth_motion", flag(smooth_motion)},
        {"presentation", std::string(presentation_words(presentation))},
        {"menu_sounds", std::string(menu_sounds_words(menu_sounds))},
        {"update_check", std::string(update_check_words(update_check))},
        {"last_update_check", std::to_string(last_update_check)},
        {"update_seen", update_seen},
        {"module", module},
        {"favorites", join(favorites)},
        {"module_sort", std::string(module_sort_words(module_sort))},
        {"last_played", join_counts(last_played)},
        {"progress", join_counts(progress)},
        {"last_address", last_address},
    };
    std::string out = "# Dreamhop: settings.\n";
    for (const auto& [key, value] : lines) {
        out += key;
        out += " = ";
        out += value;
        out += '\n';
    }
    return out;
}

morvi::Result<void> Settings::save(const std::filesystem::path& path) const {
    // The whole rendered text is written with write_atomic; its failure is returned to the caller.
    return fileio::write_atomic(path, text::as_bytes(render()));
}

void Settings::set_last_played(std::string_view id, std::uint64_t time) {
    // An empty id is never recorded.
    if (id.empty()) return;
    last_played[std::string(id)] = time;
}

namespace main {

void save_settings(const Settings& settings, MenuState* menu) {
    const auto path = settings::settings_path();
    // Without a settings path nothing is saved and nothing is reported.
    if (!path) return;
    const auto saved = settings.save(*path);
    if (saved) return;
    main::print_error_line(
        fmt::format("could not save the settings to {}: {}", path->string(), saved.error()));
    if (menu) menu->notice = "COULD NOT SAVE THE SETTINGS";
}

}  // namespace main

namespace settings {

std::optional<std::filesystem::path> settings_path() {
    auto controls = datadir::controls_conf_path();
    if (!controls) return std::nullopt;
    // settings.conf sits in the same folder as the controls file.
    return controls->replace_filename("settings.conf");
}

std::optional<std::string> read_preference_file(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::nullopt;
    auto read = morvi::read_file_limited(*path, max_file_size);
    // A file that cannot be read or is too large is treated like a missing one.
    if (!read || !read->fits()) return std::nullopt;
    std::string content(read->bytes.begin(), read->bytes.end());
    // A file that is not valid UTF-8 is ignored whole, so load falls back to the defaults.
    if (!utf8::is_valid(content)) return std::nullopt;
    return content;
}

Settings load(const std::optional<std::filesystem::path>& path) {
    const auto content = read_preference_file(path);
    return content ? Settings::parse(*content) : Settings{};
}

// Trimmed and lowered; only "original" or a sixteen-digit lower-case hex id is accepted, and empty
// text gives no id.
std::optional<std::string> normalize_module_id(std::string_view text) {
    const auto trimmed = text::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;
    auto id = ascii::lower(trimmed);
    if (id == "original" || is_module_id(id)) return id;
    return std::nullopt;
}

std::vector<std::pair<std::string, std::uint64_t>> parse_id_counts(std::string_view value) {
    return parse_counts<std::uint64_t>(value);
}

std::vector<std::pair<std::string, std::uint32_t>> parse_id_counts_u32(std::string_view value) {
    return parse_counts<std::uint32_t>(value);
}

}  // namespace settings
