// The game state record: the whole state of one running game of the core engine, a plain
// value that mirrors the in-game program's memory, the chip registers it writes, its object
// tables, the legacy model, the sound driver and the main line with its timings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "morvi/base/mem64.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/features/ybx.hpp"
#include "morvi/core/mainloop.hpp"
#include "morvi/core/sound_driver.hpp"
#include "morvi/core/timing.hpp"

// The screen state machine; the values are the saved form's.
enum class Screen : std::uint8_t {
    Intro = 0,
    Title = 1,
    InGame = 2,
    StageClear = 3,
    GameOver = 4,
    GameWon = 5,
};

// The input of one frame: 13 flags of one byte each, 0 = not held, 1 = held.
struct FrameInput {
    std::uint8_t left = 0;
    std::uint8_t right = 0;
    std::uint8_t up = 0;
    std::uint8_t duck = 0;
    std::uint8_t jump = 0;
    std::uint8_t fire = 0;
    std::uint8_t item = 0;  // the item key; also counts as joystick fire
    std::uint8_t start = 0;
    std::uint8_t give_up = 0;
    std::uint8_t next_stage = 0;      // cheat
    std::uint8_t previous_stage = 0;  // cheat
    std::uint8_t toggle_god_mode = 0;
    std::uint8_t toggle_infinite_lives = 0;
    bool operator==(const FrameInput&) const = default;
};

// Kinds of the legacy model's enemies.
enum class EnemyKind : std::uint8_t {
    Monster = 0,
    RollingEye = 1,
    Crab = 2,
    Piranha = 3,
    Dragon = 4,
};

// The legacy model's records.
struct Enemy {
    EnemyKind enemy_type = EnemyKind::Monster;
    float x = 0.0F;
    float y = 0.0F;
    float vel_x = 0.0F;
    float vel_y = 0.0F;
    bool active = false;
    bool is_dying = false;
    std::uint64_t death_timer = 0;
    std::uint64_t anim_tick = 0;
    std::uint64_t sprite_pointer = 0;
    std::int32_t hp = 0;
    bool operator==(const Enemy&) const = default;
};

struct DebrisParticle {
    float x = 0.0F;
    float y = 0.0F;
    float vel_x = 0.0F;
    float vel_y = 0.0F;
    bool active = false;
    bool operator==(const DebrisParticle&) const = default;
};

struct PowerupItem {
    float x = 0.0F;
    float y = 0.0F;
    float vel_y = 0.0F;
    bool is_diamond = false;
    bool active = false;
    bool operator==(const PowerupItem&) const = default;
};

struct Projectile {
    float x = 0.0F;
    float y = 0.0F;
    float vel_x = 0.0F;
    bool active = false;
    std::uint64_t sprite_pointer = 0;
    bool popping = false;
    std::uint64_t pop_timer = 0;
    bool operator==(const Projectile&) const = default;
};

// The VIC state of a frame: the sprite registers as the game writes them, and the copy that
// the renderer draws from, latched once per frame.
struct VicFrame {
    std::uint8_t me = 0;                // sprite enable bits
    std::array<std::uint8_t, 17> xy{};  // X and Y of sprites 0..7, then the X high bits
    std::array<std::uint8_t, 8> ptr{};  // sprite pointers
    std::uint8_t mmc = 0;               // sprite multicolour bits
    std::uint8_t draw_xscroll = 7;
    std::uint8_t draw_sky_xscroll = 0;
    std::uint8_t draw_me = 0;
    std::uint8_t draw_mmc = 0;
    std::uint8_t draw_mdp = 0;
    std::array<std::uint8_t, 17> draw_xy{};
    std::array<std::uint8_t, 8> draw_ptr{};
    std::array<std::uint8_t, 8> draw_col{};
    // Screen memory bytes 80..199 (rows 2 to 4); always 120 bytes.
    std::vector<std::uint8_t> draw_clouds = std::vector<std::uint8_t>(120);
    // Character data for drawing; always 2048 bytes.
    std::vector<std::uint8_t> draw_chars = std::vector<std::uint8_t>(2048);
    bool operator==(const VicFrame&) const = default;
};

