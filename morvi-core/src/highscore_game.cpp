// The AUTHENTIC presentation's phases: the title program, the pause, the in-game program's own
// start screen with its choice of one or two players, the game, and the original high-score
// program run on its machine after each game.
#include "morvi/core/highscore_game.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/tileanim.hpp"

namespace authentic {
namespace {

constexpr std::uint64_t screen_columns = 40;
constexpr std::uint8_t text_end = 0xff;
constexpr std::uint64_t unlimited = ~std::uint64_t{0};
constexpr std::uint16_t whole_screen_copy = 1600;

// The start screen's texts: image address, screen row and column.
struct StartText {
    morvi::Addr from;
    std::uint64_t row;
    std::uint64_t column;
};
constexpr std::array<StartText, 4> start_texts{{
    {addr::start_text_1, 0, 0},
    {addr::start_text_2, 1, 10},
    {addr::start_text_3, 3, 9},
    {addr::start_text_4, 4, 2},
}};

// Stages whose set-up the start screen borrows: its colours, then its map and status line;
// the stage it leaves for the game's start.
constexpr std::uint32_t start_colours_stage = 12;
constexpr std::uint32_t start_map_stage = 39;
constexpr std::uint32_t start_stage_after = 2;
constexpr std::size_t start_colour_cells = 200;  // rows 0 to 4
constexpr std::uint8_t start_colour = 5;
constexpr int start_animation_steps = 19;

// Lives of a module's game; the original's come from its image.
constexpr std::uint8_t module_lives = 3;

// What the high-score program is started with.
constexpr std::uint8_t port_direction = 0x2f;
constexpr std::uint8_t port_value = 0x37;
constexpr std::size_t sprite_copy = 2048;
constexpr std::uint8_t key_wait_return_low = 0xec;  // JSR at $33EA: return address $33EC
constexpr std::uint8_t key_wait_return_high = 0x33;
constexpr std::uint8_t key_wait_stack_limit = 0xfd;

// C64 key positions beside the map: SPACE for the item action, F1.
constexpr KeyMapEntry space_key{0, 7, 4};
constexpr KeyMapEntry f1_key{0, 0, 4};

// The game's input record of a tick: only the six actions, never start, give-up, the stage
// skips or the cheats.
FrameInput frame_input(const AuthenticInput& in) {
    FrameInput f;
    f.left = static_cast<std::uint8_t>(in.left);
    f.right = static_cast<std::uint8_t>(in.right);
    f.duck = static_cast<std::uint8_t>(in.duck);
    f.jump = static_cast<std::uint8_t>(in.jump);
    f.fire = static_cast<std::uint8_t>(in.fire);
    f.item = static_cast<std::uint8_t>(in.item);
    return f;
}

// Which game the start screen's keys ask for this tick: none, one player or two.
enum class StartChoice : std::uint8_t { None, OnePlayer, TwoPlayers };

StartChoice start_choice(bool one, bool two, bool fire) {
    if (one && two) return fire ? StartChoice::OnePlayer : StartChoice::None;
    if (one) return StartChoice::OnePlayer;
    if (two) return StartChoice::TwoPlayers;
    return fire ? StartChoice::OnePlayer : StartChoice::None;
}

StageTiming authentic_timing(std::uint64_t post_fire, std::uint64_t death_wait) {
    StageTiming t;
    t.post_fire = post_fire;
    t.swap_wait = 0;
    t.setup_wait = 2;
    t.death_wait = death_wait;
    t.banner_steps = {23, 23, 24, 23};
    t.banner_cut = 243;
    t.end_pre = true;
    t.tail_pre = true;
    t.banner_lost = 1;
    // Every other field is 0 or false; this is the only one whose default is not.
    t.vars_after = 0;
    return t;
}

// Copies `bytes` into the machine's memory at `at`; the copies here are of fixed sizes that
// fit below $FFFF.
void put(morvi::Mem64& mem, morvi::Addr at, std::span<const std::uint8_t> bytes) {
    morvi::check(mem.write(at, bytes).has_value(), "a high-score memory copy fits the memory");
}

// The score file's table, none when the file is missing, unreadable or of another form.
std::optional<ScoreTable> read_score_table(const std::filesystem::path& path) {
    const auto read = morvi::read_file_limited(path, score_file_size);
    if (!read || !read->fits() || !is_score_file(read->bytes)) return std::nullopt;
    ScoreTable table{};
    std::copy(read->bytes.begin() + 2, read->bytes.end(), table.begin());
    return table;
}

std::vector<std::uint8_t> score_file(const ScoreTable& table) {
    std::vector<std::uint8_t> file(score_file_size);
    file[0] = morvi::lo(score_area_address);
    file[1] = morvi::hi(score_area_address);
    std::copy(table.begin(), table.end(), file.begin() + 2);
    return file;
}

// Merges the program's table into what the score file holds now, under the folder's lock, so
// that an entry that another run saved since this one read the file stays. The file's table
// afterwards.
morvi::Result<std::optional<ScoreTable>> save_table(const std::filesystem::path& path,
                                                    TableSave save,
                                                    std::chrono::milliseconds wait) {
    SaveOutcome outcome;
    auto written =
        fileio::rewrite_under_lock(path, wait, [&]() -> morvi::Result<fileio::Rewritten> {
            save.theirs = read_score_table(path);
            outcome = merge_score_table(save);
            if (!outcome.write) return fileio::Rewritten{};
            return fileio::Rewritten(score_file(*outcome.write));
        });
    if (!written) return morvi::fail(written.error());
    if (outcome.replaced) {
        fmt::print(stderr,
                   "morvi-app: the high scores that another run saved in {} were replaced: the "
                   "high-score program's table could not be merged with them\n",
                   path.string());
    }
    return outcome.write ? outcome.write : save.theirs;
}

void report_failed_save(const std::filesystem::path& path, std::string_view why,
                        std::optional<std::string>& notice) {
    fmt::print(stderr, "morvi-app: could not save the high scores to {}: {}\n", path.string(), why);
    notice = "COULD NOT SAVE THE HIGH SCORES";
}

// Memory from `first` to `last` of `from` into `to`.
void copy_range(const morvi::Mem64& from, morvi::Mem64& to, morvi::Addr first, morvi::Addr last) {
    for (std::uint32_t a = first; a <= last; ++a) {
        const auto address = static_cast<morvi::Addr>(a);
        to.set(address, from.byte(address));
    }
}

// ---------------------------------------------------------------- merging saved tables

// How a row holds its score: three BCD bytes either way round, or six digit codes either way
// round (a digit's code is digit_base plus the digit).
enum class ScoreForm : std::uint8_t { BcdLowFirst, BcdHighFirst, DigitsHighFirst, DigitsLowFirst };

constexpr std::size_t bcd_width = 3;
constexpr std::size_t digits_width = 6;
constexpr std::uint8_t max_digit = 9;

// One reading of a table: `rows` rows of `row_size` bytes from `offset`, the program's new row
// at `index`, its score at `at` in a row in `form`. Bytes outside the rows are not the table's.
struct Layout {
    std::size_t offset = 0;
    std::size_t row_size = 0;
    std::size_t rows = 0;
    std::size_t index = 0;
    std::size_t at = 0;
    ScoreForm form = ScoreForm::BcdLowFirst;
    std::uint8_t digit_base = 0;

