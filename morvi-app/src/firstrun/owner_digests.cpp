// The digests files of an owner's own disks: made from what the import reads and derives, in
// the formats of the shipped files, so that a build with them accepts exactly those disks.
#include <fmt/format.h>

#include <cstdio>
#include <string_view>

#include "morvi/app/firstrun.hpp"
#include "morvi/app/main/cli.hpp"
#include "morvi/app/main/errors.hpp"
#include "morvi/app/modules.hpp"
#include "morvi/app/program.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/engine_c/decrunch.hpp"
#include "morvi/extract/builtin_digests.hpp"

namespace firstrun {
namespace {

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (const auto b : bytes) out += fmt::format("{:02x}", b);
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
        disk_name, sha256_hex(disk.file1), sha256_hex(find_file(disk, "f_2.prg")->bytes),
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
        disk_name, sha256_hex(unpacked));
}

}  // namespace

morvi::Result<OwnerDigestTexts> owner_digest_texts(const Path& disk,
                                                   const std::optional<Path>& preview) {
    const auto game = read_owner_disk(disk);
    if (!game) return morvi::fail(main::disk_problem_line(game.error()));
    OwnerDigestTexts texts{game_digests_text(*game, disk.filename().string()), std::nullopt};
    if (preview) {
        // The preview is read as adding it to the ROM modules reads it.
        const auto bytes = modules::read_input_file(*preview);
        if (!bytes) return morvi::fail(bytes.error());
        const auto unpacked = decrunch::unpack_slv_disk(*bytes);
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
    std::vector<Path> written;
    for (const auto& [path, text] : files) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
        if (auto done = fileio::write_atomic(path, std::span(data, text.size())); !done) {
            return morvi::fail(fmt::format("cannot write {}: {}", path.string(), done.error()));
        }
        written.push_back(path);
    }
    return written;
}

}  // namespace firstrun

int owner_digests_main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: morvi_owner_digests FOLDER DISK_IMAGE [PREVIEW_DISK_IMAGE]\n", stderr);
        return 2;
    }
    std::optional<firstrun::Path> preview;
    if (argc == 4) preview = argv[3];
    const auto written = firstrun::write_owner_digests(argv[1], argv[2], preview);
    if (!written) {
        main::print_error_line(written.error());
        return 1;
    }
    for (const auto& path : *written) main::print_info_line(fmt::format("Wrote {}", path.string()));
    main::print_info_line("Next, build and start the game with them: bash tools/run.sh");
    return 0;
}
