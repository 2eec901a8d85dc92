// The running game's data: six files of the data folder in one record, and the one
// process-wide store that every engine reads them from.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// The running GameData, loaded lazily from the candidate data folders on first use; stops
// the program with an internal error when none loads. The reference stays valid for the rest
// of the run, also after an install replaces the record.
const GameData& game_data();
// A game image as the store holds it: exactly 64 KB.
inline constexpr std::size_t game_image_size = 0x10000;
using GameImageBytes = std::span<const std::uint8_t, game_image_size>;
// `bytes` as a whole game image. The store takes only images of that size (GameData checks each
// file's size when a record is built), so any other size is an internal error.
inline GameImageBytes whole_image(const std::vector<std::uint8_t>& bytes) {
    morvi::check(bytes.size() == game_image_size, "ingame.bin is 64K (checked on load)");
    return GameImageBytes(bytes.data(), game_image_size);
}
// The running record's game image; valid for as long as game_data()'s reference.
inline GameImageBytes game_image() { return whole_image(game_data().ingame); }
// Puts a record into the store in place of the current one and raises the generation.
// `verified_ingame` is the data folder's verified ingame.bin that the record was made from: a
// module changes the data that the carried-over routines see, never their code, which is
// decoded from this image. Left empty, the record's own image is the verified one.
void install_game_data(GameData record, std::vector<std::uint8_t> verified_ingame = {});
// The verified image of the record in the store, with the generation that the record was put
// in at (the store is loaded as game_data() loads it). The bytes stay valid for the run.
struct VerifiedIngame {
    GameImageBytes bytes;
    std::uint64_t generation = 0;
};
VerifiedIngame verified_ingame();
// Whether a record is in the store or some candidate folder would load.
bool is_available();
// Rises by one each time a record is put into the store or the store is emptied; caches
// rebuild when it changes.
std::uint64_t generation();
// Whether a record is in the store now; nothing is loaded to answer.
bool holds_game_data();
// Empties the store as it is when the process starts, for test programs whose tests each
// start from an empty store. Records handed out before stay valid.
void clear_game_data();

}  // namespace data
