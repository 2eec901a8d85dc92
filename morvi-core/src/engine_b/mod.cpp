// Engine B's stage loading: a stage from the module's stage file (stages 1 to 99) or from a room
// of the program image (100 and up), with its colours, monster and sprites, its map area and
// the per-stage state that the object step starts from.
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>
#include <string_view>

#include "detail/addr.hpp"
#include "detail/engine_b_addr.hpp"
#include "detail/game_image.hpp"
#include "morvi/base/internal_error.hpp"
#include "morvi/base/utf8.hpp"
#include "morvi/core/engine_b.hpp"
#include "morvi/core/state.hpp"

namespace {

namespace ea = addr::engine_b;
using detail::GameImage;
using engine_b::MapRecord;
using engine_b::Spawn;
using engine_b::Stage;
using engine_b::StageHeader;
using morvi::Addr;

constexpr std::size_t header_size = 16;
constexpr std::size_t record_size = 5;
constexpr std::size_t entry_size = 3;
constexpr std::uint8_t records_end_bit = 0x80;
constexpr std::uint8_t objects_end = 0xff;
constexpr std::uint8_t last_row = 27;
constexpr std::uint8_t last_kind = 54;
constexpr std::size_t monster_type = 50;  // the type that a monster file replaces
constexpr std::uint8_t first_room_stage = 100;
constexpr std::uint8_t last_counted_stage = 43;  // the highest stage that the bookkeeping keeps
constexpr std::size_t stage_name_length = 14;
constexpr std::size_t monster_name_length = 11;
constexpr std::size_t colour_sprite_bytes = 2048;     // what the stage colours see of sprite memory
constexpr std::size_t cleared_sprite_bytes = 0x07c0;  // $C7C0..$C7C7 are cleared per stage
constexpr std::uint8_t map_column_after_build = 39;
constexpr std::size_t map_rows = 20;
constexpr std::uint8_t map_first_high = 0xac;  // the map area is $AC00..$BFFF
constexpr std::uint8_t map_last_high = 0xbf;
constexpr std::uint16_t absent_block = 0xffff;
// The engine image's stage lists: the record list may hold at most this many records; the
// object scan stops once it has kept one entry more than this.
constexpr std::size_t max_image_records = 16384;
constexpr std::size_t max_image_spawns = 8192;

std::uint16_t file_word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return morvi::word(bytes[at], bytes[at + 1]);
}

// The 16 header bytes, as a stage file and a room hold them.
StageHeader read_header(std::span<const std::uint8_t> bytes) {
    StageHeader h;
    h.monster = bytes[0];
    h.diamond_scheme = bytes[1];
    h.warp_step = bytes[2];
    h.music = bytes[3];
    h.time_bcd = file_word(bytes, 4);
    h.object_list = file_word(bytes, 6);
    h.underground = bytes[8];
    h.bg = {bytes[9], bytes[10], bytes[11]};
    h.start = {bytes[12], bytes[13], bytes[14], bytes[15]};
    return h;
}

MapRecord map_record(std::span<const std::uint8_t> bytes, std::size_t at) {
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3], bytes[at + 4]};
}

// Objects in rows below the map or of kinds without a type record never spawn.
void keep_spawn(std::vector<Spawn>& spawns, std::span<const std::uint8_t> bytes, std::size_t at) {
    const Spawn spawn{bytes[at], bytes[at + 1], bytes[at + 2]};
    if (spawn.row <= last_row && spawn.kind <= last_kind) spawns.push_back(spawn);
}

// A file name pattern: two digits, then template bytes of the program image, then a suffix.
std::string name_pattern(char first, char second, GameImage image, Addr from, std::size_t count,
                         std::string_view suffix) {
    std::string pattern{first, second};
    for (std::size_t i = 0; i < count; ++i) {
        pattern.push_back(static_cast<char>(image.wrapped(from, i)));
    }
    pattern += suffix;
    return pattern;
}

