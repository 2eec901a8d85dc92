// The six data files with recognisable letters in the game's character set: A is vertical
// stripes, Z two outer columns, 0 the right half. Nothing else in them matters here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "morvi/base/fileio.hpp"
#include "morvi/core/data.hpp"

namespace game_font {

inline std::vector<GameData::NamedFile> six_files() {
    std::vector<GameData::NamedFile> files;
    for (const auto& file : data::data_files) {
        files.emplace_back(std::string(file.name), std::vector<std::uint8_t>(file.size, 0));
    }
    auto& image = files[0].second;
    for (std::size_t row = 0; row < 8; ++row) {
        image[0xC000 + 8 * 1 + row] = 0xAA;   // screen code 1: A
        image[0xC000 + 8 * 26 + row] = 0x81;  // screen code 26: Z
        image[0xC000 + 8 * 48 + row] = 0x0F;  // screen code 48: 0
    }
    return files;
}

inline void write_folder(const std::filesystem::path& folder) {
    for (const auto& [name, bytes] : six_files()) {
        const auto written = fileio::write_atomic(folder / name, bytes);
        if (!written) throw std::runtime_error(written.error());
    }
}

}  // namespace game_font