    std::size_t row_start(std::size_t row) const { return offset + row * row_size; }
    std::size_t end() const { return row_start(rows); }
};

using Digits = std::array<std::uint8_t, digits_width>;  // the highest digit first

Digits digits_of(const std::array<std::uint8_t, 3>& bcd) {
    Digits d{};
    for (std::size_t i = 0; i < bcd_width; ++i) {
        const std::uint8_t pair = bcd[bcd_width - 1 - i];
        d[2 * i] = static_cast<std::uint8_t>(pair >> 4);
        d[2 * i + 1] = static_cast<std::uint8_t>(pair & 0x0f);
    }
    return d;
}

// The bytes of a row.
std::span<const std::uint8_t> table_row(const ScoreTable& t, const Layout& l, std::size_t row) {
    return std::span<const std::uint8_t>(t).subspan(l.row_start(row), l.row_size);
}

// A row's score as a number, none when its bytes hold no score of the layout's form.
std::optional<std::uint32_t> row_score(std::span<const std::uint8_t> row, const Layout& l) {
    const auto bytes = row.subspan(l.at);
    Digits d{};
    switch (l.form) {
        case ScoreForm::BcdLowFirst:
        case ScoreForm::BcdHighFirst: {
            std::array<std::uint8_t, 3> bcd{bytes[0], bytes[1], bytes[2]};
            if (l.form == ScoreForm::BcdHighFirst) std::swap(bcd[0], bcd[2]);
            d = digits_of(bcd);
            break;
        }
        case ScoreForm::DigitsHighFirst:
        case ScoreForm::DigitsLowFirst:
            for (std::size_t k = 0; k < digits_width; ++k) {
                const std::uint8_t code =
                    bytes[l.form == ScoreForm::DigitsHighFirst ? k : digits_width - 1 - k];
                if (code < l.digit_base) return std::nullopt;
                d[k] = static_cast<std::uint8_t>(code - l.digit_base);
            }
            break;
    }
    std::uint32_t value = 0;
    for (const auto digit : d) {
        if (digit > max_digit) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::uint32_t score_value(const std::array<std::uint8_t, 3>& bcd) {
    std::uint32_t value = 0;
    for (const auto digit : digits_of(bcd)) value = value * 10 + digit;
    return value;
}

// Whether every row of the table holds a score and the scores never rise down the table.
bool in_score_order(const ScoreTable& t, const Layout& l) {
    std::optional<std::uint32_t> above;
    for (std::size_t row = 0; row < l.rows; ++row) {
        const auto score = row_score(table_row(t, l, row), l);
        if (!score || (above && *score > *above)) return false;
        above = score;
    }
    return true;
}

bool same_bytes(const ScoreTable& a, std::size_t a_from, const ScoreTable& b, std::size_t b_from,
                std::size_t count) {
    return std::equal(a.begin() + static_cast<std::ptrdiff_t>(a_from),
                      a.begin() + static_cast<std::ptrdiff_t>(a_from + count),
                      b.begin() + static_cast<std::ptrdiff_t>(b_from));
}

// Whether `after` is `from` with a row inserted at the layout's index: the rows above it and
// the bytes outside the rows unchanged, the rows below it moved down one, the last dropped.
bool is_insertion(const ScoreTable& from, const ScoreTable& after, const Layout& l) {
    const std::size_t at = l.row_start(l.index);
    const std::size_t moved = l.end() - at - l.row_size;
    return same_bytes(from, 0, after, 0, at) &&
           same_bytes(from, at, after, at + l.row_size, moved) &&
           same_bytes(from, l.end(), after, l.end(), score_table_size - l.end());
}

// The ways of reading `ours` as `start` with one row inserted, without the score's place:
// every offset, row size, row count and index that fit. For each row size a running count of
// the bytes that equal the byte one row further on keeps each test constant in time.
std::vector<Layout> insertions(const ScoreTable& start, const ScoreTable& ours) {
    std::vector<Layout> found;
    std::size_t first = 0;
    while (first < score_table_size && start[first] == ours[first]) ++first;
    if (first == score_table_size) return found;
    std::size_t last = score_table_size - 1;
    while (start[last] == ours[last]) --last;

    std::array<std::size_t, score_table_size + 1> moved_equal{};
    for (std::size_t size = 1; size <= score_table_size; ++size) {
        for (std::size_t x = 0; x + size < score_table_size; ++x) {
            moved_equal[x + 1] = moved_equal[x] + (start[x] == ours[x + size] ? 1 : 0);
        }
        for (std::size_t offset = 0; offset <= first; ++offset) {
            const std::size_t max_rows = (score_table_size - offset) / size;
            for (std::size_t index = 0; offset + index * size <= first && index < max_rows;
                 ++index) {
                // Rows from the one past the last changed byte on: the tail is unchanged.
                const std::size_t min_rows = std::max(index + 1, (last - offset) / size + 1);
                for (std::size_t rows = min_rows; rows <= max_rows; ++rows) {
                    const std::size_t from = offset + index * size;
                    const std::size_t to = offset + (rows - 1) * size;
                    if (moved_equal[to] - moved_equal[from] != to - from) break;
                    found.push_back({offset, size, rows, index, 0, ScoreForm::BcdLowFirst, 0});
                }
            }
        }
    }
    return found;
}

// The same insertion with every place and form of the score that the new row holds.
std::vector<Layout> with_score(const Layout& insertion, const ScoreTable& ours,
                               const std::array<std::uint8_t, 3>& score) {
    std::vector<Layout> found;
    const std::uint32_t wanted = score_value(score);
    const Digits digits = digits_of(score);
    constexpr std::array<ScoreForm, 4> forms{ScoreForm::BcdLowFirst, ScoreForm::BcdHighFirst,
                                             ScoreForm::DigitsHighFirst, ScoreForm::DigitsLowFirst};
    for (const auto form : forms) {
        const bool bcd = form == ScoreForm::BcdLowFirst || form == ScoreForm::BcdHighFirst;
        const std::size_t width = bcd ? bcd_width : digits_width;
        for (std::size_t at = 0; at + width <= insertion.row_size; ++at) {
            Layout l = insertion;
            l.at = at;
            l.form = form;
            if (!bcd) {
                // The code of the first digit gives the codes' base.
                const std::size_t p = l.row_start(l.index) + at;
                const std::size_t first = form == ScoreForm::DigitsHighFirst ? p : p + width - 1;
                if (ours[first] < digits[0]) continue;
                l.digit_base = static_cast<std::uint8_t>(ours[first] - digits[0]);
            }
            if (row_score(table_row(ours, l, l.index), l) == wanted) found.push_back(l);
        }
    }
    return found;
}

using RowBytes = std::vector<std::uint8_t>;

RowBytes row_bytes(const ScoreTable& t, const Layout& l, std::size_t row) {
    const auto bytes = table_row(t, l, row);
    return {bytes.begin(), bytes.end()};
}

// The file's table with the program's entry in it under one layout, none when the layout does
// not explain all four tables.
std::optional<ScoreTable> merge_under(const TableSave& s, const Layout& l) {
    const ScoreTable& theirs = *s.theirs;
    for (const ScoreTable* t : {&s.start, &s.before, &s.ours, &theirs}) {
        if (!in_score_order(*t, l)) return std::nullopt;
    }
    // Bytes outside the rows are the program's own, the same in every run's table.
    if (!same_bytes(s.start, 0, theirs, 0, l.offset) ||
        !same_bytes(s.start, l.end(), theirs, l.end(), score_table_size - l.end())) {
        return std::nullopt;
    }
    // An earlier save of this run put the same entry in at the same place.
    const std::uint32_t score = *row_score(table_row(s.ours, l, l.index), l);
    std::optional<RowBytes> earlier;
    if (s.before != s.start) {
        if (!is_insertion(s.start, s.before, l) ||
            row_score(table_row(s.before, l, l.index), l) != score) {
            return std::nullopt;
        }
        earlier = row_bytes(s.before, l, l.index);
    }

    std::vector<RowBytes> rows;
    for (std::size_t row = 0; row < l.rows; ++row) rows.push_back(row_bytes(theirs, l, row));
    if (earlier) {
        if (const auto it = std::ranges::find(rows, *earlier); it != rows.end()) rows.erase(it);
    }
    // Below every row of an equal or higher score: the rows that came in first stay first.
    // Every row holds a score: the file's table is in score order.
    std::size_t place = 0;
    while (place < rows.size() && *row_score(rows[place], l) >= score) ++place;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(place), row_bytes(s.ours, l, l.index));
    rows.resize(l.rows);

    ScoreTable merged = theirs;
    for (std::size_t row = 0; row < l.rows; ++row) {
        std::copy(rows[row].begin(), rows[row].end(),
                  merged.begin() + static_cast<std::ptrdiff_t>(l.row_start(row)));
    }
    return merged;
}

// Whether a row of `from` stands lower in `to`, where `from` held another row: a row that
// moved shows how long the rows are and where they begin. A change that stays inside one row
// shows neither, and neither do rows that equal the row above them.
bool rows_moved(const ScoreTable& from, const ScoreTable& to, const Layout& l) {
    for (std::size_t row = 1; row < l.rows; ++row) {
        const auto now = table_row(to, l, row);
        if (std::ranges::equal(now, table_row(from, l, row))) continue;
        for (std::size_t above = 0; above < row; ++above) {
            if (std::ranges::equal(now, table_row(from, l, above))) return true;
        }
    }
    return false;
}

// The merged table when the layouts that explain the tables, and that some moved rows show,
// merge them alike.
std::optional<ScoreTable> merge_tables(const TableSave& s) {
    std::optional<ScoreTable> merged;
    for (const auto& insertion : insertions(s.start, s.ours)) {
        if (!rows_moved(s.start, s.ours, insertion) && !rows_moved(s.start, *s.theirs, insertion)) {
            continue;
        }
        for (const auto& layout : with_score(insertion, s.ours, s.score)) {
            const auto candidate = merge_under(s, layout);
            if (!candidate) continue;
            if (merged && *merged != *candidate) return std::nullopt;
            merged = candidate;
        }
    }
    return merged;
}

}  // namespace

SaveOutcome merge_score_table(const TableSave& save) {
    if (!save.theirs || *save.theirs == save.before || *save.theirs == save.ours) {
        return {save.ours, false};
    }
    if (save.ours == save.before) return {};
    const auto merged = merge_tables(save);
    if (!merged) return {save.ours, true};
    if (*merged == *save.theirs) return {};
    return {*merged, false};
}

bool is_score_file(std::span<const std::uint8_t> file) {
    return file.size() == score_file_size && file[0] == morvi::lo(score_area_address) &&
           file[1] == morvi::hi(score_area_address);
}

ScoreArea build_score_area(std::span<const std::uint8_t> ingame, std::span<const std::uint8_t> atg,
                           const std::optional<std::vector<std::uint8_t>>& saved) {
    ScoreArea area{};
    morvi::check(ingame.size() >= score_area_address + score_area_size,
                 "ingame.bin holds 64K (checked when it is read)");
    std::copy_n(ingame.begin() + score_area_address, score_area_size, area.begin());
    // The disk's table wins over the image's, the player's saved one over both.
    if (is_score_file(atg)) std::copy(atg.begin() + 2, atg.end(), area.begin());
    if (saved && is_score_file(*saved)) std::copy(saved->begin() + 2, saved->end(), area.begin());
    return area;
}

StageTiming start_timing() { return authentic_timing(37, 28); }

StageTiming restart_timing() { return authentic_timing(76, 23); }

void put_image_text(GameState& state, std::span<const std::uint8_t> image, morvi::Addr from,
                    std::uint64_t row, std::uint64_t column) {
    const std::uint64_t start = row * screen_columns + column;
    // A text without its end stops at the image's end; cells past the screen are skipped by
    // the store itself while the reading goes on.
    for (std::size_t at = from, i = 0; at < image.size(); ++at, ++i) {
        if (image[at] == text_end) return;
        hud::put_char(state, start + i, image[at]);
    }
}

}  // namespace authentic

using namespace authentic;

// The in-game program's start screen over a new game: stage 12's colours, stage 39's map and
// status line, the four text rows of the image, and the timers and player position cleared.
void GameState::prepare_title_screen() {
    flag_0431 = 0xff;
    music_paused = 0xff;

    stage = start_colours_stage;
    set_stage_colours();

    stage = start_map_stage;
    vic_irq_enable = 1;
    setup_hud(0, unlimited);
    build_stage_map();
    init_screen_colours(0, 1);

    const auto image = detail::game_image();
    for (const auto& text : start_texts) {
        put_image_text(*this, image.bytes(), text.from, text.row, text.column);
    }
    std::fill_n(color_ram.begin(), start_colour_cells, start_colour);

    timer_subsecond = 0;
    timer_seconds_low = 0;
    timer_seconds_high = 0;
    time = 0;
    player_x_low = 0;
    player_y_c64 = 0;
    en.spr_xy[0] = 0;
    en.spr_xy[1] = 0;

    for (int i = 0; i < start_animation_steps; ++i) tileanim::step_counters(*this);

    stage = start_stage_after;
    flag_0431 = 0;
    title_active = true;
}

void AuthenticGame::step(const AuthenticInput& input) {
    const FrameInput frame = frame_input(input);

    if (auto* title = std::get_if<Title>(&phase)) {
        title::run_frame(*title->machine, input.fire);
        if (title->machine->state == TitleState::Finished) phase = Pause{};
        return;
    }
    if (auto* pause = std::get_if<Pause>(&phase)) {
        // The tick that builds the start screen does not step it.
        pause->pause_ticks += 1;
        if (pause->pause_ticks >= pause_length) new_start_screen();
        return;
    }
    if (auto* game = std::get_if<Game>(&phase)) {
        GameState& s = game->state;
        if (game->start_screen) {
            // The original start screen runs its raster and main routines only, not the rest
            // of the game's step.
            s.latch_vic_frame();
            s.run_irq_frame(frame);
            s.run_main_logic();
            const auto choice = start_choice(input.one, input.two, s.joystick_fire != 0);
            if (choice != StartChoice::None) start_game(choice == StartChoice::TwoPlayers);
            return;
        }
        s.step(frame);
        if (s.game_over || s.high_score_due) {
            GameState finished = std::move(s);
            enter_high_score(std::move(finished));
        }
        return;
    }
    step_high_score(input);
}

void AuthenticGame::new_start_screen() {
    phase = Pause{};
    GameState s = GameState::create();
    s.prepare_title_screen();
    // With one player of two out, the game waits here for the high-score program instead of
    // going on with the other player.
    s.hold_for_high_score = true;
    phase = Game{std::move(s), true};
}

// Leaves the start screen as the in-game program does when 1, 2 or fire is pressed ($1580's
// screen): a fresh game on stage 1 with the AUTHENTIC stage timings.
void AuthenticGame::start_game(bool two) {
    auto& game = std::get<Game>(phase);
    GameState& s = game.state;
    s.title_active = false;

    // The screen copy finishes, a column scroll left pending first.
    if (s.column_scroll_pending) {
        s.column_scroll_pending = false;
        s.scroll_copy_done = 0;
        s.scroll_copy(std::min(s.scroll_split_tiles, s.scroll_split));
    }
    s.scroll_copy(whole_screen_copy);

    s.two_players = two;
    s.active_player = two ? 0 : 1;
    s.player = 0;
    s.music_paused = 0;

    const std::uint8_t lives =
        (s.engine_b || s.ybx) ? module_lives : detail::game_image().wrapped(addr::lives);
    s.lives_c64 = lives;
    s.lives = lives;

    // Bytes 12 and 13 mark the players out of the game: one player marks the second out.
    s.player_save = {0, 0, 0, 0,     0,     0, 0,
                     0, 1, 1, lives, lives, 0, static_cast<std::uint8_t>(two ? 0 : 1),
                     0, 0};

    s.spawn_variant = 0;
    s.st_2169 = 0;
    s.st_046d = 0;
    s.stage = 1;
    s.exit_1579 = true;
    s.screen = Screen::InGame;
    s.legacy_model = false;
    s.first_in_game_tick = false;
    s.confirm_banner = false;
    s.timer_subsecond = morvi::wrap8(s.timer_subsecond + 1);
    s.banner_fire_skips = true;

    s.restart_timing.push_front(authentic::start_timing());
    s.default_restart_timing = authentic::restart_timing();
    s.restart_stage();
    game.start_screen = false;
}

void AuthenticGame::enter_high_score(GameState finished) {
    phase = Pause{};

    // The program and the sound driver code it calls come from the driver's memory.
    std::vector<std::uint8_t> bytes(morvi::Mem64::size, 0);
    const auto driver = finished.sound.mem.all();
    std::copy_n(driver.begin(), std::min(driver.size(), bytes.size()), bytes.begin());
    morvi::Mem64 mem(bytes);

    // Another run on the same configuration folder may have saved its table since this one
    // read the file: the program takes the table the file holds now, by the rule of the start,
    // with what this run's earlier saves could not write put in first.
    save_unsaved();
    if (scores_path) {
        if (const auto table = read_score_table(*scores_path)) {
            std::copy(table->begin(), table->end(), score_area.begin());
        }
    }
    put(mem, score_area_address, score_area);
    const auto sprites = std::span<const std::uint8_t>(finished.sprite_mem)
                             .first(std::min(sprite_copy, finished.sprite_mem.size()));
    put(mem, addr::hs_sprites, sprites);
    put(mem, addr::hs_screen, finished.screen_ram);
    put(mem, addr::hs_score, finished.score_bcd);

    // The stage, and its shown number where the program's own table expects it; the image
    // address wraps at 16 bits.
    const auto stage = static_cast<std::uint8_t>(std::min<std::uint32_t>(finished.stage, 255));
    mem.set(addr::hs_stage, stage);
    const morvi::Addr base = finished.engine_b ? addr::display_numbers_engine_b
                             : finished.ybx    ? addr::display_numbers_ybx
                                               : addr::display_numbers;
    mem.set(static_cast<morvi::Addr>(addr::display_numbers + stage),
            detail::game_image().wrapped(base, finished.stage));

    mem.set(addr::hs_player, finished.player);
    mem.set(addr::hs_flag_0401, 0);
    mem.set(addr::hs_key_count, 0);
    // The processor port and the return address that the caller's JSR left.
    mem.set(0x0000, port_direction);
    mem.set(0x0001, port_value);
    const auto return_last_byte = static_cast<morvi::Addr>(highscore::caller_return - 1);
    mem.set(addr::hs_caller_low, morvi::lo(return_last_byte));
    mem.set(addr::hs_caller_high, morvi::hi(return_last_byte));

    HighScoreSetup setup;
    setup.fine_scroll = finished.scroll_fine & 7;
    setup.background = finished.en.vic_bg0 & 15;
    setup.multicolour1 = finished.en.vic_bg1 & 15;
    setup.multicolour2 = finished.vic_bg2 & 15;
    auto machine = std::make_unique<HighScoreMachine>(HighScoreMachine::make(setup));
    machine->mem = mem;
    machine->colour_ram.fill(0);
    std::copy(finished.color_ram.begin(), finished.color_ram.end(), machine->colour_ram.begin());

    auto lines = std::make_shared<LineBuffer>();
    if (make_highscore_lines != nullptr) machine->line_callback = make_highscore_lines(lines);

    key_wait_ticks = no_key_wait;
    ScoreTable start{};
    std::copy_n(score_area.begin(), start.size(), start.begin());
    phase = HighScore{std::move(finished), std::move(machine), std::move(lines), start, start,
                      std::nullopt};
}

void AuthenticGame::step_high_score(const AuthenticInput& input) {
    auto& hs = std::get<HighScore>(phase);
    HighScoreMachine& m = *hs.machine;

    const auto bit = [](bool held, int n) { return held ? 1 << n : 0; };
    const int joystick = bit(input.jump, 0) | bit(input.duck, 1) | bit(input.left, 2) |
                         bit(input.right, 3) | bit(input.fire, 4);

    std::array<std::uint8_t, 8> matrix{};
    const auto press = [&matrix](const KeyMapEntry& key) {
        auto& column = matrix[static_cast<std::size_t>(key.column & 7)];
        column = static_cast<std::uint8_t>(column | 1 << (key.row & 7));
    };
    if (input.key_held) {
        for (const auto& entry : key_map) {
            if (input.key_held(entry.key)) press(entry);
        }
    }
    if (input.item) press(space_key);
    // F1 belongs to the program only while it waits for a key; otherwise it opens the menu.
    if (key_wait_ticks < f1_wait_limit && input.f1) press(f1_key);

    m.key_matrix = matrix;
    m.joystick = static_cast<std::uint8_t>(joystick);
    m.frame_done = false;
    highscore::run_frame(m);

    if (m.error) {
        fmt::print(stderr, "morvi-app: AUTHENTIC high score screen stopped: {}\n", *m.error);
    }

    // The key-wait loop, or a routine that it called, is running.
    const auto stack = [&m](int n) {
        return m.mem.byte(static_cast<morvi::Addr>(0x100 + m.sp + n));
    };
    const bool waiting = m.pc >= addr::hs_key_wait_first && m.pc <= addr::hs_key_wait_last;
    const bool called_from_wait = m.sp < key_wait_stack_limit && m.pc >= addr::hs_called_first &&
                                  m.pc <= addr::hs_called_last && stack(1) == key_wait_return_low &&
                                  stack(2) == key_wait_return_high;
    if (waiting || called_from_wait) {
        key_wait_ticks = 0;
    } else if (key_wait_ticks != no_key_wait) {
        key_wait_ticks += 1;
    }

    // Every saved file goes to the one score file, in turn.
    auto saved = std::exchange(m.saved_files, {});
    for (const auto& file : saved) {
        if (scores_path) save_program_file(hs, file);
    }

    if (m.frame_done && !m.finished && !m.error) return;
    leave_high_score();
}

void AuthenticGame::save_program_file(HighScore& hs, std::span<const std::uint8_t> file) {
    const auto& path = *scores_path;
    if (!is_score_file(file)) {
        // Not a table: written as the program saved it.
        const auto written = fileio::rewrite_under_lock(
            path, save_wait, [file]() -> morvi::Result<fileio::Rewritten> {
                return fileio::Rewritten(std::vector<std::uint8_t>(file.begin(), file.end()));
            });
        if (!written) report_failed_save(path, written.error(), notice);
        return;
    }
    TableSave save{hs.start, hs.before, {}, std::nullopt, hs.game.score_bcd};
    std::copy(file.begin() + 2, file.end(), save.ours.begin());
    const auto table = save_table(path, save, save_wait);
    if (!table) {
        report_failed_save(path, table.error(), notice);
        // Kept to be saved again; a later save of the same run of the program replaces it,
        // since the program's table holds what the earlier one did.
        if (hs.kept_save) {
            unsaved.back() = save;
        } else {
            unsaved.push_back(save);
            hs.kept_save = true;
        }
        return;
    }
    if (hs.kept_save) {
        unsaved.pop_back();
        hs.kept_save = false;
    }
    hs.before = save.ours;
    hs.file_table = *table;
    // The file took a save: what earlier ones could not write goes in as well.
    save_unsaved();
}

void AuthenticGame::save_unsaved() {
    if (!scores_path) return;
    while (!unsaved.empty()) {
        const auto table = save_table(*scores_path, unsaved.front(), save_wait);
        if (!table) {
            report_failed_save(*scores_path, table.error(), notice);
            return;
        }
        const auto written = std::move(unsaved.front());
        unsaved.erase(unsaved.begin());
        // The running program's save was the last of them: its next one merges from here.
        if (auto* hs = std::get_if<HighScore>(&phase); hs && hs->kept_save && unsaved.empty()) {
            hs->kept_save = false;
            hs->before = written.ours;
            hs->file_table = *table;
        }
    }
}

void AuthenticGame::leave_high_score() {
    key_wait_ticks = no_key_wait;
    HighScore hs = std::move(std::get<HighScore>(phase));
    phase = Pause{};
    const morvi::Mem64& mem = hs.machine->mem;

    const auto area = mem.range(score_area_address, score_area_size);
    morvi::check(area.has_value(), "the score area lies inside the memory");
    std::copy(area->begin(), area->end(), score_area.begin());
    // What the score file holds, with the other runs' entries, is the table from now on.
    if (hs.file_table) std::copy(hs.file_table->begin(), hs.file_table->end(), score_area.begin());

    if (hs.game.game_over) {
        new_start_screen();
        return;
    }
    // The game goes on with the sound state in which the program left the driver.
    GameState s = std::move(hs.game);
    copy_range(mem, s.sound.mem, addr::driver_zp_first, addr::driver_zp_last);
    copy_range(mem, s.sound.mem, addr::driver_first, addr::driver_last);
    s.sound.sid = hs.machine->sid;
    s.high_score_due = false;
    s.restart_stage();
    phase = Game{std::move(s), false};
}
