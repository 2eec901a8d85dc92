// The JSON form of a game state, the body of a saved game: a compact writer, a strict pull
// reader, and the readers of every record nested in the state. One table of fields per
// record drives its writer and its readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/core/state.hpp"

namespace snapshot {

// Arrays and objects that may be open at once in one text, the outermost value included.
inline constexpr int max_open_levels = 127;

// A strict JSON reader over one text (RFC 8259, no extensions). It keeps one error: the
// first failure ends every read, and later calls only fail again.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Skips blank, tab, line feed and carriage return; the next character, or -1 at the end.
    int peek();
    // Consumes the character that peek gave.
    void consume() { ++pos_; }
    // Peeks, and consumes `c` when it is next; false otherwise (no error is set).
    bool take(char c);

    // Takes one of the open levels for an array or object; fails at the 128th.
    bool enter();
    void leave() { ++levels_left_; }

    // Reads a string whose opening quote has been consumed, escapes resolved; the view lives
    // until the next call on the reader.
    bool read_string(std::string_view& out);
    // The literal `word` (true, false, null) at the next token.
    bool expect_literal(std::string_view word);

    // A number token: its text, and whether it has a fraction or an exponent.
    struct Number {
        std::string_view text;
        bool negative = false;
        bool integral = true;  // no fraction and no exponent
        std::size_t at = 0;    // its place in the text
    };
    bool read_number(Number& out);
    // The number's value as a 64-bit float; fails when it is too large for one.
    bool number_value(const Number& n, double& out);

    // Skips one value of any depth, parsing it in full. With `counted` its arrays and objects
    // take open levels like any other; without, they take none (keys of the game state that
    // name no field). Iterative: no input can exhaust the stack.
    bool skip_value(bool counted);

    // Sets the error at the current position (or the end) and returns false.
    bool fail(std::string_view message) { return fail_at(pos_, message); }
    // The same at an earlier place of the text (the start of a value found wrong).
    bool fail_at(std::size_t at, std::string_view message);
    // Sets an error without a position (duplicate and missing fields) and returns false.
    bool fail_plain(std::string message);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Line and column (from 1) of a place in the text.
    std::pair<std::size_t, std::size_t> line_column(std::size_t at) const;
    bool at_end() { return peek() < 0; }

private:
    bool read_escape(std::string& buffer);
    bool check_utf8(std::string_view bytes);

    std::string_view text_;
    std::size_t pos_ = 0;
    int levels_left_ = max_open_levels + 1;
    std::string buffer_;
    std::string error_;
    std::vector<bool> skip_kinds_;  // the open containers of a skipped value: true = object
};

// --- float32 and text forms ---

// The written form of a finite float32: shortest round-trip digits, plain notation for
// decimal exponents -6 to 12, else the exponent form; "null" for a value that is not finite.
std::string float_text(float value);
// Appends a JSON string with the saved form's escapes.
void write_string(std::string& out, std::string_view text);

// --- the whole game state ---

// The compact JSON text of a game state. Refused when a float field is not finite, since the
// reader refuses the `null` that such a value would be written as.
morvi::Result<std::string> write_game_state(const GameState& state);
// The object form, from just after its "{" (one level already taken) to before its "}".
morvi::Result<GameState> read_game_state_map(JsonReader& in);
// The array form, from just after its "[" (one level already taken) to before its "]".
morvi::Result<GameState> read_game_state_seq(JsonReader& in);
// A whole body: white space, an object or array form, white space, the end of the text.
morvi::Result<GameState> read_game_state_body(std::string_view text);
// The checks that a state read from a saved game must pass before the engine runs it: the
// sizes of its memories and tables, and the indexes that address tables of fixed size.
morvi::Result<void> check_runnable(const GameState& state);
// The tables that a state copies from the running game's image and never changes (the tile
// animation's slots); they must be the image's, since the engine follows their addresses.
morvi::Result<void> check_image_tables(const GameState& state);

morvi::Result<Screen> read_screen(JsonReader& in);

// --- stage and main-line timing ---

void write_stage_timing(std::string& out, const StageTiming& timing);
morvi::Result<StageTiming> read_stage_timing(JsonReader& in);
morvi::Result<std::deque<StageTiming>> read_restart_timing(JsonReader& in);
morvi::Result<std::optional<StageTiming>> read_default_restart_timing(JsonReader& in);

