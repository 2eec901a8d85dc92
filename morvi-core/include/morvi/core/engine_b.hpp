// The engine-B part of a game state: what the core engine and the renderer read and write of
// the construction-set engine's record. The engine's own operations come with that engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/core/features.hpp"

struct GameState;
struct EngineB;

namespace engine_b {

// The current stage's header as the engine's stage files give it.
struct StageHeader {
    std::uint8_t monster = 0;
    std::uint8_t diamond_scheme = 0;
    std::uint8_t warp_step = 1;  // warp distance
    std::uint8_t music = 0;      // the stage's music track
    std::uint16_t time_bcd = 0x0100;
    std::uint16_t object_list = 0;
    std::uint8_t underground = 0;
    std::array<std::uint8_t, 3> bg{};                     // background colours 0 to 2
    std::array<std::uint8_t, 4> start{28, 203, 28, 203};  // x and y of two start points
    bool operator==(const StageHeader&) const = default;
};

// One entry of a stage's object list.
struct Spawn {
    std::uint8_t trigger = 0;  // one more than the map column that brings the object in
    std::uint8_t row = 0;
    std::uint8_t kind = 0;  // index into the object type records
    bool operator==(const Spawn&) const = default;
};

// One map-building record: a block repeated across and down from a map cell.
struct MapRecord {
    std::uint8_t block = 0;
    std::uint8_t col = 0;
    std::uint8_t row = 0;
    std::uint8_t hrep = 0;  // 0 stands for 256
    std::uint8_t vrep = 0;  // 0 stands for 256
    bool operator==(const MapRecord&) const = default;
};

// A stage as read from the module's stage files.
struct Stage {
    StageHeader header;
    std::vector<MapRecord> records;
    std::vector<Spawn> spawns;
    bool operator==(const Stage&) const = default;
};

struct Current {
    std::uint8_t number = 0;  // the stage being played
    StageHeader header;
    std::vector<Spawn> spawns;  // the stage's object list
    bool operator==(const Current&) const = default;
};

// An object type as the engine program stores it.
using TypeRecord = std::array<std::uint8_t, 21>;

// Engine B's per-frame sprite state: its two variable pages and the first-frame flag.
struct Sprites {
    std::array<std::uint8_t, 256> m{};
    std::array<std::uint8_t, 256> z = [] {
        std::array<std::uint8_t, 256> page{};
        page[240] = 135;
        return page;
    }();
    bool fe = true;  // a stage was set up; the next step spawns the first screen's objects
    std::uint8_t chain_op = 224;
    std::uint8_t lag = 0;  // `fe` of the previous step
    bool operator==(const Sprites&) const = default;
};

struct Water {
    std::uint8_t in_water = 0;  // used as flags
    std::uint8_t ladder = 0;
    bool operator==(const Water&) const = default;
};

// Copies of the engine's zero-page platform bytes.
struct Platforms {
    std::uint8_t fd = 0;  // a platform holds the player
    std::uint8_t fb = 0;  // 255 when the player starts to fall, cleared every frame
    std::uint8_t f8 = 0;  // a platform asks for a scroll of the play field
    std::uint8_t f9 = 0;  // low three bits index the platform step table
    std::uint8_t fa = 0;  // twice the platform's slot
    bool operator==(const Platforms&) const = default;
};

// A file-name template in the engine image: its address and length.
using NameTemplate = ruvo::NameTemplate;

// The engine program of a recognised construction-set game, with its layout values and the
// addresses of its per-stage tables.
struct RuvoMemory {
    std::vector<std::uint8_t> mem;  // 65536 bytes: the engine image
    std::optional<std::uint8_t> loaded;
    std::uint8_t title_stage = 0;
    std::uint8_t first_room = 0;
    std::uint8_t highest_cap = 0;
    std::uint8_t first_loaded = 0;
    std::uint8_t loaded_end = 0;
    std::uint8_t letter_add = 0;
    std::uint64_t letter_at = 0;
    NameTemplate name1;
    NameTemplate name2;
    std::uint64_t load_at = 0;
    // The per-stage tables.
    std::uint64_t records = 0;
    std::uint64_t objects = 0;
    std::uint64_t time_lo = 0;
    std::uint64_t time_hi = 0;
    std::uint64_t music = 0;
    std::uint64_t warp = 0;
    std::uint64_t underground = 0;
    std::uint64_t bg0 = 0;
    std::uint64_t bg1 = 0;
    std::uint64_t bg2 = 0;
    std::uint64_t start_x = 0;
    std::uint64_t start_y = 0;
    bool operator==(const RuvoMemory&) const = default;