std::string stage_pattern(GameImage image, std::uint8_t stage) {
    return name_pattern(static_cast<char>('0' + stage / 10 % 10),
                        static_cast<char>('0' + stage % 10), image, addr::stage_file_name,
                        stage_name_length, "");
}

std::string monster_pattern(GameImage image, std::uint8_t set, std::string_view kind) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    return name_pattern(digits[static_cast<std::size_t>(set >> 4)],
                        digits[static_cast<std::size_t>(set & 0x0f)], image, ea::monster_file_name,
                        monster_name_length, kind);
}

// The first of the module's files that matches a pattern.
const std::vector<std::uint8_t>* find_by_pattern(const Features& files,
                                                 const std::string& pattern) {
    const auto at = ruvo::find_file_wildcard(files, pattern);
    return at ? &files.files[*at].second : nullptr;
}

// A stage file: its header, its map records up to the first byte with bit 7 set, and its object
// list at the header's address. Offsets count from the first byte after the load address.
morvi::Result<Stage> read_stage_file(std::span<const std::uint8_t> file) {
    if (file.size() < 2 + header_size + 1) return morvi::fail("stage file too short");
    const std::uint16_t load = file_word(file, 0);
    if (load != ea::stage_file_load) {
        return morvi::fail(fmt::format("stage file load address is ${:04X}, expected ${:04X}", load,
                                       ea::stage_file_load));
    }
    const auto data = file.subspan(2);
    const std::size_t n = data.size();
    Stage stage;
    stage.header = read_header(data);
    std::size_t at = header_size;
    while (true) {
        if (at >= n) return morvi::fail("map records are not terminated");
        if ((data[at] & records_end_bit) != 0) break;
        if (at + record_size > n) return morvi::fail("truncated map record");
        stage.records.push_back(map_record(data, at));
        at += record_size;
    }
    const std::uint16_t list = stage.header.object_list;
    if (list < ea::stage_file_load || std::size_t{list} - ea::stage_file_load < at ||
        std::size_t{list} - ea::stage_file_load >= n) {
        return morvi::fail(fmt::format("object list address ${:04X} is outside the file", list));
    }
    for (std::size_t k = std::size_t{list} - ea::stage_file_load;; k += entry_size) {
        if (k >= n) return morvi::fail("object list is not terminated");
        if (data[k] == objects_end) break;
        if (k + entry_size > n) return morvi::fail("truncated object entry");
        keep_spawn(stage.spawns, data, k);
    }
    return stage;
}

// A room of the program image (stages 100 and up), or none when the room table's entry does not
// point into the program or its records do not end inside memory. Its objects are all dropped
// when the list is cut off by the end of memory.
std::optional<Stage> read_room(GameImage image, std::uint8_t stage_number) {
    const std::size_t entry = 2 * static_cast<std::size_t>(stage_number - first_room_stage);
    const std::uint8_t high = image.entry(ea::rooms, entry + 1);
    const auto start = morvi::word(image.entry(ea::rooms, entry), high);
    if (high <= 7 || start > 0xfff0) return std::nullopt;
    const auto room = image.bytes().subspan(start);
    const std::size_t n = room.size();
    Stage stage;
    stage.header = read_header(room);
    std::size_t at = header_size;
    while (true) {
        if (at + record_size > n) return std::nullopt;
        if ((room[at] & records_end_bit) != 0) break;
        stage.records.push_back(map_record(room, at));
        at += record_size;
    }
    const std::size_t list = stage.header.object_list;
    if (list < at || list >= n) return stage;
    for (std::size_t k = list; k < n && room[k] != objects_end; k += entry_size) {
        if (k + entry_size > n) {
            stage.spawns.clear();
            break;
        }
        keep_spawn(stage.spawns, room, k);
    }
    return stage;
}