// Each writes a stretch of its ring's records, a comma before each unless `first`.
void write_timeout_timing(std::string& out, std::deque<TimeoutTiming>::const_iterator begin,
                          std::deque<TimeoutTiming>::const_iterator end, bool first);
void write_warp_timing(std::string& out, std::deque<WarpTiming>::const_iterator begin,
                       std::deque<WarpTiming>::const_iterator end, bool first);
void write_exit_timing(std::string& out, std::deque<ExitTiming>::const_iterator begin,
                       std::deque<ExitTiming>::const_iterator end, bool first);
void write_bonus_timing(std::string& out, std::deque<BonusTiming>::const_iterator begin,
                        std::deque<BonusTiming>::const_iterator end, bool first);
morvi::Result<std::deque<TimeoutTiming>> read_timeout_timing(JsonReader& in);
morvi::Result<std::deque<WarpTiming>> read_warp_timing(JsonReader& in);
morvi::Result<std::deque<ExitTiming>> read_exit_timing(JsonReader& in);
morvi::Result<std::deque<BonusTiming>> read_bonus_timing(JsonReader& in);

void write_sprite_swap_timing(std::string& out, const SpriteSwapTiming& timing);
morvi::Result<SpriteSwapTiming> read_sprite_swap_timing(JsonReader& in);
morvi::Result<std::deque<SpriteSwapTiming>> read_swap_timing(JsonReader& in);

morvi::Result<MainLine> read_main_line(JsonReader& in);
morvi::Result<WideStats> read_wide_stats(JsonReader& in);

// --- the legacy model's lists and the register mirrors ---

morvi::Result<std::vector<Enemy>> read_enemies(JsonReader& in);
morvi::Result<std::vector<EnemySpawn>> read_enemy_spawns(JsonReader& in);
morvi::Result<std::vector<DebrisParticle>> read_particles(JsonReader& in);
morvi::Result<std::vector<PowerupItem>> read_items(JsonReader& in);
morvi::Result<std::vector<Projectile>> read_projectiles(JsonReader& in);
morvi::Result<EnemyKind> read_enemy_kind(JsonReader& in);
morvi::Result<EnemyState> read_enemy_state(JsonReader& in);
morvi::Result<VicFrame> read_vic_frame(JsonReader& in);

// --- the sound driver ---

void write_driver(std::string& out, const Driver& driver);
morvi::Result<Driver> read_driver(JsonReader& in);
morvi::Result<std::optional<std::pair<Driver, Driver>>> read_split_sound(JsonReader& in);

// --- the ybx hack and engine B ---

morvi::Result<std::optional<YbxState>> read_ybx(JsonReader& in);
morvi::Result<std::optional<EngineB>> read_engine_b(JsonReader& in);

void write_type_record(std::string& out, const std::optional<engine_b::TypeRecord>& record);
morvi::Result<std::vector<std::optional<engine_b::TypeRecord>>> read_types(JsonReader& in);
morvi::Result<std::optional<engine_b::TypeRecord>> read_type_record(JsonReader& in);
morvi::Result<engine_b::Sprites> read_sprites(JsonReader& in);
morvi::Result<engine_b::Water> read_water(JsonReader& in);
morvi::Result<engine_b::Platforms> read_platforms(JsonReader& in);

// Each writes the member `header` or `spawns` of the enclosing object, a comma before it
// unless `first`.
void write_stage_header(std::string& out, const engine_b::StageHeader& header, bool first);
void write_spawns(std::string& out, const std::vector<engine_b::Spawn>& spawns, bool first);
morvi::Result<std::optional<std::pair<std::uint8_t, engine_b::Stage>>> read_loaded_stage(
    JsonReader& in);
morvi::Result<engine_b::Current> read_current(JsonReader& in);
morvi::Result<engine_b::StageHeader> read_stage_header(JsonReader& in);
morvi::Result<std::vector<engine_b::Spawn>> read_spawns(JsonReader& in);
morvi::Result<std::vector<engine_b::MapRecord>> read_map_records(JsonReader& in);

morvi::Result<std::optional<engine_b::RuvoMemory>> read_ruvo_memory(JsonReader& in);
// The layout and table parts of the engine memory record, which keeps them in its own fields.
morvi::Result<engine_b::RuvoMemory> read_ruvo_layout(JsonReader& in);
morvi::Result<engine_b::RuvoMemory> read_tables(JsonReader& in);

}  // namespace snapshot
