// Saved games: the texts of a refused saved game, the file names, the header line and the
// scores it carries.
#include "morvi/app/suspend.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "morvi/base/ascii.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/datadir.hpp"
#include "morvi/core/snapshot.hpp"
#include "morvi/core/state.hpp"

namespace suspend {

namespace {

using snapshot::JsonReader;

// The module key of the file names: the id's hexadecimal digits, lower-cased.
std::string module_key(std::string_view module_id) {
    // Characters that are not hexadecimal digits are dropped: "Ab-12z" gives "ab12", and an id
    // without hex digits gives an empty key.
    std::string key;
    for (const char c : module_id) {
        if (ascii::is_hex_digit(c)) key.push_back(ascii::to_lower(c));
    }
    return key;
}

// Only the first error is kept; the false result lets callers return it directly.
bool fail(JsonReader& in, std::string_view message) {
    if (!in.failed()) in.fail(message);
    return false;
}

// The opening quote is consumed here, before read_string is called.
bool read_text(JsonReader& in, std::string& out) {
    if (in.peek() != '"') return fail(in, "expected a string");
    in.consume();
    std::string_view text;
    if (!in.read_string(text)) return false;
    out.assign(text);
    return true;
}

// An unsigned integer of at most `max`: no sign, fraction or exponent.
template <class T>
bool read_unsigned(JsonReader& in, T& out) {
    // A leading minus is let through to read_number, so that a negative value is reported at the
    // number's position.
    const int c = in.peek();
    if (c != '-' && (c < '0' || c > '9')) return fail(in, "expected a number");
    JsonReader::Number n;
    if (!in.read_number(n)) return false;
    // A value such as 3.0 is refused here.
    if (!n.integral) return in.fail_at(n.at, "expected an integer");
    if (n.negative) return in.fail_at(n.at, "expected an unsigned integer");
    std::uint64_t value = 0;
    // The digits are parsed into 64 bits and then compared with T's maximum: 256 fails for a
    // one-byte field, and a 21-digit number fails in from_chars itself.
    const auto [end, ec] = std::from_chars(n.text.data(), n.text.data() + n.text.size(), value);
    if (ec != std::errc() || end != n.text.data() + n.text.size() ||
        value > std::numeric_limits<T>::max()) {
        return in.fail_at(n.at, "integer out of range");
    }
    out = static_cast<T>(value);
    return true;
}

// Key order matches the cases of read_header_field, the positions of the array form and the order
// in write_header; other_score comes last so that it can be left out.
constexpr std::size_t header_fields = 9;
constexpr std::array<std::string_view, header_fields> header_keys{
    "app", "format", "module", "data", "players", "stage", "score", "player", "other_score"};

bool read_header_field(JsonReader& in, Header& h, std::size_t index) {
    switch (index) {
        case 0:
            return read_text(in, h.app);
        case 1:
            return read_unsigned(in, h.format);
        case 2:
            return read_text(in, h.module);
        case 3:
            return read_text(in, h.data);
        case 4:
            return read_unsigned(in, h.players);
        case 5:
            return read_unsigned(in, h.stage);
        case 6:
            return read_unsigned(in, h.score);
        case 7:
            return read_unsigned(in, h.player);
        case 8:
            return read_unsigned(in, h.other_score);
    }
    morvi::internal_error("a header has nine fields");
}

bool read_header_object(JsonReader& in, Header& h) {
    // One flag per known key, to catch duplicates and missing fields.
    std::array<bool, header_fields> filled{};
    bool first = true;
    // The brace is checked first, so an empty object reaches the missing-field check; after a
    // comma a key must follow, so "{...,}" fails.
    while (!in.take('}')) {
        if (!first && !in.take(',')) return fail(in, "expected a comma or a closing brace");
        first = false;
        if (in.peek() != '"') return fail(in, "key must be a string");
        in.consume();
        std::string_view key_view;
        if (!in.read_string(key_view)) return false;
        const std::string key(key_view);
        if (!in.take(':')) return fail(in, "expected a colon");
        std::size_t index = 0;
        while (index < header_fields && header_keys[index] != key) ++index;
        // Keys outside the nine are skipped together with their values.
        if (index == header_fields) {
            if (!in.skip_value(true)) return false;
            continue;
        }
        if (filled[index]) return in.fail_plain(fmt::format("duplicate field `{}`", key));
        if (!read_header_field(in, h, index)) return false;
        filled[index] = true;
    }
    // Every field but the last is required; a missing other_score keeps the value that Header
    // gives it.
    for (std::size_t i = 0; i + 1 < header_fields; ++i) {
        if (!filled[i]) return in.fail_plain(fmt::format("missing field `{}`", header_keys[i]));
    }
    return true;
}

// Eight elements, or nine with `other_score`.
bool read_header_array(JsonReader& in, Header& h) {
    // Elements are positional: at i = 8 a closing bracket accepts eight fields, a bracket earlier
    // fails, and after nine fields only the bracket may follow.
    for (std::size_t i = 0; i < header_fields; ++i) {
        if (in.take(']')) {
            if (i + 1 < header_fields) return in.fail_plain("a header array holds 8 or 9 fields");
            return true;
        }
        // A comma is required before every element but the first.
        if (i > 0 && !in.take(',')) return fail(in, "expected a comma or a closing bracket");
        if (!read_header_field(in, h, i)) return false;
    }
    if (!in.take(']')) return fail(in, "a header array holds 8 or 9 fields");
    return true;
}

}  // namespace

std::string_view removal_text(RemovalReason reason) {
    switch (reason) {
        case RemovalReason::OldVersion:
            return "SAVED GAME REMOVED: OLD VERSION";
        case RemovalReason::OtherGameData:
            return "SAVED GAME REMOVED: OTHER GAME DATA";
        case RemovalReason::Damaged:
            return "SAVED GAME REMOVED: DAMAGED";
    }
    morvi::internal_error("unknown removal reason");
}

// Any player count other than 2 names the one-player file: key "ab12" with 2 players gives
// "suspend-ab12-2p.bin".
std::string saved_game_file_name(std::string_view module_id, std::uint8_t players) {
    const std::string key = module_key(module_id);
    const char count = players == 2 ? '2' : '1';
    return key.empty() ? fmt::format("suspend-{}p.bin", count)
                       : fmt::format("suspend-{}-{}p.bin", key, count);
}

// The legacy name carries no player count; an empty key gives "suspend.bin".
std::string legacy_file_name(std::string_view module_id) {
    const std::string key = module_key(module_id);
    return key.empty() ? std::string("suspend.bin") : fmt::format("suspend-{}.bin", key);
}

std::optional<std::filesystem::path> saved_game_path(std::string_view module_id,
                                                     std::uint8_t players) {
    // Saved games sit in the folder of the controls configuration file, under their own file
    // names.
    auto path = datadir::controls_conf_path();
    if (!path) return std::nullopt;
    path->replace_filename(saved_game_file_name(module_id, players));
    return path;
}

morvi::Result<Header> parse_header(std::string_view text) {
    JsonReader in(text);
    Header h;
    const int c = in.peek();
    bool ok = false;
    if (c == '{' || c == '[') {
        in.consume();
        // enter and leave are paired around the container, and leave runs only when its whole
        // content was read.
        ok = in.enter() && (c == '{' ? read_header_object(in, h) : read_header_array(in, h));
        if (ok) in.leave();
    } else {
        fail(in, c < 0 ? "the header line is empty" : "the header is not an object or an array");
    }
    // Anything reported as left after the closing brace or bracket makes the line fail.
    if (ok && !in.at_end()) ok = fail(in, "trailing characters");
    if (!ok) return morvi::fail(in.error());
    return h;
}

// Always the object form with all nine keys in header_keys order; in the last format string "{}}}"
// is the placeholder followed by an escaped closing brace.
std::string write_header(const Header& h) {
    std::string out = "{\"app\":";
    snapshot::write_string(out, h.app);
    out += fmt::format(",\"format\":{},\"module\":", h.format);
    snapshot::write_string(out, h.module);
    out += ",\"data\":";
    snapshot::write_string(out, h.data);
    out +=
        fmt::format(",\"players\":{},\"stage\":{},\"score\":{},\"player\":{},\"other_score\":{}}}",
                    h.players, h.stage, h.score, h.player, h.other_score);
    return out;
}

// Each byte gives a value of 0 to 99: 45, 23 and 1 give 45 + 2300 + 10000 = 12345.
std::uint32_t bcd_score(std::uint8_t low, std::uint8_t middle, std::uint8_t high) {
    return morvi::bcd_value(low) + 100u * morvi::bcd_value(middle) +
           10000u * morvi::bcd_value(high);
}

// other_score is set only for a two-player game; otherwise it keeps Header's own value.
Header header_of(const GameState& game, const GameIdentity& identity) {
    Header h;
    h.app = std::string(app_version);
    h.format = saved_format;
    h.module = identity.module;
    h.data = identity.data;
    h.players = game.two_players ? 2 : 1;
    h.stage = game.stage;
    h.score = bcd_score(game.score_bcd[0], game.score_bcd[1], game.score_bcd[2]);
    h.player = game.player;
    if (game.two_players) {
        // The save area alternates the players' bytes. Only indexes below 16 are read, whatever
        // `player` holds; a byte past the area counts as zero.
        const std::size_t other = game.player ^ 1u;
        const auto& save = game.player_save;
        const auto at = [&](std::size_t i) -> std::uint8_t {
            return i < save.size() ? save[i] : 0;
        };
        h.other_score = bcd_score(at(other), at(other + 2), at(other + 4));
    }
    return h;
}

}  // namespace suspend