// Chip register mirrors (as the game program last wrote them) and the object tables.
struct EnemyState {
    std::array<std::uint8_t, 160> col{};  // object table
    std::array<std::uint8_t, 82> v{};     // object variables
    std::array<std::uint8_t, 96> d{};     // object data, from image $3200..$325F
    std::array<std::uint8_t, 10> spr_xy{};
    std::array<std::uint8_t, 5> spr_ptr{};
    std::uint8_t vic_me = 0;  // sprite enable; 7 at the end of every stage start
    std::uint8_t vic_mdp = 0;
    std::uint8_t vic_mmc = 0;
    std::array<std::uint8_t, 8> vic_col{};
    std::uint8_t vic_bg0 = 0;
    std::uint8_t vic_bg1 = 0;
    std::uint8_t sid_volume = 0;
    std::uint8_t vic_d01e = 0;  // sprite-sprite collisions
    // Keyboard matrix: the row byte as the CIA reads it for each column select (0 = pressed).
    std::array<std::uint8_t, 8> kbd{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    std::uint8_t cia_pra = 0xff;  // keyboard column select
    VicFrame vic_frame;
    std::uint8_t pause_157d = 0;  // game variable $157D: the pause flag
    std::uint8_t flag_157e = 0;   // game variable $157E
    std::uint8_t dummy = 0;       // kept for the saved form
    bool operator==(const EnemyState&) const = default;
};

// Widescreen side-column counters.
struct WideStats {
    std::uint32_t lost_writes = 0;
    std::uint32_t spawned = 0;
    std::uint32_t lost_spawns = 0;
    std::uint32_t overwrites = 0;
    std::uint32_t wipes = 0;
    std::uint32_t prefilled = 0;
    bool operator==(const WideStats&) const = default;
};

// A legacy-model spawn point: map column, x, y, kind.
using EnemySpawn = std::tuple<std::uint64_t, float, float, EnemyKind>;
// A deferred screen store: (flag, address or index, value).
using DeferredStore = std::tuple<bool, std::uint64_t, std::uint8_t>;
// A music start: the track and sound_ticks at the start.
using MusicRequest = std::pair<std::uint8_t, std::uint64_t>;

namespace state {

inline constexpr std::size_t map_size = 5120;  // 20 rows of 256 map columns
inline constexpr std::size_t anim_9d_size = 78;
inline constexpr std::size_t sprite_mem_size = 16384;
inline constexpr std::size_t sprite_swap_size = 2560;
inline constexpr std::size_t field_count = 206;
// player_save entries 12 + player: the out marks of players 0 and 1, 0 while the player plays
// on.
inline constexpr std::size_t out_marks = 12;

// The game program's eight-entry slot tables as they stand at power-on (block crumbling,
// sparkles, items and deferred tile writes).
// clang-format off
inline constexpr std::array<std::uint8_t, 158> initial_particle_slots{
    0, 0, 0, 0, 0, 0, 0, 0,                          //   0..7
    120, 120, 120, 120, 120, 120, 120, 120,          //   8..15
    252, 252, 252, 252, 252, 252, 252, 252,          //  16..23
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //  24..39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //  40..55
    0, 0, 0, 0, 0, 0,                                //  56..61
    120, 120, 120, 120, 230, 3, 0, 58,               //  62..69
    252, 252, 252, 252, 201, 200, 200, 201,          //  70..77
    0, 0, 0, 0, 0, 0, 0, 0,                          //  78..85
    88, 88, 87, 87, 87, 86, 86, 85,                  //  86..93
    202, 202, 202, 202, 202, 202, 202, 202,          //  94..101
    0, 0, 0, 0, 0, 0, 0, 0,                          // 102..109
    120, 151, 148, 120, 120, 120, 120, 120,          // 110..117
    252, 200, 200, 252, 252, 252, 252, 252,          // 118..125
    0, 0, 0, 0, 0, 0, 0, 0, 0,                       // 126..134
    81, 81,                                          // 135..136
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 137..152
    0, 0, 0, 0, 0,                                   // 153..157
};
// clang-format on

// Building a game: the stage maps of the current game data.
inline constexpr std::size_t stage_count = 33;  // stages of the original game
// The map records of a stage place at most this many blocks. A build that needs more would keep
// the C64 busy for minutes; it ends as a map that does not fit.
inline constexpr std::uint32_t max_map_placements = 1u << 20;
// The 33 stage maps of the current game data, 5120 bytes each, stage n at (n - 1) x 5120. Built
// on the first call after the data changed; a view handed out lives as long as the game data it
// was made from (see data::game_data).
std::span<const std::uint8_t> stage_map_cache();

}  // namespace state

// The sprite-swap plan used when no swap timing is queued: the exchange completes in the last
// six of 27 steps.
SpriteSwapTiming default_queue_entry();

// The whole state of one running game. Copying it copies everything but the shared module
// files of engine B and ybx. The 206 fields keep the order and names of the saved form.
struct GameState {
    Screen screen = Screen::Title;         // screen state machine
    std::uint32_t score = 0;               // score as a number
    std::uint32_t diamonds = 0;            // diamonds as a number
    std::uint32_t time = 401;              // stage time as a number
    std::uint32_t stage = 1;               // current stage, 1..33 (1..255 with engine B or ybx)
    std::uint32_t lives = 0;               // lives as a number
    std::int32_t player_x = 20;            // legacy-model player position
    std::int32_t player_y = 115;           // legacy-model player position
    bool is_jumping = false;               // legacy model
    std::uint64_t jump_frame = 0;          // legacy model
    bool is_falling = false;               // legacy model
    std::int32_t fall_speed = 0;           // legacy model
    bool facing_right = true;              // legacy model; also set true at every stage start
    std::uint64_t anim_tick = 0;           // legacy model
    std::uint64_t walk_frame = 0;          // legacy model
    bool has_breaker = false;              // legacy model
    bool has_shot = false;                 // legacy model
    std::uint64_t shoot_cooldown = 0;      // legacy model
    std::uint64_t invulnerable_timer = 0;  // legacy model
    bool is_dying = false;                 // legacy model; cleared at every stage start
    float death_vel_y = 0.0F;              // legacy model
    bool infinite_lives = false;           // cheat: lives are not taken
    bool god_mode = false;                 // cheat: the player cannot die
    bool title_active = false;  // set while the title screen of the AUTHENTIC presentation is shown
    bool banner_fire_skips = false;    // fire may cut the stage banner short
    bool two_players = false;          // a two-player game; read by the main line
    std::uint64_t scroll_x = 0;        // legacy model
    std::uint64_t cloud_scroll_x = 0;  // legacy model
    std::int32_t ground_y = 115;       // legacy model
    std::uint64_t timer_ticks = 0;     // legacy model
    std::vector<std::uint8_t> current_map = std::vector<std::uint8_t>(
        state::map_size);                   // the stage map: 20 rows of 256 map columns, row-major
    std::vector<Enemy> enemies;             // legacy model
    std::vector<EnemySpawn> enemy_spawns;   // legacy model: spawn points of the stage
    std::vector<DebrisParticle> particles;  // legacy model
    std::vector<PowerupItem> items;         // legacy model
    std::vector<Projectile> projectiles;    // legacy model
    std::uint8_t scroll_wrap_flag = 0;      // player movement and scrolling
    std::uint8_t move_state = 0;            // player movement
    std::uint8_t move_edge_flag = 0;        // player movement
    std::uint8_t jump_state = 0;            // player movement
    std::uint8_t jump_phase = 0;            // player movement
    std::uint8_t anim_walking = 0;          // player movement
    std::uint8_t brake_flag = 0;            // player movement
    std::uint8_t airborne_flag = 0;         // player movement
    std::uint8_t land_flag = 0;             // player movement
    std::uint8_t map_column = 39;           // map column at the right screen edge
    std::uint8_t move_delta = 0;            // player movement; cleared at stage start
    std::uint8_t jump_ascent_idx = 0;       // player movement; cleared at stage start
    std::uint8_t jump_descent_idx = 0;      // player movement; cleared at stage start
    std::uint8_t anim_step_timer = 0;       // player movement; cleared at stage start
    std::uint8_t side_tile_flags = 0;       // player movement; cleared at stage start
    std::uint8_t var_040b = 0;              // game variable $040B; cleared at stage start
    std::uint8_t music_paused = 0;    // 255 while GameState::boot runs its power-on frames; the
                                      // object step does not run while it is not 0
    std::uint8_t sprite_head_x = 0;   // player sprite part positions
    std::uint8_t sprite_head_y = 0;   // player sprite part positions
    std::uint8_t sprite_dress_x = 0;  // player sprite part positions
    std::uint8_t sprite_dress_y = 0;  // player sprite part positions
    bool joystick_enabled = true;     // the joystick moves the player
    std::array<std::uint8_t, 158> particle_slots =
        state::initial_particle_slots;  // slot tables of the game program, eight entries per table
    std::array<std::uint8_t, 1000> color_ram{};           // C64 colour memory, 40 x 25
    std::optional<std::uint8_t> vars_save_pending;        // deferred variable save of the main line
    bool death_step_sprites = false;                      // death sequence
    bool death_step_only = false;                         // death sequence
    bool death_hold = false;                              // death sequence
    bool death_go = false;                                // death sequence
    std::optional<std::uint64_t> store_budget;            // budget of deferred stores
    std::vector<DeferredStore> store_deferred;            // deferred stores
    std::optional<std::uint8_t> lives_deferred;           // deferred lives update
    bool sprites_after_copy = false;                      // main line
    std::optional<std::uint8_t> music_deferred;           // deferred music start
    bool chain_cut = false;                               // main line
    bool music_resume = false;                            // main line
    std::optional<std::vector<DeferredStore>> store_log;  // log of deferred stores
    std::uint64_t banner_steps_done = 0;    // stage banner progress, 0..243; 0 at every stage start
    std::uint16_t scroll_copy_done = 1600;  // progress of the screen copy from the map, 0..1600
    std::uint16_t scroll_split = 1600;      // budget of the screen copy in the interrupt frame
    std::uint16_t scroll_split_tiles = 1600;  // budget of the screen copy after a column scroll
    bool column_scroll_pending = false;       // a column scroll is due
    std::uint8_t spawn_variant = 0;  // which of the stage's start positions is used: 0 or 2
    std::uint8_t var_042f = 0;       // game variable $042F
    std::uint8_t lost_ticks = 0;     // music ticks still to skip
    std::vector<std::uint8_t> anim_9d =
        std::vector<std::uint8_t>(state::anim_9d_size);  // tile animation table
    std::array<std::uint8_t, 64> anim_060d{};            // tile animation state
    std::uint64_t sound_ticks = 0;                       // play calls of the sound driver so far
    std::vector<MusicRequest>
        sound_requests;  // music starts: track and the sound_ticks value at the start
    Driver sound;        // the game sound driver
    std::optional<std::pair<Driver, Driver>>
        split_sound;  // the audio side's two drivers, stored with a saved game
    std::uint8_t anim_counter =
        0;  // held item kind (5 and 6 are usable with the item key); also saved per player
    std::uint8_t scroll_fine = 7;          // fine scroll of the play field, 0..7
    std::uint8_t sky_scroll_fine = 0;      // fine scroll of the sky rows
    std::uint8_t player_move_dir = 0;      // player movement
    std::uint8_t jump_subtimer = 0;        // player movement; cleared at stage start
    std::uint8_t scroll_subpixel = 0;      // player movement and scrolling
    std::uint8_t player_vel_fraction = 0;  // player movement; cleared at stage start
    std::uint8_t player_momentum = 0;      // player movement
    std::uint8_t jump_table_idx = 0;       // player movement; cleared at stage start
    std::array<std::uint8_t, 8> dec{};     // cleared at stage start
    std::uint8_t ground_hit_flag = 0;      // cleared at stage start
    std::uint8_t flag_0431 = 255;  // game variable $0431: 255 while a stage starts or the player is
                                   // set up, 0 in play; the object step runs only while it is 0
    std::uint8_t lives_c64 = 0;    // lives as the game program keeps them
    std::uint8_t warp_stage_id = 1;  // warp target
    std::uint8_t timer_subsecond =
        29;                          // frames left in the current timer second; 29 at stage start
    std::uint8_t ck_hundreds = 48;   // hundreds digit of the stage timer as a character code
    bool ck_ending_pending = false;  // ending
    std::uint8_t timer_seconds_low = 1;     // BCD stage timer, low two digits
    std::uint8_t timer_seconds_high = 4;    // BCD stage timer, hundreds
    std::uint8_t time_warning = 0;          // cleared at stage start
    std::uint8_t stage_cycle_counter = 33;  // bonus and warp
    std::uint8_t hazard_hit = 0;            // cleared at stage start
    std::uint8_t death_arc_idx =
        1;  // the stage's display number byte: image byte $9FAE + stage (stage 0: $9FAF); engine B:
            // $8F99 + stage; ybx: $6F00 + stage
    std::uint8_t transform_timer = 255;  // 255 at stage start
    std::uint8_t vic_border = 0;         // VIC-II border colour register
    std::uint8_t vic_irq_enable = 1;     // VIC-II interrupt enable register
    std::uint8_t vic_bg2 = 0;            // VIC-II background colour 2
    std::pair<std::uint8_t, std::uint8_t>
        vic_mc{};                          // sprite multicolour pair, image bytes $9D20 and $9D21
    std::uint8_t transform_step = 0;       // scroll step of the frame
    std::uint8_t prev_scroll = 7;          // fine scroll of the previous frame
    std::uint8_t redraw_pending = 0;       // request to start a sprite swap
    bool first_in_game_tick = true;        // the first in-game frame is still to come
    std::uint8_t anim_subtimer = 0;        // raster-interrupt frame
    std::uint8_t momentum_friction = 0;    // player movement; cleared at stage start
    std::uint8_t joystick_directions = 0;  // joystick direction bits of this frame
    std::uint8_t joystick_fire = 0;        // joystick fire of this frame
    std::uint8_t player_x_low = 33;        // player X in C64 coordinates, low byte
    std::uint8_t player_y_c64 = 203;       // player Y in C64 coordinates
    std::uint8_t sprite_x_msb = 0;         // VIC-II sprite X high bits
    std::uint8_t sprite_0_frame = 48;      // player sprite frames (sprite pointers)
    std::uint8_t sprite_1_frame = 49;      // player sprite frames (sprite pointers)
    std::uint8_t sprite_2_frame = 50;      // player sprite frames (sprite pointers)
    std::uint8_t sfx_queue = 255;          // pending sound effect; 255 = none
    std::uint8_t active_player = 1;        // set to 1 by GameState::new
    std::uint8_t banner_delay = 4;         // stage banner countdown
    std::uint8_t head_tile_ptr_low = 0;    // map position above the player's head
    std::uint8_t head_tile_ptr_high = 0;   // map position above the player's head
    std::array<std::uint8_t, 9> surrounding_tiles{};       // tiles around the player
    std::array<std::uint8_t, 9> surrounding_tile_flags{};  // flags of the tiles around the player
    std::array<std::uint8_t, 1000> screen_ram{};           // C64 screen memory ($C800), 40 x 25
    EnemyState en;  // VIC, SID and CIA register mirrors and the object tables
    std::vector<std::uint8_t> sprite_mem = std::vector<std::uint8_t>(
        state::sprite_mem_size);  // sprite and character memory of the VIC bank
    std::vector<std::uint8_t> sprite_swap = std::vector<std::uint8_t>(
        state::sprite_swap_size);  // the other sprite set, exchanged with sprite_mem bytes
                                   // 3072..5631 by the sprite swap
    std::array<std::uint8_t, 3> score_bcd{};  // score as BCD, lowest byte first
    std::uint8_t zp_1d =
        0;  // zero-page variable $1D: set while a sprite swap runs (colour cycling of sprite 0)
    std::uint8_t zp_1e = 0;                    // zero-page variable $1E
    std::uint8_t st_0457 = 0;                  // game variable $0457
    std::uint8_t st_046d = 0;                  // game variable $046D: the stage exit flag
    std::uint8_t stage_text_157b = 0;          // game variable $157B
    MainLine main = main_line::Loop{};         // main-line state machine
    std::uint16_t zp_0e = 0;                   // zero-page word $0E
    std::uint16_t zp_10 = 0;                   // zero-page word $10
    std::uint16_t zp_12 = 0;                   // zero-page word $12
    std::array<std::uint8_t, 9> prev_tiles{};  // tiles around the player in the previous frame
    std::uint8_t st_2169 = 0;                  // game variable $2169
    bool warp_pass_late = false;               // warp
    std::uint8_t diamonds_bcd =
        0;  // diamonds as BCD; cleared at stage start unless a stage exit is in progress
    std::array<std::uint8_t, 9> chk{};             // checkpoint tiles
    std::array<std::uint8_t, 17> saved_sprites{};  // saved sprite positions
    std::array<std::uint8_t, 3> saved_vic{};       // saved VIC state
    std::array<std::uint8_t, 8> saved_colours{};   // saved sprite colours
    std::array<std::uint8_t, 8> saved_ptrs{};      // saved sprite pointers
    std::uint8_t st_0464 = 0;                      // game variable $0464
    std::uint8_t death_kind_157f = 0;              // game variable $157F: kind of death
    std::uint8_t music_track_1527 = 0;  // game variable $1527: the music track now playing
    bool legacy_model = true;           // run the legacy pixel-physics model in GameState::step
    bool skip_subpixel_inc = false;     // skip one scroll sub-step after a restart
    std::deque<StageTiming> restart_timing;  // timings of the coming stage starts
    std::deque<BonusTiming> bonus_timing;
    std::deque<SpriteSwapTiming> swap_timing;
    std::uint64_t swap_iters = 0;  // progress of the sprite swap, 0..5120
    std::uint8_t swap_held = 0;    // byte in transit during the sprite swap
    std::deque<TimeoutTiming> timeout_timing;
    std::deque<WarpTiming> warp_timing;
    std::deque<ExitTiming> exit_timing;
    std::int32_t exit_acc = 0;           // stage exit
    std::uint8_t exit_sub = 0;           // stage exit
    bool bonus_ran = false;              // bonus
    bool main_between_handlers = false;  // main line
    std::tuple<std::uint64_t, std::uint8_t, std::uint8_t, std::uint8_t>
        swap_state{};                                   // sprite swap
    std::uint8_t statue_tile_2040 = 0;                  // game variable $2040
    bool hold_for_high_score = false;                   // game over
    bool high_score_due = false;                        // game over
    std::optional<StageTiming> default_restart_timing;  // timing used when restart_timing is empty
    bool game_over = false;                             // the game is over
    bool exit_1579_seen = false;                        // stage exit
    std::uint64_t tile_half = 0;  // progress of the stepwise play-field drawing
    bool sprites_done = false;    // main line
    bool exit_1579 = false;       // game variable $1579 (stage exit)
    bool main_fire = false;       // fire held in this frame
    std::uint8_t main_gap = 0;    // position in the frame: 0 before the interrupt frame, 1 for the
                                  // first dispatcher pass and the main logic, 2 for the second pass
    std::uint64_t irq_off_left = 0;  // frames still to run without the interrupt frame
    bool skip_h4 = false;            // skip the main logic once
    bool death_late_pre = false;     // death sequence
    StageTiming timing;              // timing of the current stage start
    bool confirm_banner = false;     // confirm handling of the stage banner
    bool confirm_down = false;       // fire or jump held in this frame
    bool confirm_armed = false;      // confirm handling of the stage banner
    std::uint8_t player = 0;         // the player now playing, 0 or 1
    std::array<std::uint8_t, 16> player_save{
        0, 0, 0, 0, 0, 0, 0, 0,
        1, 1, 3, 3, 0, 1, 0, 0};  // the two players' saved values, entry 2k + player: k = 0..2 the
                                  // three score_bcd bytes, 3 anim_counter, 4 stage, 5 lives_c64, 6
                                  // the player is out, 7 spawn_variant
    std::optional<EngineB> engine_b;  // engine B
    std::optional<YbxState> ybx;      // ybx hack
    std::uint8_t wide_k = 0;          // widescreen side-column width in characters, 0 = off
    std::vector<std::array<std::uint8_t, 20>> wide_left;         // widescreen columns
    std::vector<std::array<std::uint8_t, 20>> wide_left_colour;  // widescreen columns
    std::array<std::uint8_t, 20> wide_stage{};                   // widescreen columns
    std::array<std::uint8_t, 20> wide_stage_colour{};            // widescreen columns
    std::vector<std::array<std::uint8_t, 4>>
        wide_right;          // widescreen columns: entries (map column, row, tile, colour)
    WideStats wide_stats{};  // widescreen counters
    // Engine B's spawner places objects this many pixels further left while it catches up on the
    // side columns at a stage start; 0 at every other time, so it is not saved.
    std::uint16_t spawn_x_shift = 0;

