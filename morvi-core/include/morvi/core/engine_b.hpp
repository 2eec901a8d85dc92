// The engine-B part of a game state: what the core engine and the renderer read and write of
// the construction-set engine's record. The engine's own operations come with that engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "morvi/core/features.hpp"

struct GameState;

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

struct Current {
    std::uint8_t number = 0;  // the stage being played
    StageHeader header;
    bool operator==(const Current&) const = default;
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
    bool operator==(const Platforms&) const = default;
};

// A file-name template in the engine image: its address and length.
struct NameTemplate {
    std::uint16_t address = 0;
    std::uint8_t length = 0;
    bool operator==(const NameTemplate&) const = default;
};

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
    std::uint16_t letter_at = 0;
    NameTemplate name1;
    NameTemplate name2;
    std::uint16_t load_at = 0;
    std::uint16_t records = 0;
    std::uint16_t objects = 0;
    std::uint16_t time_lo = 0;
    std::uint16_t time_hi = 0;
    std::uint16_t music = 0;
    std::uint16_t warp = 0;
    std::uint16_t underground = 0;
    std::uint16_t bg0 = 0;
    std::uint16_t bg1 = 0;
    std::uint16_t bg2 = 0;
    std::uint16_t start_x = 0;
    std::uint16_t start_y = 0;
    bool operator==(const RuvoMemory&) const = default;

    // Whether the module's files hold stage `stage` of this engine: never for stage 0 or at
    // and above the layout's upper bound, always below its lower bound.
    bool has_stage_files(const Features& files, std::uint8_t stage) const;
};

// Told of every sprite that the classic object code finds beyond the picture's sides, before
// that sprite is removed; the caller relies on no effect of it.
void record_sprite_wrap(GameState& s, int sprite);
// Engine B's per-frame object, boss and sprite step, run by the main logic in place of the
// classic object chain.
void step_objects(GameState& s);
// Engine B's shot movement, run by the main logic while the field scrolls by a character.
void move_shot(GameState& s);

}  // namespace engine_b

namespace ruvo {
// The first of the module's files whose name matches a 16-character pattern in which "*"
// matches any rest and "?" any one character; its index in the list, or none.
std::optional<std::size_t> find_file_wildcard(const Features& files, std::string_view pattern);
}  // namespace ruvo

// The engine-B record of a game state (present only while an engine-B module is active).
struct EngineB {
    std::array<std::uint8_t, 256> colours{};  // colour of each character code (low 4 bits)
    std::array<std::uint8_t, 256> classes{};  // tile class of each character code
    std::vector<std::optional<std::array<std::uint8_t, 21>>> types;  // 55 object types
    engine_b::Current current;
    engine_b::Water water;
    engine_b::Platforms plat;
    std::array<std::uint8_t, 8> plat_steps{};  // platform step table
    std::optional<engine_b::RuvoMemory> ruvo;
    // The module's files; not part of the saved form.
    std::shared_ptr<const Features> features;

    // Equal in everything but the shared files.
    bool operator==(const EngineB& other) const {
        return colours == other.colours && classes == other.classes && types == other.types &&
               current == other.current && water == other.water && plat == other.plat &&
               plat_steps == other.plat_steps && ruvo == other.ruvo;
    }
};