// What a stage's load leaves for the finishing steps.
struct Built {
    Stage stage;
    std::optional<engine_b::SpriteFile> sprites;
};

// Stages 1 to 99: the cached stage, or the stage file with its monster and sprite files.
Built stage_from_files(EngineB& b, GameImage image, std::uint8_t number) {
    if (b.loaded && b.loaded->first == number) return {b.loaded->second, std::nullopt};
    static const Features no_files;
    const Features& files = b.features ? *b.features : no_files;
    Built built;
    const auto* file = number == 0 ? nullptr : find_by_pattern(files, stage_pattern(image, number));
    if (file == nullptr) {
        b.error = fmt::format("no stage file for stage {}", number);
    } else if (auto stage = read_stage_file(*file)) {
        built.stage = std::move(*stage);
        b.error.reset();
    } else {
        b.error = fmt::format("stage {}: {}", number, stage.error());
    }
    b.loaded.emplace(number, built.stage);
    // The monster set's files; a missing or bad one keeps the previous set, without a word.
    const std::uint8_t set = built.stage.header.monster;
    if (set == 0) return built;
    if (const auto* monster = find_by_pattern(files, monster_pattern(image, set, "NLM"))) {
        if (const auto record = engine_b::load_monster_file(*monster)) {
            b.monster = *record;
            b.monster_mem.assign(monster->begin() + 2, monster->end());
            if (b.types.size() > monster_type) b.types[monster_type] = *record;
        }
    }
    if (const auto* sprites = find_by_pattern(files, monster_pattern(image, set, "SPR"))) {
        if (auto loaded = engine_b::load_sprite_file(*sprites)) built.sprites = std::move(*loaded);
    }
    return built;
}

// Stages 100 and up: a room; a bad room plays as the default stage and leaves its message.
Built stage_from_room(EngineB& b, GameImage image, std::uint8_t number) {
    if (auto room = read_room(image, number)) return {std::move(*room), std::nullopt};
    b.error = fmt::format("the room of stage {} is not in the program image", number);
    return {};
}

// The stage as the object step starts it: the map area, the current stage, the per-stage
// state, the stage number and the trainer's single life, and the sprite data in the VIC bank.
void finish_stage(GameState& s, GameImage image, std::uint8_t number, const Built& built,
                  bool trainer_start) {
    EngineB& b = *s.engine_b;
    auto area = engine_b::build_tile_area(image.bytes(), built.stage.records);
    b.current = {number, built.stage.header, built.stage.spawns};
    b.spawn_next = 0;
    b.sprites = engine_b::Sprites{};
    b.water = engine_b::Water{};
    b.plat = engine_b::Platforms{};
    s.stage = number;
    if (trainer_start) {
        s.lives = 1;
        s.lives_c64 = 1;
    }
    // Sprite data land where their load address stands in the VIC bank.
    if (built.sprites && built.sprites->load_address >= ea::sprite_bank) {
        const std::size_t offset = built.sprites->load_address - std::size_t{ea::sprite_bank};
        if (offset < s.sprite_mem.size()) {
            const std::size_t count =
                std::min(built.sprites->data.size(), s.sprite_mem.size() - offset);
            std::copy_n(built.sprites->data.begin(), count,
                        s.sprite_mem.begin() + static_cast<std::ptrdiff_t>(offset));
        }
    }
    s.current_map = std::move(area);
    s.map_column = map_column_after_build;
}

// --- stages of an engine image ---

// A byte of the engine image; 0 outside it.
std::uint8_t image_at(const engine_b::RuvoMemory& r, std::uint64_t at) {
    return at < r.mem.size() ? r.mem[static_cast<std::size_t>(at)] : 0;
}

std::uint16_t image_word_at(const engine_b::RuvoMemory& r, std::uint64_t at) {
    return morvi::word(image_at(r, at), image_at(r, at + 1));
}