    GameState() = default;
    // Copying, moving, comparing and destroying a record of some 200 fields is a lot of code;
    // it is made once, in state.cpp, rather than in every file that copies a state.
    GameState(const GameState&);
    GameState(GameState&&) noexcept;
    GameState& operator=(const GameState&);
    GameState& operator=(GameState&&) noexcept;
    ~GameState();
    // The record with the values that a new game starts from, taken from a 64 KB game image:
    // the animation tables, the object data, the sprite memories, the statue tile, the lives
    // of the original game, and a sound driver over a copy of the image (not yet called).
    explicit GameState(const morvi::Mem64& image);

    // Calls f(name, field) for each of the 206 fields in declaration order.
    template <class Self, class F>
    static void for_each_field(Self& self, F&& f) {
        f("screen", self.screen);
        f("score", self.score);
        f("diamonds", self.diamonds);
        f("time", self.time);
        f("stage", self.stage);
        f("lives", self.lives);
        f("player_x", self.player_x);
        f("player_y", self.player_y);
        f("is_jumping", self.is_jumping);
        f("jump_frame", self.jump_frame);
        f("is_falling", self.is_falling);
        f("fall_speed", self.fall_speed);
        f("facing_right", self.facing_right);
        f("anim_tick", self.anim_tick);
        f("walk_frame", self.walk_frame);
        f("has_breaker", self.has_breaker);
        f("has_shot", self.has_shot);
        f("shoot_cooldown", self.shoot_cooldown);
        f("invulnerable_timer", self.invulnerable_timer);
        f("is_dying", self.is_dying);
        f("death_vel_y", self.death_vel_y);
        f("infinite_lives", self.infinite_lives);
        f("god_mode", self.god_mode);
        f("title_active", self.title_active);
        f("banner_fire_skips", self.banner_fire_skips);
        f("two_players", self.two_players);
        f("scroll_x", self.scroll_x);
        f("cloud_scroll_x", self.cloud_scroll_x);
        f("ground_y", self.ground_y);
        f("timer_ticks", self.timer_ticks);
        f("current_map", self.current_map);
        f("enemies", self.enemies);
        f("enemy_spawns", self.enemy_spawns);
        f("particles", self.particles);
        f("items", self.items);
        f("projectiles", self.projectiles);
        f("scroll_wrap_flag", self.scroll_wrap_flag);
        f("move_state", self.move_state);
        f("move_edge_flag", self.move_edge_flag);
        f("jump_state", self.jump_state);
        f("jump_phase", self.jump_phase);
        f("anim_walking", self.anim_walking);
        f("brake_flag", self.brake_flag);
        f("airborne_flag", self.airborne_flag);
        f("land_flag", self.land_flag);
        f("map_column", self.map_column);
        f("move_delta", self.move_delta);
        f("jump_ascent_idx", self.jump_ascent_idx);
        f("jump_descent_idx", self.jump_descent_idx);
        f("anim_step_timer", self.anim_step_timer);
        f("side_tile_flags", self.side_tile_flags);
        f("var_040b", self.var_040b);
        f("music_paused", self.music_paused);
        f("sprite_head_x", self.sprite_head_x);
        f("sprite_head_y", self.sprite_head_y);
        f("sprite_dress_x", self.sprite_dress_x);
        f("sprite_dress_y", self.sprite_dress_y);
        f("joystick_enabled", self.joystick_enabled);
        f("particle_slots", self.particle_slots);
        f("color_ram", self.color_ram);
        f("vars_save_pending", self.vars_save_pending);
        f("death_step_sprites", self.death_step_sprites);
        f("death_step_only", self.death_step_only);
        f("death_hold", self.death_hold);
        f("death_go", self.death_go);
        f("store_budget", self.store_budget);
        f("store_deferred", self.store_deferred);
        f("lives_deferred", self.lives_deferred);
        f("sprites_after_copy", self.sprites_after_copy);
        f("music_deferred", self.music_deferred);
        f("chain_cut", self.chain_cut);
        f("music_resume", self.music_resume);
        f("store_log", self.store_log);
        f("banner_steps_done", self.banner_steps_done);
        f("scroll_copy_done", self.scroll_copy_done);
        f("scroll_split", self.scroll_split);
        f("scroll_split_tiles", self.scroll_split_tiles);
        f("column_scroll_pending", self.column_scroll_pending);
        f("spawn_variant", self.spawn_variant);
        f("var_042f", self.var_042f);
        f("lost_ticks", self.lost_ticks);
        f("anim_9d", self.anim_9d);
        f("anim_060d", self.anim_060d);
        f("sound_ticks", self.sound_ticks);
        f("sound_requests", self.sound_requests);
        f("sound", self.sound);
        f("split_sound", self.split_sound);
        f("anim_counter", self.anim_counter);
        f("scroll_fine", self.scroll_fine);
        f("sky_scroll_fine", self.sky_scroll_fine);
        f("player_move_dir", self.player_move_dir);
        f("jump_subtimer", self.jump_subtimer);
        f("scroll_subpixel", self.scroll_subpixel);
        f("player_vel_fraction", self.player_vel_fraction);
        f("player_momentum", self.player_momentum);
        f("jump_table_idx", self.jump_table_idx);
        f("dec", self.dec);
        f("ground_hit_flag", self.ground_hit_flag);
        f("flag_0431", self.flag_0431);
        f("lives_c64", self.lives_c64);
        f("warp_stage_id", self.warp_stage_id);
        f("timer_subsecond", self.timer_subsecond);
        f("ck_hundreds", self.ck_hundreds);
        f("ck_ending_pending", self.ck_ending_pending);
        f("timer_seconds_low", self.timer_seconds_low);
        f("timer_seconds_high", self.timer_seconds_high);
        f("time_warning", self.time_warning);
        f("stage_cycle_counter", self.stage_cycle_counter);
        f("hazard_hit", self.hazard_hit);
        f("death_arc_idx", self.death_arc_idx);
        f("transform_timer", self.transform_timer);
        f("vic_border", self.vic_border);
        f("vic_irq_enable", self.vic_irq_enable);
        f("vic_bg2", self.vic_bg2);
        f("vic_mc", self.vic_mc);
        f("transform_step", self.transform_step);
        f("prev_scroll", self.prev_scroll);
        f("redraw_pending", self.redraw_pending);
        f("first_in_game_tick", self.first_in_game_tick);
        f("anim_subtimer", self.anim_subtimer);
        f("momentum_friction", self.momentum_friction);
        f("joystick_directions", self.joystick_directions);
        f("joystick_fire", self.joystick_fire);
        f("player_x_low", self.player_x_low);
        f("player_y_c64", self.player_y_c64);
        f("sprite_x_msb", self.sprite_x_msb);
        f("sprite_0_frame", self.sprite_0_frame);
        f("sprite_1_frame", self.sprite_1_frame);
        f("sprite_2_frame", self.sprite_2_frame);
        f("sfx_queue", self.sfx_queue);
        f("active_player", self.active_player);
        f("banner_delay", self.banner_delay);
        f("head_tile_ptr_low", self.head_tile_ptr_low);
        f("head_tile_ptr_high", self.head_tile_ptr_high);
        f("surrounding_tiles", self.surrounding_tiles);
        f("surrounding_tile_flags", self.surrounding_tile_flags);
        f("screen_ram", self.screen_ram);
        f("en", self.en);
        f("sprite_mem", self.sprite_mem);
        f("sprite_swap", self.sprite_swap);
        f("score_bcd", self.score_bcd);
        f("zp_1d", self.zp_1d);
        f("zp_1e", self.zp_1e);
        f("st_0457", self.st_0457);
        f("st_046d", self.st_046d);
        f("stage_text_157b", self.stage_text_157b);
        f("main", self.main);
        f("zp_0e", self.zp_0e);
        f("zp_10", self.zp_10);
        f("zp_12", self.zp_12);
        f("prev_tiles", self.prev_tiles);
        f("st_2169", self.st_2169);
        f("warp_pass_late", self.warp_pass_late);
        f("diamonds_bcd", self.diamonds_bcd);
        f("chk", self.chk);
        f("saved_sprites", self.saved_sprites);
        f("saved_vic", self.saved_vic);
        f("saved_colours", self.saved_colours);
        f("saved_ptrs", self.saved_ptrs);
        f("st_0464", self.st_0464);
        f("death_kind_157f", self.death_kind_157f);
        f("music_track_1527", self.music_track_1527);
        f("legacy_model", self.legacy_model);
        f("skip_subpixel_inc", self.skip_subpixel_inc);
        f("restart_timing", self.restart_timing);
        f("bonus_timing", self.bonus_timing);
        f("swap_timing", self.swap_timing);
        f("swap_iters", self.swap_iters);
        f("swap_held", self.swap_held);
        f("timeout_timing", self.timeout_timing);
        f("warp_timing", self.warp_timing);
        f("exit_timing", self.exit_timing);
        f("exit_acc", self.exit_acc);
        f("exit_sub", self.exit_sub);
        f("bonus_ran", self.bonus_ran);
        f("main_between_handlers", self.main_between_handlers);
        f("swap_state", self.swap_state);
        f("statue_tile_2040", self.statue_tile_2040);
        f("hold_for_high_score", self.hold_for_high_score);
        f("high_score_due", self.high_score_due);
        f("default_restart_timing", self.default_restart_timing);
        f("game_over", self.game_over);
        f("exit_1579_seen", self.exit_1579_seen);
        f("tile_half", self.tile_half);
        f("sprites_done", self.sprites_done);
        f("exit_1579", self.exit_1579);
        f("main_fire", self.main_fire);
        f("main_gap", self.main_gap);
        f("irq_off_left", self.irq_off_left);
        f("skip_h4", self.skip_h4);
        f("death_late_pre", self.death_late_pre);
        f("timing", self.timing);
        f("confirm_banner", self.confirm_banner);
        f("confirm_down", self.confirm_down);
        f("confirm_armed", self.confirm_armed);
        f("player", self.player);
        f("player_save", self.player_save);
        f("engine_b", self.engine_b);
        f("ybx", self.ybx);
        f("wide_k", self.wide_k);
        f("wide_left", self.wide_left);
        f("wide_left_colour", self.wide_left_colour);
        f("wide_stage", self.wide_stage);
        f("wide_stage_colour", self.wide_stage_colour);
        f("wide_right", self.wide_right);
        f("wide_stats", self.wide_stats);
    }

