// The AUTHENTIC presentation's phases: the title program, the pause, the in-game program's own
// start screen with its choice of one or two players, the game, and the original high-score
// program run on its machine after each game.
#include "morvi/core/highscore_game.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "detail/addr.hpp"
#include "detail/game_image.hpp"
#include "detail/screen.hpp"
#include "morvi/base/bytes.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/streams.hpp"
#include "morvi/core/hud.hpp"
#include "morvi/core/tileanim.hpp"

namespace authentic {
namespace {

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

void print_failed_save(const std::filesystem::path& path, std::string_view why) {
    morvi::write_stream(
        morvi::StandardStream::Error,
        fmt::format("morvi-app: could not save the high scores to {}: {}\n", path.string(), why));
}

void report_failed_save(const std::filesystem::path& path, std::string_view why,
                        std::optional<std::string>& notice) {
    print_failed_save(path, why);
    notice = "COULD NOT SAVE THE HIGH SCORES";
}

// One SAVE and what its merge found: the file's table at the attempt, and what was written.
struct MergedSave {
    TableSave save;
    SaveOutcome outcome;
};

// One SAVE as a save of the score file: the program's table merged into what the file holds at
// the attempt, so that an entry that another run saved since this one read the file stays.
fileio::KeptSave file_save(const std::filesystem::path& path, std::shared_ptr<MergedSave> merged) {
    auto rewrite = [path, merged]() -> morvi::Result<fileio::Rewritten> {
        merged->save.theirs = read_score_table(path);
        merged->outcome = merge_score_table(merged->save);
        if (!merged->outcome.write) return fileio::Rewritten{};
        return fileio::Rewritten(score_file(*merged->outcome.write));
    };
    auto written = [path, merged] {
        if (!merged->outcome.replaced) return;
        morvi::write_stream(
            morvi::StandardStream::Error,
            fmt::format("morvi-app: the high scores that another run saved in {} were replaced: "
                        "the high-score program's table could not be merged with them\n",
                        path.string()));
    };
    return {path, std::move(rewrite),
            [path](const std::string& why) { print_failed_save(path, why); }, std::move(written)};
}

// Writes one SAVE under the folder's lock, after the run's kept saves of the same folder. The
// file's table afterwards.
morvi::Result<std::optional<ScoreTable>> save_table(const std::filesystem::path& path,
                                                    TableSave save, std::chrono::milliseconds wait,
                                                    fileio::KeptSaves* kept) {
    auto merged = std::make_shared<MergedSave>(MergedSave{std::move(save), {}});
    const fileio::KeptSave saving = file_save(path, merged);
    if (auto written = fileio::rewrite_under_lock(path, wait, saving.rewrite, kept); !written) {
        return morvi::fail(written.error());
    }
    saving.written();
    return merged->outcome.write ? merged->outcome.write : merged->save.theirs;
}

// Memory from `first` to `last` of `from` into `to`.
void copy_range(const morvi::Mem64& from, morvi::Mem64& to, morvi::Addr first, morvi::Addr last) {
    for (std::uint32_t a = first; a <= last; ++a) {
        const auto address = static_cast<morvi::Addr>(a);
        to.set(address, from.byte(address));
    }
}

}  // namespace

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
    const std::uint64_t start = row * screen::columns + column;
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
        morvi::write_stream(
            morvi::StandardStream::Error,
            fmt::format("morvi-app: AUTHENTIC high score screen stopped: {}\n", *m.error));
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
            path, save_wait,
            [file]() -> morvi::Result<fileio::Rewritten> {
                return fileio::Rewritten(std::vector<std::uint8_t>(file.begin(), file.end()));
            },
            kept_saves);
        if (!written) report_failed_save(path, written.error(), notice);
        return;
    }
    TableSave save{hs.start, hs.before, {}, std::nullopt, hs.game.score_bcd};
    std::copy(file.begin() + 2, file.end(), save.ours.begin());
    const auto table = save_table(path, save, save_wait, kept_saves);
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
        const auto table = save_table(*scores_path, unsaved.front(), save_wait, kept_saves);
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

void AuthenticGame::finish_saves() {
    save_unsaved();
    if (!scores_path || !kept_saves) return;
    for (auto& save : std::exchange(unsaved, {})) {
        kept_saves->keep(
            file_save(*scores_path, std::make_shared<MergedSave>(MergedSave{std::move(save), {}})));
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