// A file name as a message shows it: bytes that are no UTF-8 text become U+FFFD.
std::string shown_name(std::string_view name) {
    std::string text;
    for (std::size_t pos = 0; pos < name.size();) {
        const auto decoded = utf8::decode(name, pos);
        utf8::append(text, decoded.code_point);
        pos += decoded.length;
    }
    return text;
}

// The first file of exactly this name.
const std::vector<std::uint8_t>* find_named(const Features& files, std::string_view name) {
    ruvo::FileCursor cursor(files);
    const auto at = ruvo::find_file(cursor, name);
    return at ? &files.files[*at].second : nullptr;
}

// Loads stage `number`'s files into the engine image as the engine loads them: the first file
// at the layout's load address, and the second at its own address when the first one's byte
// there has bit 7 set. Gives the problem that stopped the load, if any; the sprite data of a
// second file loading into the VIC bank go to `sprites`.
std::optional<std::string> load_stage_files(engine_b::RuvoMemory& r, const Features& files,
                                            std::uint8_t number,
                                            std::optional<engine_b::SpriteFile>& sprites) {
    const auto names = ruvo::file_names(r.name_layout(), r.mem, number);
    if (!names) return fmt::format("stage {}: the file names are not in the program", number);
    const auto* first = find_named(files, names->first);
    if (first == nullptr) {
        return fmt::format("no stage file {} for stage {}", shown_name(names->first), number);
    }
    if (first->size() >= 2 && r.load_at < r.mem.size()) {
        const std::size_t count =
            std::min(first->size() - 2, r.mem.size() - static_cast<std::size_t>(r.load_at));
        std::copy_n(first->begin() + 2, count,
                    r.mem.begin() + static_cast<std::ptrdiff_t>(r.load_at));
    }
    if (r.load_at >= r.mem.size() || (image_at(r, r.load_at) & records_end_bit) == 0) return {};
    const auto* second = find_named(files, names->second);
    if (second == nullptr) {
        return fmt::format("no sprite file {} for stage {}", shown_name(names->second), number);
    }
    if (const auto load = ruvo::load_prg(r.mem, *second)) {
        const std::size_t from = std::min<std::size_t>(*load, r.mem.size());
        const std::size_t end = std::min(std::size_t{*load} + second->size() - 2, r.mem.size());
        sprites = engine_b::SpriteFile{
            *load,
            {r.mem.begin() + static_cast<std::ptrdiff_t>(from),
             r.mem.begin() + static_cast<std::ptrdiff_t>(std::max(from, end))}};
    }
    return {};
}

// The stage header from the engine's per-stage tables.
StageHeader image_header(const engine_b::RuvoMemory& r, std::uint8_t number) {
    const auto at = [&](std::uint64_t table) { return image_at(r, table + number); };
    const std::uint64_t before = morvi::wrap8(number - 1);
    const std::uint64_t start = morvi::wrap8(4 * (number - 1));
    StageHeader h;
    // The time's hundreds digit is the high nibble of the second table's byte.
    h.time_bcd = static_cast<std::uint16_t>(at(r.time_lo) + ((at(r.time_hi) << 4) & 0x0f00));
    h.monster = static_cast<std::uint8_t>(image_at(r, r.load_at) >> 7);
    h.diamond_scheme = 0;
    h.warp_step = at(r.warp);
    h.music = at(r.music);
    h.underground = at(r.underground);
    h.bg = {at(r.bg0), at(r.bg1), at(r.bg2)};
    h.object_list = image_word_at(r, r.objects + 2 * before);
    h.start = {image_at(r, r.start_x + start), image_at(r, r.start_y + start),
               image_at(r, r.start_x + start + 2), image_at(r, r.start_y + start + 2)};
    return h;
}