    bool operator==(const GameState&) const;

    // --- building a game ---
    static GameState create();  // a new game from the game-data store
    void boot();
    static GameState new_game();
    static GameState new_at_stage(std::uint32_t stage);
    // A new game as the program starts one for `player` (0 or 1): stage 1 after the power-on
    // frames, in play, the banner waiting for a confirm, at the widescreen width `wide_k`. With
    // `partner_plays` it is a two-player game that both take turns in; otherwise the other
    // player is out of it.
    static GameState new_for_player(std::uint8_t player, bool partner_plays, std::uint8_t wide_k);
    void build_stage_map();
    // Turns a new game into the in-game program's start screen (the AUTHENTIC presentation).
    void prepare_title_screen();

    // --- the frame ---
    void step(const FrameInput& input);
    bool in_normal_play() const;
    std::array<std::uint8_t, 3> legacy_sprite_frames() const;
    bool bonus_timing_test(const BonusPhase& phase) const;
    void run_main_logic();
    void run_legacy_frame(const FrameInput& input);
    void run_irq_frame(const FrameInput& input);
    void read_joystick(const FrameInput& input);
    void scroll_copy(std::uint16_t limit);

    // --- stage start and restart ---
    void latch_vic_frame();
    void start_stage(std::uint32_t stage);
    void restart_stage();
    void load_stage(std::uint32_t stage);
    void reset_stage_vars();
    void show_stage_text();
    void set_stage_music(std::uint64_t upto);
    void set_stage_number();
    void switch_player();
    void init_screen_colours(std::uint64_t from, std::uint64_t to);
    void place_player();
    void set_player_colours();
    void swap_sprites(std::uint64_t budget);
    void swap_sprites_now();
    void begin_sprite_swap();

