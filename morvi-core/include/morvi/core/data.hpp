// The running game's data: six files of the data folder in one record, and the one
// process-wide store that every engine reads them from.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvi/base/internal_error.hpp"
#include "morvi/base/result.hpp"

// The six data files, each of its fixed size; never changed after it is built.
struct GameData {
    std::vector<std::uint8_t> ingame;           // the 64 KB game image
    std::vector<std::uint8_t> collision_table;  // 256 bytes from the image at $9C20
    std::vector<std::uint8_t> colortable;       // 256 bytes from the image at $AB00
    std::vector<std::uint8_t> stage1_map;       // 5120 bytes from the image at $AC00
    std::vector<std::uint8_t> stage_palettes;   // 4 bytes for each of 33 stages
    std::vector<std::uint8_t> title_koala;      // the title picture, Koala layout

    using NamedFile = std::pair<std::string, std::vector<std::uint8_t>>;

    // For each of the six files the first pair with its exact name is taken; others are
    // ignored. Sizes are checked, contents are not.
    static morvi::Result<GameData> from_files(const std::vector<NamedFile>& files);
    // Reads the six files of a folder.
    static morvi::Result<GameData> load(const std::filesystem::path& folder);
};

namespace data {

struct DataFile {
    std::string_view name;
    std::size_t size;
};

// The six files in the record's order.
inline constexpr std::array<DataFile, 6> data_files{{
    {"ingame.bin", 65536},
    {"collision_table.bin", 256},
    {"colortable.bin", 256},
    {"stage1_map.bin", 5120},
    {"stage_palettes.bin", 132},
    {"title_koala.bin", 10001},
}};

// How long what the store hands out lives. Each thread holds the record that it read last:
// data that game_data(), game_image(), verified_ingame() or a GenerationCache gave a thread
// stays valid until that thread reads the store again after another record was put in (or the
// store was emptied). So a tick, a frame or a sound run that reads the store as it goes never
// sees its data freed, whatever another thread puts in meanwhile, and a record that no thread
// holds, no handle keeps and the store no longer has is freed with what was made from it.
// What must outlive such a read, across a module switch, keeps a GameDataHandle.

// The running GameData, loaded lazily from the candidate data folders on first use; stops
// the program with an internal error when none loads.
const GameData& game_data();
// The running record kept by its user: the data, and what the caches made from it, stay valid
// and unchanged while the handle lives, whatever is put into the store meanwhile.
using GameDataHandle = std::shared_ptr<const GameData>;
GameDataHandle hold_game_data();
// A game image as the store holds it: exactly 64 KB.
inline constexpr std::size_t game_image_size = 0x10000;
using GameImageBytes = std::span<const std::uint8_t, game_image_size>;
// `bytes` as a whole game image. The store takes only images of that size (GameData checks each
// file's size when a record is built), so any other size is an internal error.
inline GameImageBytes whole_image(const std::vector<std::uint8_t>& bytes) {
    morvi::check(bytes.size() == game_image_size, "ingame.bin is 64K (checked on load)");
    return GameImageBytes(bytes.data(), game_image_size);
}
// The running record's game image, as long-lived as game_data()'s reference.
inline GameImageBytes game_image() { return whole_image(game_data().ingame); }
// Puts a record into the store in place of the current one and raises the generation.
// `verified_ingame` is the data folder's verified ingame.bin that the record was made from: a
// module changes the data that the carried-over routines see, never their code, which is
// decoded from this image. Left empty, the record's own image is the verified one.
void install_game_data(GameData record, std::vector<std::uint8_t> verified_ingame = {});
// The verified image of the running record, with the generation that the record was put in at
// (the store is loaded as game_data() loads it); as long-lived as game_data()'s reference.
struct VerifiedIngame {
    GameImageBytes bytes;
    std::uint64_t generation = 0;
};
VerifiedIngame verified_ingame();
// Whether a record is in the store or some candidate folder would load.
bool is_available();
// Rises by one each time a record is put into the store or the store is emptied.
std::uint64_t generation();
// Whether a record is in the store now; nothing is loaded to answer.
bool holds_game_data();
// Empties the store as it is when the process starts, for test programs whose tests each
// start from an empty store. What threads and handles hold stays valid as above.
void clear_game_data();

}  // namespace data