// The stage's map records from the engine's record table, up to the first byte with bit 7 set.
morvi::Result<std::vector<MapRecord>> image_records(const engine_b::RuvoMemory& r,
                                                    std::uint8_t number) {
    std::vector<MapRecord> records;
    std::uint64_t at = image_word_at(r, r.records + morvi::wrap8(2 * number));
    while (true) {
        if (at >= r.mem.size()) return morvi::fail("map records are not terminated");
        if ((image_at(r, at) & records_end_bit) != 0) return records;
        if (at + record_size > r.mem.size()) return morvi::fail("truncated map record");
        records.push_back(map_record(r.mem, static_cast<std::size_t>(at)));
        at += record_size;
        if (records.size() > max_image_records) return morvi::fail("too many map records");
    }
}

// The stage's objects from the engine's object table; the list's end, or the image's, ends it.
std::vector<Spawn> image_spawns(const engine_b::RuvoMemory& r, std::uint8_t number) {
    std::vector<Spawn> spawns;
    // Kept: the engine indexes its object table with the stage number's low seven bits here.
    std::uint64_t at = image_word_at(r, r.objects + 2 * std::uint64_t{(number - 1u) & 0x7fu});
    for (; at < r.mem.size() && r.mem[static_cast<std::size_t>(at)] != objects_end;
         at += entry_size) {
        if (at + entry_size > r.mem.size()) break;
        keep_spawn(spawns, r.mem, static_cast<std::size_t>(at));
        if (spawns.size() > max_image_spawns) break;
    }
    return spawns;
}

// Engine B's stage build on an engine image: the engine's own patches, the stage's files loaded
// into the image, and the stage read back through the engine's tables.
void load_stage_from_image(GameState& s, GameImage image, EngineB& b) {
    engine_b::RuvoMemory& r = *b.ruvo;
    const auto asked = static_cast<std::uint8_t>(s.stage & 0xff);

    // The engine's stage-dependent patches, on the image as it stands before any load.
    std::optional<std::uint8_t> power;
    if (image_at(r, ea::power_stage) == asked) power = image_at(r, ea::power_value);
    if (image_at(r, ea::patch_skip_stage) != asked) {
        const std::uint16_t target = image_word_at(r, ea::patch_target);
        const std::uint8_t value = image_at(r, ea::patch_stage) == asked
                                       ? image_at(r, ea::patch_value_a)
                                       : image_at(r, ea::patch_value_b);
        if (target < r.mem.size()) r.mem[target] = value;
    }

    // A trainer start replaces the first stage built, once.
    std::uint8_t number = asked;
    bool trainer_start = false;
    if (b.trainer_start_stage != 0 && asked < r.first_room) {
        number = b.trainer_start_stage;
        b.trainer_start_stage = 0;
        trainer_start = true;
    }
    // The engine's bookkeeping of the stages reached.
    if ((number < r.first_room || number == r.title_stage) && b.last_hook != number) {
        b.last_hook = number;
        if (number < r.highest_cap && number >= b.highest_stage) b.highest_stage = number;
    }
    engine_b::read_stage_colours(image.bytes(), number, b.colours, b.classes,
                                 std::span(s.sprite_mem).first(colour_sprite_bytes));

    // The stage's files, unless the image holds the stage already.
    Built built;
    std::optional<std::string> load_problem;
    if (number >= r.first_loaded && number < r.loaded_end && r.loaded != number) {
        static const Features no_files;
        r.loaded = number;
        load_problem =
            load_stage_files(r, b.features ? *b.features : no_files, number, built.sprites);
        // A failed load is tried anew by the next build, so that a restart never plays what
        // the image holds from another stage or from a load cut short.
        if (load_problem) r.loaded.reset();
    }
    b.error = load_problem;

    // The stage from the image through the engine's tables; any problem gives the default
    // stage.
    auto records = image_records(r, number);
    if (!records) {
        b.error = fmt::format("stage {}: {}", number, records.error());
    } else if (!load_problem) {
        built.stage.header = image_header(r, number);
        built.stage.records = std::move(*records);
        if (number < r.first_room) built.stage.spawns = image_spawns(r, number);
    }

    // The monster of the loaded stage stands right after its first byte, whatever happened.
    engine_b::TypeRecord monster{};
    for (std::size_t i = 0; i < monster.size(); ++i) monster[i] = image_at(r, r.load_at + 1 + i);
    b.monster = monster;
    if (b.types.size() > monster_type) b.types[monster_type] = monster;

    if (power) s.anim_counter = std::max(s.anim_counter, *power);
    finish_stage(s, image, number, built, trainer_start);
}

}  // namespace

