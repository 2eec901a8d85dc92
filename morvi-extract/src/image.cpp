// Game-file extraction and identification against the built-in digests.
#include "morvi/extract/image.hpp"

#include <fmt/format.h>

#include <array>

#include "morvi/base/byte_reader.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/extract/builtin_digests.hpp"
#include "morvi/extract/g64.hpp"

namespace {

// The load address a program file must name. With it the largest accepted file is 2 + 0x10000 -
// 0x0820 = 63458 bytes: two address bytes and 63456 body bytes that fill $0820 to $FFFF exactly.
constexpr std::uint16_t ingame_load_address = 0x0820;
// A program that starts at $0820 must end at $FFFF at the latest.
constexpr std::size_t max_program_size = 2 + 0x10000 - ingame_load_address;

// The digest is a constant of another source; no initialiser of another source reads the table.
const std::array<KnownImage, 1> known_image_table{{
    {"Dreamhop (original disk)", digests::image},
}};

// Returns the first entry that is a program and has exactly this name, or null. The pointer points
// into entries and is valid only while that vector stays unchanged.
const DirEntry* find_program(const std::vector<DirEntry>& entries, std::string_view name) {
    for (const auto& e : entries) {
        if (e.name == name && e.is_program()) return &e;
    }
    return nullptr;
}

// Wraps a reason of any alternative into the error side of a result.
morvi::Unexpected<ImportError> refuse(auto reason) {
    return morvi::Unexpected<ImportError>(ImportError{std::move(reason)});
}

}  // namespace

// Gives one message per reason kind; a Modified reason shows the two digests found beside the two
// expected.
std::string ImportError::text() const {
    struct Visitor {
        std::string operator()(const NotADiskImage& e) const {
            return fmt::format("not a G64 or D64 disk image ({})", e.detail);
        }
        std::string operator()(const NoGameFiles& e) const {
            return fmt::format("this disk does not hold the game files ({})", e.detail);
        }
        std::string operator()(const Modified& e) const {
            return fmt::format(
                "modified or cracked version: the game files differ from the original (file 1 "
                "SHA-256 {}, file 2 SHA-256 {}; expected {} and {})",
                e.file1_sha256, e.file2_sha256, digests::file1, digests::file2);
        }
        std::string operator()(const Unreadable& e) const {
            return fmt::format("the game files cannot be read from this disk ({})", e.detail);
        }
    };
    return std::visit(Visitor{}, reason);
}

namespace image {

std::span<const KnownImage> known_images() { return known_image_table; }

// A G64 signature selects the G64 reader and anything else goes to the D64 size check, with no
// fallback between them. Failing to build the map or read the directory gives NotADiskImage, a
// missing program "1" or "2" gives NoGameFiles, and a broken file chain gives Unreadable. No
// digest is checked here.
morvi::Result<GameDisk, ImportError> read_game_disk(std::span<const std::uint8_t> bytes) {
    GameDisk game;
    if (g64::has_signature(bytes)) {
        auto map = g64::read_g64(bytes);
        if (!map) return refuse(NotADiskImage{map.error()});
        game.disk = std::make_unique<G64Disk>(std::move(*map));
    } else {
        auto map = d64::read_d64(bytes);
        if (!map) return refuse(NotADiskImage{map.error()});
        game.disk = std::make_unique<D64Disk>(std::move(*map));
    }

    auto entries = game.disk->directory();
    if (!entries) return refuse(NotADiskImage{entries.error()});
    const DirEntry* one = find_program(*entries, "1");
    const DirEntry* two = find_program(*entries, "2");
    if (!one || !two) {
        return refuse(NoGameFiles{"file \"1\" or \"2\" is missing in the directory"});
    }

    auto file1 = game.disk->read_file(*one);
    if (!file1) return refuse(Unreadable{file1.error()});
    auto file2 = game.disk->read_file(*two);
    if (!file2) return refuse(Unreadable{file2.error()});
    game.file1 = std::move(*file1);
    game.file2 = std::move(*file2);
    return game;
}

// Adds the digest check to read_game_disk: both files must match, or else the refusal carries both
// digests found.
morvi::Result<GameDisk, ImportError> open_game_disk(std::span<const std::uint8_t> bytes) {
    auto game = read_game_disk(bytes);
    if (!game) return game;
    auto sha1 = sha256_hex(game->file1);
    auto sha2 = sha256_hex(game->file2);
    if (sha1 != digests::file1 || sha2 != digests::file2) {
        return refuse(Modified{std::move(sha1), std::move(sha2)});
    }
    return game;
}

// The first two bytes are the load address, low byte first. A file of two bytes or fewer counts as
// empty, and the address is checked before the size. Memory outside the loaded body stays zero.
morvi::Result<GameImage> program_to_image(std::span<const std::uint8_t> program) {
    morvi::ByteReader in(program);
    const auto load_address = in.u16le();
    if (!load_address || in.at_end()) return morvi::fail("program file is empty");
    const std::uint16_t load = *load_address;
    if (load != ingame_load_address) {
        return morvi::fail(fmt::format("program file loads at ${:04X}, expected ${:04X}", load,
                                       ingame_load_address));
    }
    if (program.size() > max_program_size) {
        return morvi::fail("program file does not fit into 64K");
    }
    GameImage image{std::vector<std::uint8_t>(0x10000, 0)};
    const auto body = program.subspan(in.position());
    std::ranges::copy(body, image.bytes.begin() + ingame_load_address);
    return image;
}

// Both error kinds end as text. The whole 64K image must match the digest of the one known image;
// the ATG file is optional, and any failure to read it leaves atg empty.
morvi::Result<ExtractedGame> extract_game(std::span<const std::uint8_t> bytes) {
    auto game = open_game_disk(bytes);
    if (!game) return morvi::fail(game.error().text());
    auto image = program_to_image(game->file1);
    if (!image) return morvi::fail(image.error());

    const KnownImage& known = known_image_table[0];
    const auto found = sha256_hex(image->bytes);
    if (found != known.image_sha256) {
        return morvi::fail(
            fmt::format("internal check failed: extracted image has SHA-256 {}, expected {}", found,
                        known.image_sha256));
    }

    ExtractedGame out{std::move(*image), std::move(game->file2), std::nullopt, known};
    if (auto atg = game->disk->read_file_by_name("ATG")) out.atg = std::move(*atg);
    return out;
}

// Returns 0 when the whole image matches either known disk digest or the game files pass
// open_game_disk, 1 for a Modified refusal and 2 for every other refusal.
std::uint8_t classify_disk_image(std::span<const std::uint8_t> bytes) {
    const auto whole = sha256_hex(bytes);
    if (whole == digests::disk1 || whole == digests::disk2) return 0;
    auto game = open_game_disk(bytes);
    if (game) return 0;
    return std::holds_alternative<Modified>(game.error().reason) ? 1 : 2;
}

}  // namespace image
