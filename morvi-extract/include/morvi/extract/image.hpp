// Deciding whether a disk image holds the original game, and taking the game's files from it:
// the in-game program turned into the 64 KB image, the title program and the optional "ATG".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "morvi/base/result.hpp"
#include "morvi/extract/d64.hpp"

// A game program's 64 KB C64 memory image: exactly 65536 bytes, $0000 to $FFFF.
struct GameImage {
    std::vector<std::uint8_t> bytes;
};

// A known game image: its label and the digest of its 64 KB image.
struct KnownImage {
    std::string_view label;
    std::string_view image_sha256;
};

// An opened game disk with its two game files.
struct GameDisk {
    std::unique_ptr<Disk> disk;
    std::vector<std::uint8_t> file1;  // the in-game program
    std::vector<std::uint8_t> file2;  // the title program
};

// Why a disk image is refused.
struct NotADiskImage {
    std::string detail;
};
struct NoGameFiles {
    std::string detail;
};
struct Modified {
    std::string file1_sha256;
    std::string file2_sha256;
};
struct Unreadable {
    std::string detail;
};
struct ImportError {
    std::variant<NotADiskImage, NoGameFiles, Modified, Unreadable> reason;
    std::string text() const;
};

// What extraction takes from a disk.
struct ExtractedGame {
    GameImage image;                               // kept as ingame.bin
    std::vector<std::uint8_t> title_program;       // kept as f_2.prg
    std::optional<std::vector<std::uint8_t>> atg;  // kept as atg.prg when the disk has it
    KnownImage known;
};

namespace image {

// The table of known game images (one row: the original disk's).
std::span<const KnownImage> known_images();

morvi::Result<GameDisk, ImportError> open_game_disk(std::span<const std::uint8_t> bytes);
// The same without the built-in digests: the two game files of any disk that holds them (never
// `Modified`). For making the digests of an owner's disk.
morvi::Result<GameDisk, ImportError> read_game_disk(std::span<const std::uint8_t> bytes);
morvi::Result<GameImage> program_to_image(std::span<const std::uint8_t> program);
morvi::Result<ExtractedGame> extract_game(std::span<const std::uint8_t> bytes);
// 0 usable, 1 a modified copy of the game, 2 not the game or not readable.
std::uint8_t classify_disk_image(std::span<const std::uint8_t> bytes);

}  // namespace image
