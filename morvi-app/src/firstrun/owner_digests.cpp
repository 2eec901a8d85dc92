// The digests files of an owner's own disks: made from what the import reads and derives, in
// the formats of the shipped files, so that a build with them accepts exactly those disks.
#include <fmt/format.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "morvi/app/errors.hpp"
#include "morvi/app/firstrun.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/program.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/base/streams.hpp"
#include "morvi/engine_c/decrunch.hpp"
#include "morvi/extract/builtin_digests.hpp"
#include "morvi/extract/image.hpp"

namespace firstrun {
namespace {

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (const auto b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

// A disk's name as a comment line can hold it. The build reads the files as lines of ASCII, so
// a line feed would start a line of its own and a letter of another alphabet breaks the line
// it is on: every byte outside the printable ASCII range becomes "?".
std::string comment_text(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7f ? c : '?';
    }
    return out;
}

const derive::DerivedFile* find_file(const OwnerDisk& disk, std::string_view name) {
    for (const auto& file : disk.files) {
        if (file.name == name) return &file;
    }
    return nullptr;
}

std::string game_digests_text(const OwnerDisk& disk, std::string_view disk_name) {
    const std::string whole = sha256_hex(disk.image_file);
    std::string out = fmt::format(
        "# Built-in digests of your own disk image {}, written by tools/data/owner-digests.sh.\n"
        "# While this file is here, tools/run.sh builds with it (tools/test.sh never does).\n"
        "# One \"key digest\" pair a line, as in morvi-extract/builtin_digests.txt.\n"
        "#\n"
        "# Disk files \"1\" and \"2\", and the 64 KB image made from file \"1\".\n"
        "file1 {}\n"
        "file2 {}\n"
        "image {}\n"
        "# The known good disk image, whole-file digest (this one, twice).\n"
        "disk1 {}\n"
        "disk2 {}\n"
        "# The data folder's manifest, one row per file.\n",
        comment_text(disk_name), sha256_hex(disk.file1),
        sha256_hex(find_file(disk, "f_2.prg")->bytes),
        sha256_hex(find_file(disk, "ingame.bin")->bytes), whole, whole);
    for (const auto& row : derive::manifest) {
        if (const auto* file = find_file(disk, row.name)) {
            out += fmt::format("{} {}\n", row.name, sha256_hex(file->bytes));
        } else {
            // Only the optional file can be missing; the build needs a value all the same.
            out += fmt::format(
                "# Not on this disk: the value of the build that wrote this file.\n"
                "{} {}\n",
                row.name, row.sha256);
        }
    }
    out +=
        "# Not a digest: the 30 bytes (60 hexadecimal digits) of a fire-to-jump routine that some\n"
        "# hacks keep at $3F00; while the game calls it from $9F7F, fire also holds up.\n";
    out += fmt::format("fire_jump_routine {}\n", hex_bytes(digests::fire_jump_routine));
    return out;
}

std::string preview_digest_text(std::span<const std::uint8_t> unpacked,
                                std::string_view disk_name) {
    return fmt::format(
        "# Built-in digest of your own Silvara preview disk image {}, written by\n"
        "# tools/data/owner-digests.sh. While this file is here, tools/run.sh builds with it.\n"
        "# The SHA-256 of the unpacked 64 KB image, as in morvi-engine-c/slv_digest.txt.\n"
        "slv_preview {}\n",
        comment_text(disk_name), sha256_hex(unpacked));
}

// What a digests file held before it was written, to be put back when a later file fails.
struct EarlierFile {
    Path path;
    std::optional<std::vector<std::uint8_t>> bytes;  // none: there was no file
};

void put_back(const std::vector<EarlierFile>& files) {
    for (const auto& file : files) {
        if (file.bytes) {
            (void)fileio::write_atomic(file.path, *file.bytes);
        } else {
            std::error_code ignored;
            std::filesystem::remove(file.path, ignored);
        }
    }
}

}  // namespace

morvi::Result<OwnerDisk> read_owner_disk(const Path& path) {
    const std::string name = text::terminal_text(path.string());
    auto read = morvi::read_input_file(path, max_disk_image_size);
    using Outcome = morvi::InputRead::Outcome;
    switch (read.outcome) {
        case Outcome::OpenFailed:
        case Outcome::ReadFailed:
            return morvi::fail(
                fmt::format("cannot read {}: {}", name, morvi::errno_text(read.error)));
        case Outcome::Folder:
            return morvi::fail(fmt::format("{} is a folder; give the .g64 or .d64 file", name));
        case Outcome::NotRegular:
            return morvi::fail(fmt::format("{} is not a file; give a .g64 or .d64 file", name));
        case Outcome::TooBig:
            return morvi::fail(fmt::format("{} is too big for a disk image (at most {} bytes)",
                                           name, max_disk_image_size));
        case Outcome::Read:
            break;
    }
    OwnerDisk owner{std::move(read.bytes), {}, {}};
    const auto& bytes = owner.image_file;
    const auto unpack_failed = [&](std::string_view error) {
        return morvi::fail(fmt::format("cannot unpack the game from {}: {}", name, error));
    };

    // Any disk that holds the two game files, with nothing held against the digests.
    auto disk = image::read_game_disk(bytes);
    if (!disk) return morvi::fail(fmt::format("{}: {}", name, disk.error().text()));

    // The import's extraction and derivation, each derived file checked by its size alone.
    auto game_image = image::program_to_image(disk->file1);
    if (!game_image) return unpack_failed(game_image.error());
    std::optional<std::vector<std::uint8_t>> atg_file;
    if (auto atg = disk->disk->read_file_by_name("ATG")) atg_file = std::move(*atg);
    std::optional<std::span<const std::uint8_t>> atg;
    if (atg_file) atg = *atg_file;
    auto files = derive::derive_files(game_image->bytes, disk->file2, atg);
    if (!files) return unpack_failed(files.error());
    for (const auto& file : *files) {
        const ManifestEntry& row = derive::manifest_entry(file.name);
        if (file.bytes.size() != row.size) {
            return unpack_failed(fmt::format("derived {} has {} bytes, expected {}", file.name,
                                             file.bytes.size(), row.size));
        }
    }
    owner.file1 = std::move(disk->file1);
    owner.files = std::move(*files);
    return owner;
}

morvi::Result<OwnerDigestTexts> owner_digest_texts(const Path& disk,
                                                   const std::optional<Path>& preview) {
    const auto game = read_owner_disk(disk);
    if (!game) return morvi::fail(game.error());
    OwnerDigestTexts texts{game_digests_text(*game, disk.filename().string()), std::nullopt};
    if (preview) {
        // The preview is read as adding it to the ROM modules reads it.
        const auto bytes = modules::read_input_file(*preview);
        if (!bytes) return morvi::fail(bytes.error());
        const auto unpacked = engine_c::decrunch::unpack_slv_disk(*bytes);
        if (!unpacked) return morvi::fail(unpacked.error());
        texts.preview = preview_digest_text(*unpacked, preview->filename().string());
    }
    return texts;
}

morvi::Result<std::vector<Path>> write_owner_digests(const Path& folder, const Path& disk,
                                                     const std::optional<Path>& preview) {
    // Both texts are made before anything is written: a disk that fails leaves the folder as
    // it was.
    const auto texts = owner_digest_texts(disk, preview);
    if (!texts) return morvi::fail(texts.error());
    std::vector<std::pair<Path, std::string_view>> files{
        {folder / owner_game_digests_name, texts->game}};
    if (texts->preview) files.emplace_back(folder / owner_preview_digest_name, *texts->preview);
    // The files are written together or not at all, as the build takes them together: what
    // each held is read first (a file in the way that cannot be read stops everything), and a
    // file that cannot be written puts back those written before it.
    std::vector<EarlierFile> earlier;
    for (const auto& file : files) {
        const Path& path = file.first;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
            earlier.push_back({path, std::nullopt});
            continue;
        }
        auto bytes = morvi::read_file(path);
        if (!bytes) {
            return morvi::fail(fmt::format("cannot replace {}: {}", path.string(), bytes.error()));
        }
        earlier.push_back({path, std::move(*bytes)});
    }
    std::vector<Path> written;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const auto& [path, text] = files[k];
        const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
        if (auto done = fileio::write_atomic(path, std::span(data, text.size())); !done) {
            put_back(
                std::vector(earlier.begin(), earlier.begin() + static_cast<std::ptrdiff_t>(k)));
            return morvi::fail(fmt::format("cannot write {}: {}", path.string(), done.error()));
        }
        written.push_back(path);
    }
    return written;
}

}  // namespace firstrun