    // Whether the module's files hold stage `stage` of this engine: never for stage 0 or at
    // and above the layout's upper bound, always below its lower bound.
    bool has_stage_files(const Features& files, std::uint8_t stage) const;
    // The parts of the layout that name a stage's files.
    ruvo::NameLayout name_layout() const { return {name1, name2, letter_at, letter_add}; }
};

// Builds the current stage of an engine-B game: its header, map records and objects from the
// module's stage file or from a room of the program image, the stage's colours, monster and
// sprites, the map area and the per-stage state. Problems leave the default stage and a message
// in `error`. The engine-B branch of GameState::build_stage_map.
void load_stage(GameState& s);

// The engine's layout values and the addresses of its per-stage tables, read from the operands
// of its own instructions in an image that `make::is_ruvo_image` accepts; `mem` a copy of it.
// Module making reads the layout of a hack's image this way too.
RuvoMemory ruvo_memory(std::span<const std::uint8_t, 0x10000> image);

// Patches the stage's character colours and classes from the engine's own stage-colour code,
// when the image holds that code, and clears sprite bytes $07C0-$07C7 (of the first 2048).
void read_stage_colours(std::span<const std::uint8_t, 0x10000> image, std::uint8_t stage,
                        std::array<std::uint8_t, 256>& colours,
                        std::array<std::uint8_t, 256>& classes, std::span<std::uint8_t> sprites);

// The type record of a monster file (a program file loading at $7505).
morvi::Result<TypeRecord> load_monster_file(std::span<const std::uint8_t> file);

// A sprite file (a program file loading at $FB80): its load address and its data.
struct SpriteFile {
    std::uint16_t load_address = 0;
    std::vector<std::uint8_t> data;
};
morvi::Result<SpriteFile> load_sprite_file(std::span<const std::uint8_t> file);

// The map area (5120 cells, row r at 256 r) that engine B builds from a stage's map records:
// records with an absent block or a block past the end of memory are skipped, placements wrap
// within their row, and a record that leaves the area is given up from there.
std::vector<std::uint8_t> build_tile_area(std::span<const std::uint8_t, 0x10000> image,
                                          std::span<const MapRecord> records);

// Told of every sprite that the classic object code finds beyond the picture's sides, before
// that sprite is removed; the caller relies on no effect of it, and engine B keeps nothing.
void record_sprite_wrap(GameState& s, int sprite);

// Engine B's per-frame object work, run by the main logic in place of the classic object chain:
// spawning, the sprite step, collisions, platforms, borders, groups, the boss projectile and the
// shot. Does nothing without an engine-B record.
void step_objects(GameState& s);
// Spawns the object that the stage's object list has for the current map column.
void spawn_for_column(GameState& s, bool first_frame);
// Spawns the record of `list` whose trigger is one more than `column`, once the list cursor has
// reached it. True when a due record was handled (spawned, refused for lack of room, or
// without a type record), false when nothing was due.
bool scan_object_list(GameState& s, std::span<const std::uint8_t> list, std::size_t length,
                      std::uint16_t column, bool first_frame);

// The sprite step: walkers, flyers, path followers, rising objects, animation, colour cycling
// and the boss.
void step_sprites(GameState& s);
// The screen cells around a sprite into en.v[46..51]: beside it at 46 and 51, below it at 47,
// 48 and 49.
void probe_cells(GameState& s, int sprite);
// One horizontal step of an object, turning first at a wall unless `skip_wall_test`.
void move_horizontal(GameState& s, int sprite, bool skip_wall_test);
void turn_horizontal(GameState& s, int sprite);
void turn_vertical(GameState& s, int sprite);
// Places the members of the group whose leader is page z's byte $F3.
void place_group(GameState& s);
// The class (collision kind) of a tile code: the engine's table, or the game's collision table
// without a record.
std::uint8_t class_of(const EngineB* record, std::uint8_t code);

// The platform step table that a platform's scroll request reads, entry `slot` AND 7: each
// object slot's horizontal step, bit 7 marking an object that follows the player. It is the
// slots' speed table, which the spawn fills and a path follower sets every frame, so a scroll
// moves the field by the step that the platform carry gives the player elsewhere.
std::uint8_t platform_step(const EngineB& record, std::uint8_t slot);
// Puts an object (or its group's leader) into its dying state and scores it.
void kill_object(GameState& s, int sprite);
// One step of the player's shot; run every frame and, while the field scrolls by a character,
// by the main logic alone. Does nothing without an engine-B record.
void move_shot(GameState& s);

}  // namespace engine_b

// The engine-B record of a game state (present only while an engine-B module is active).
struct EngineB {
    std::array<std::uint8_t, 256> colours{};  // colour of each character code (low 4 bits)
    std::array<std::uint8_t, 256> classes{};  // tile class of each character code
    std::vector<std::optional<engine_b::TypeRecord>> types;  // 55 object types
    std::optional<engine_b::TypeRecord> monster;  // the current monster set's type record
    std::vector<std::uint8_t> monster_mem;        // the last monster file after its load address
    std::optional<std::pair<std::uint8_t, engine_b::Stage>> loaded;  // last stage from files
    engine_b::Current current;
    std::optional<std::uint8_t> last_hook;  // the last stage through the stage bookkeeping
    std::uint8_t trainer_start_stage = 0;   // replaces the next stage built once; 0 = none
    std::uint8_t highest_stage = 0;
    std::optional<std::string> error;  // the message of the last failed stage load
    std::uint64_t spawn_next = 0;      // byte position of the next object-list entry
    engine_b::Sprites sprites;
    engine_b::Water water;
    engine_b::Platforms plat;
    std::optional<engine_b::RuvoMemory> ruvo;
    // The module's files; not part of the saved form.
    std::shared_ptr<const Features> features;

    // Equal in everything but the shared files.
    bool operator==(const EngineB& other) const {
        return colours == other.colours && classes == other.classes && types == other.types &&
               monster == other.monster && monster_mem == other.monster_mem &&
               loaded == other.loaded && current == other.current && last_hook == other.last_hook &&
               trainer_start_stage == other.trainer_start_stage &&
               highest_stage == other.highest_stage && error == other.error &&
               spawn_next == other.spawn_next && sprites == other.sprites && water == other.water &&
               plat == other.plat && ruvo == other.ruvo;
    }
};