    // --- the main line ---
    void dispatch_main_line();
    void run_main_line_pass(bool pre);
    void finish_death();
    void step_sprite_swap();
    void enter_main_line(const RestartPhase& phase);
    void step_death_arc(const main_line::DeathArc& arc);
    void step_timeout(const StepWait& state);
    void check_bonus_entry();
    void step_bonus(const BonusPhase& phase);
    void step_bonus_rise();
    bool swap_bonus_screen(std::uint64_t chain, bool back);
    void restore_saved_sprites();
    bool bonus_swap_late(const BonusPhase& phase) const;
    void step_warp(const WarpPhase& phase);
    void step_stage_exit(const ExitPhase& phase);
    // Death, time-out and ending steps that the main line calls.
    void start_death();           // a hit found in normal play: music, lives, DeathLate or the arc
    void start_late_death_arc();  // the arc start of a death that waited in DeathLate
    void step_ending();           // one step of the ending's wait
    void write_ending_texts();    // the game-over texts, then the ending's wait begins
    // Music 7 unless it is already the track playing (stage exit and death).
    void play_music_7();
    // The first queued timing of its kind, or the default; the queue is not changed.
    BonusTiming current_bonus_timing() const;
    ExitTiming current_exit_timing() const;

    // --- player movement, blocks and collisions ---
    void carry_player_down();
    void read_surroundings();
    void collect_diamond();
    void hit_bonus_block();
    void hit_lower_bonus();
    void bump_block(std::uint8_t mark);
    void add_diamond();
    std::uint8_t cell_at(std::uint16_t offset) const;
    void clear_cell_pair(std::uint16_t offset);
    void draw_used_block();
    void colour_block(std::uint8_t colour);

    // --- legacy model ---
    // The player's head hits the map pixel (x, y): breaks or empties a block there. True when
    // something was hit (for an ordinary tile: whether it is solid).
    bool hit_block(std::int32_t x, std::int32_t y);

    // --- status line ---
    void set_stage_colours();
    void setup_hud(std::uint64_t first, std::uint64_t last);

    // --- sound ---
    // Starts music `track` on the game's driver with a budget of `steps` instructions, unless
    // that track is already playing.
    void start_music(std::uint8_t track, std::uint32_t steps);
};