namespace {

constexpr std::string_view owner_usage =
    "usage: morvi_owner_digests FOLDER DISK_IMAGE [PREVIEW_DISK_IMAGE]\n"
    "Writes the built-in digests of your own disk images into FOLDER, so that a build with them\n"
    "accepts exactly those disks. DISK_IMAGE is your .g64 or .d64 of the game,\n"
    "PREVIEW_DISK_IMAGE your Silvara preview disk. tools/data/owner-digests.sh runs it.";

int usage_error(std::string_view text) {
    main::print_error_line(text);
    morvi::write_stream(morvi::StandardStream::Error, std::string(owner_usage) + '\n');
    return 2;
}

}  // namespace

int owner_digests_main(int argc, char** argv) {
    // As the program itself starts (see main::main).
    morvi::prepare_standard_streams();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    for (const auto arg : args) {
        if (arg == "-h" || arg == "--help") {
            main::print_info_line(owner_usage);
            return 0;
        }
    }
    for (const auto arg : args) {
        // A file whose name starts with "-" is given as ./-name.
        if (arg.starts_with('-')) {
            return usage_error(fmt::format("unknown option {}", text::terminal_text(arg)));
        }
    }
    if (args.size() < 2 || args.size() > 3)
        return usage_error("give a folder and one or two disks");
    std::optional<firstrun::Path> preview;
    if (args.size() == 3) preview = args[2];
    const auto written = firstrun::write_owner_digests(args[0], args[1], preview);
    if (!written) {
        main::print_error_line(written.error());
        return 1;
    }
    for (const auto& path : *written) main::print_info_line(fmt::format("Wrote {}", path.string()));
    main::print_info_line("Next, build and start the game with them: bash tools/run.sh");
    return 0;
}