namespace engine_b {

void load_stage(GameState& s) {
    const GameImage image = detail::game_image();
    morvi::check(s.sprite_mem.size() >= colour_sprite_bytes, "sprite memory holds the bank");
    EngineB& b = *s.engine_b;
    if (b.ruvo) {
        load_stage_from_image(s, image, b);
        return;
    }
    auto number = static_cast<std::uint8_t>(s.stage & 0xff);

    // A trainer start replaces the first stage built, once.
    bool trainer_start = false;
    if (b.trainer_start_stage != 0 && number < first_room_stage) {
        number = b.trainer_start_stage;
        b.trainer_start_stage = 0;
        trainer_start = true;
    }
    // The engine's bookkeeping of the stages reached.
    if (number <= first_room_stage && b.last_hook != number) {
        b.last_hook = number;
        if (number <= last_counted_stage && number >= b.highest_stage) b.highest_stage = number;
    }
    read_stage_colours(image.bytes(), number, b.colours, b.classes,
                       std::span(s.sprite_mem).first(colour_sprite_bytes));

    Built built = number < first_room_stage ? stage_from_files(b, image, number)
                                            : stage_from_room(b, image, number);
    finish_stage(s, image, number, built, trainer_start);
}

void read_stage_colours(std::span<const std::uint8_t, 0x10000> image, std::uint8_t stage,
                        std::array<std::uint8_t, 256>& colours,
                        std::array<std::uint8_t, 256>& classes, std::span<std::uint8_t> sprites) {
    for (const auto& [at, opcode] : ea::colour_code) {
        if (image[at] != opcode) return;
    }
    // Each test compares the stage with a CMP operand and picks one of two stored values.
    const auto pick = [&](Addr stage_at, Addr when_equal, Addr otherwise) {
        return stage == image[stage_at] ? image[when_equal] : image[otherwise];
    };
    std::fill_n(colours.begin() + 208, 3,
                pick(ea::colour_208_stage, ea::colour_208_a, ea::colour_208_b));
    colours[211] = pick(ea::colour_208_stage, ea::colour_211_a, ea::colour_211_b);
    const std::uint8_t c161 = pick(ea::colour_161_stage, ea::colour_161_a, ea::colour_161_b);
    std::fill_n(colours.begin() + 161, 5, c161);
    std::fill_n(colours.begin() + 243, 5, c161);
    colours[143] = stage == image[ea::colour_143_stage_1]   ? image[ea::colour_143_a1]
                   : stage == image[ea::colour_143_stage_2] ? image[ea::colour_143_a2]
                                                            : image[ea::colour_143_b];
    std::fill_n(colours.begin() + 249, 2,
                pick(ea::colour_249_stage, ea::colour_249_a, ea::colour_249_b));
    std::fill_n(classes.begin() + 223, 5,
                pick(ea::class_223_stage, ea::class_223_a, ea::class_223_b));
    const auto cleared = sprites.subspan(cleared_sprite_bytes, 8);
    std::fill(cleared.begin(), cleared.end(), std::uint8_t{0});
}

morvi::Result<TypeRecord> load_monster_file(std::span<const std::uint8_t> file) {
    TypeRecord record{};
    if (file.size() < 2 + record.size()) return morvi::fail("monster file too short");
    const std::uint16_t load = file_word(file, 0);
    if (load != ea::monster_file_load) {
        return morvi::fail(fmt::format("monster file load address is ${:04X}, expected ${:04X}",
                                       load, ea::monster_file_load));
    }
    std::copy_n(file.begin() + 2, record.size(), record.begin());
    return record;
}

morvi::Result<SpriteFile> load_sprite_file(std::span<const std::uint8_t> file) {
    if (file.size() < 2) return morvi::fail("sprite file too short");
    const std::uint16_t load = file_word(file, 0);
    if (load != ea::sprite_file_load) {
        return morvi::fail(fmt::format("sprite file load address is ${:04X}, expected ${:04X}",
                                       load, ea::sprite_file_load));
    }
    return SpriteFile{load, {file.begin() + 2, file.end()}};
}

std::vector<std::uint8_t> build_tile_area(std::span<const std::uint8_t, 0x10000> image,
                                          std::span<const MapRecord> records) {
    std::vector<std::uint8_t> area(map_rows * 256, 0);
    for (const auto& r : records) {
        const auto block_at = morvi::word(image[addr::block_table + 2 * std::size_t{r.block}],
                                          image[addr::block_table + 2 * std::size_t{r.block} + 1]);
        if (block_at == absent_block) continue;
        const std::size_t width = std::size_t{image[block_at]} + 1;
        const std::size_t height = std::size_t{image[block_at + 1u]} + 1;
        const std::size_t data_at = std::size_t{block_at} + 2;
        if (data_at + width * height > image.size()) continue;
        const std::size_t across = r.hrep == 0 ? 256 : r.hrep;
        const std::size_t down = r.vrep == 0 ? 256 : r.vrep;
        // Placements repeat every `across_period` across and rows every `down_period` down; a
        // repeated series rewrites what the series before it wrote, so only the last one is
        // written (at most 256 placements a row and 256 rows a block row otherwise).
        const std::size_t across_period = 256 / std::gcd(width, std::size_t{256});
        const std::size_t down_period = 256 / std::gcd(height, std::size_t{256});
        const std::size_t first_across = across - std::min(across, across_period);
        const auto row_high = [&](std::size_t i, std::size_t j) {
            return static_cast<std::uint8_t>((r.row + map_first_high + i + j * height) & 0xff);
        };
        const auto in_area = [](std::uint8_t high) {
            return high >= map_first_high && high <= map_last_high;
        };
        bool abandoned = false;
        for (std::size_t i = 0; i < height && !abandoned; ++i) {
            const auto block_row = image.subspan(data_at + i * width, width);
            // A row outside the map area gives up the rest of the record.
            std::size_t last_down = down;
            for (std::size_t j = 0; j < std::min(down, down_period); ++j) {
                if (!in_area(row_high(i, j))) {
                    last_down = j;
                    abandoned = true;
                    break;
                }
            }
            const std::size_t first_down = abandoned ? 0 : down - std::min(down, down_period);
            for (std::size_t j = first_down; j < last_down; ++j) {
                const std::size_t row_start =
                    256 * static_cast<std::size_t>(row_high(i, j) - map_first_high);
                for (std::size_t k = first_across; k < across; ++k) {
                    const std::size_t column = (r.col + k * width) & 0xff;
                    for (std::size_t l = 0; l < width; ++l) {
                        const std::size_t cell = row_start + column + l;
                        if (cell < area.size()) area[cell] = block_row[l];
                    }
                }
            }
        }
    }
    return area;
}

bool RuvoMemory::has_stage_files(const Features& files, std::uint8_t stage) const {
    if (stage == 0 || stage >= first_room) return false;
    if (stage < first_loaded) return true;
    if (stage >= loaded_end) return false;
    const auto names = ruvo::file_names(name_layout(), mem, stage);
    if (!names) return false;
    ruvo::FileCursor cursor(files);
    return ruvo::find_file(cursor, names->first).has_value();
}

}  // namespace engine_b
