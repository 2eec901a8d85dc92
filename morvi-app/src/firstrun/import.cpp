// The disk-image import: the player's file becomes the data folder, and every way it can fail
// becomes a problem written for the player.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "morvi/app/errors.hpp"
#include "morvi/app/firstrun.hpp"
#include "morvi/app/hints.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/base/sha256.hpp"
#include "morvi/extract/derive.hpp"
#include "morvi/extract/image.hpp"

DiskProblem::DiskProblem(std::string title_text, std::string hint_text, std::string detail_text)
    : title(std::move(title_text)), hint(std::move(hint_text)), detail(std::move(detail_text)) {}

namespace firstrun {
namespace {

constexpr std::string_view copy_hint = "Copy it to Downloads and choose it there.";
constexpr std::string_view damaged_hint = "Try another copy, this one may be damaged.";

std::string in_parens(std::string_view text) { return fmt::format("({})", text); }

DiskProblem problem(std::string_view title, std::string_view hint, std::string detail = {}) {
    return DiskProblem(std::string(title), std::string(hint), std::move(detail));
}

DiskProblem not_found(const Path& path) {
    return problem("Could not find that file.", "Check the path or drop it here.",
                   in_parens(path.string()));
}

DiskProblem read_problem(std::string_view reason) {
    return problem("Could not read that file.", copy_hint, in_parens(reason));
}

DiskProblem too_big() { return problem("That file is too big.", "Choose the .g64 or .d64 file."); }

DiskProblem folder_problem() {
    return problem("That is a folder, not a file.", "Choose the .g64 or .d64 file inside it.");
}

// The extension is what follows the file name's last ".", unless that "." starts the name.
bool has_zip_extension(const Path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view ext = std::string_view(name).substr(dot + 1);
    return ascii::lower(ext) == "zip";
}

bool starts_with_zip_magic(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0x50 && bytes[1] == 0x4B && bytes[2] == 0x03 &&
           bytes[3] == 0x04;
}

// Step 5: why the disk image was refused, by the kind of refusal.
DiskProblem refused_disk(const ImportError& error, const Path& path,
                         std::span<const std::uint8_t> bytes) {
    const std::string text = error.text();
    main::print_error_line(fmt::format("disk image not accepted: {}", text));
    struct Visitor {
        const std::string& text;
        bool zip;
        DiskProblem operator()(const NotADiskImage&) const {
            if (zip) {
                return problem("That is a ZIP archive.",
                               "Unpack it, then choose the disk image inside.");
            }
            return problem("That is not a disk image.", "Choose a .g64 or .d64 file.",
                           in_parens(text));
        }
        DiskProblem operator()(const NoGameFiles&) const {
            return problem("This is not the Dreamhop disk.", "Choose the disk image of the game.",
                           in_parens(text));
        }
        DiskProblem operator()(const Modified&) const {
            return problem("This is a modified or cracked version.",
                           "Use an unmodified disk image.", in_parens(text));
        }
        DiskProblem operator()(const Unreadable&) const {
            return problem("Could not read the disk image.", damaged_hint, in_parens(text));
        }
    };
    const bool zip = has_zip_extension(path) || starts_with_zip_magic(bytes);
    return std::visit(Visitor{text, zip}, error.reason);
}

// Steps 6 and 7: the derived files, each checked against its manifest row.
morvi::Result<std::vector<derive::DerivedFile>> derive_checked(
    std::span<const std::uint8_t> bytes) {
    auto game = image::extract_game(bytes);
    if (!game) return morvi::fail(game.error());
    std::optional<std::span<const std::uint8_t>> atg;
    if (game->atg) atg = *game->atg;
    auto files = derive::derive_files(game->image.bytes, game->title_program, atg);
    if (!files) return morvi::fail(files.error());
    for (const auto& file : *files) {
        const ManifestEntry& row = derive::manifest_entry(file.name);
        if (file.bytes.size() != row.size || sha256_hex(file.bytes) != row.sha256) {
            return morvi::fail(
                fmt::format("derived {} does not match the expected size/SHA-256", file.name));
        }
    }
    return std::move(*files);
}

Path part_path(const Path& target) {
    Path part = target;
    part += ".part";
    return part;
}

// Step 8 with the ".part" files: every file is written before any is renamed, so a failure
// leaves the files already in the folder as they were. A data file that is a link stays one:
// the file it names is replaced, beside itself, and keeps its mode.
morvi::Result<void> write_files(const Path& folder, const std::vector<derive::DerivedFile>& files) {
    std::vector<Path> targets;
    for (const auto& file : files) {
        const auto target = fileio::write_target(folder / file.name);
        if (!target) {
            return morvi::fail(
                fmt::format("cannot write {}: {}", (folder / file.name).string(), target.error()));
        }
        // The folder must hold the data itself, to be verified and read at every start.
        if (target->in_place) {
            return morvi::fail(
                fmt::format("cannot write {}: not a regular file", (folder / file.name).string()));
        }
        const Path part = part_path(target->path);
        if (target->mode) {
            if (auto written = fileio::write_flushed(part, file.bytes, *target->mode); !written) {
                return morvi::fail(fmt::format("cannot write {}: {}", part.string(),
                                               morvi::errno_text(written.error())));
            }
        } else if (auto written = fileio::write_flushed(part, file.bytes); !written) {
            return morvi::fail(fmt::format("cannot write {}: {}", part.string(), written.error()));
        }
        targets.push_back(target->path);
    }
    for (const Path& target : targets) {
        if (::rename(part_path(target).c_str(), target.c_str()) != 0) {
            return morvi::fail(
                fmt::format("cannot write {}: {}", target.string(), morvi::errno_text(errno)));
        }
    }
    fileio::sync_folder(folder);
    for (const Path& target : targets) {
        if (target.parent_path() != folder) fileio::sync_folder(target.parent_path());
    }
    return {};
}

DiskProblem save_problem(const Path& folder, const std::string& error) {
    main::print_error_line(fmt::format("could not write the data folder: {}", error));
    const auto cut = error.rfind(": ");
    const std::string reason = cut == std::string::npos ? error : error.substr(cut + 2);
    return problem("Could not save the game data.", "Check free space and permissions.",
                   fmt::format("(folder {}: {})", folder.string(), reason));
}

// Steps 1 to 4: the whole file, or the problem.
morvi::Result<std::vector<std::uint8_t>, DiskProblem> read_disk_file(const Path& path) {
    // A typed or dropped path that decodes to a NUL would be cut short by the system.
    if (path.native().find('\0') != std::string::npos) return morvi::Unexpected(not_found(path));

    // Steps 1 to 3 by the path alone, so that a file that exists but cannot be opened, or a
    // folder that cannot be listed, is named for what it is.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT) return morvi::Unexpected(not_found(path));
        if (error == EACCES || error == EPERM) {
            return morvi::Unexpected(
                problem("No permission to open that file.", copy_hint, in_parens(path.string())));
        }
        return morvi::Unexpected(
            problem("Could not open that file.", copy_hint, in_parens(morvi::errno_text(error))));
    }
    if (S_ISDIR(info.st_mode)) return morvi::Unexpected(folder_problem());
    // A pipe or a device could block the worker or never end.
    if (!S_ISREG(info.st_mode)) return morvi::Unexpected(read_problem("not a regular file"));
    if (static_cast<std::uint64_t>(info.st_size) > max_disk_image_size) {
        return morvi::Unexpected(too_big());
    }

    // Step 4 on one handle, opened without blocking and checked again by what it is: the path
    // may name something else by now.
    auto read = morvi::read_input_file(path, max_disk_image_size);
    switch (read.outcome) {
        case morvi::InputRead::Outcome::OpenFailed:
        case morvi::InputRead::Outcome::ReadFailed:
            return morvi::Unexpected(read_problem(morvi::errno_text(read.error)));
        case morvi::InputRead::Outcome::Folder:
        case morvi::InputRead::Outcome::NotRegular:
            return morvi::Unexpected(read_problem("not a regular file"));
        case morvi::InputRead::Outcome::TooBig:
            return morvi::Unexpected(too_big());
        case morvi::InputRead::Outcome::Read:
            break;
    }
    return std::move(read.bytes);
}

DiskProblem unpack_problem(const std::string& error) {
    main::print_error_line(fmt::format("could not unpack the disk image: {}", error));
    return problem("Could not read the disk image.", damaged_hint, in_parens(error));
}

}  // namespace

std::optional<DiskProblem> import_disk_image(const Path& path, const Path& data_folder,
                                             std::chrono::milliseconds lock_wait) {
    const auto read = read_disk_file(path);
    if (!read) return read.error();
    const auto& bytes = *read;

    // Step 5: the disk and the game's files on it.
    if (auto disk = image::open_game_disk(bytes); !disk) {
        return refused_disk(disk.error(), path, bytes);
    }

    // Steps 6 and 7.
    const auto files = derive_checked(bytes);
    if (!files) return unpack_problem(files.error());

    // Step 8, with the folder locked until it is verified.
    std::error_code ec;
    std::filesystem::create_directories(data_folder, ec);
    if (ec) {
        return save_problem(data_folder, fmt::format("cannot create the data folder {}: {}",
                                                     data_folder.string(), ec.message()));
    }
    const auto lock = fileio::FolderLock::take(data_folder, lock_wait);
    if (!lock) {
        return save_problem(data_folder, fmt::format("cannot lock the data folder {}: {}",
                                                     data_folder.string(), lock.error()));
    }
    if (auto written = write_files(data_folder, *files); !written) {
        return save_problem(data_folder, written.error());
    }

    // Step 9.
    const auto problems = derive::verify_folder(data_folder);
    if (!problems.empty()) {
        return problem("The game data is not valid.", "Delete the data folder and try again.",
                       in_parens(fmt::format("{}", fmt::join(problems, ", "))));
    }
    return std::nullopt;
}

FirstRunReport import_to_lines(const Path& path, const Path& data_folder) {
    const auto found = import_disk_image(path, data_folder);
    if (!found) return std::nullopt;
    auto lines = problem_lines(found->title);
    lines.emplace_back();
    for (auto& line : problem_lines(found->hint)) lines.push_back(std::move(line));
    return lines;
}

std::vector<std::string> problem_lines(std::string_view text) {
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text::wrap_lines(text::to_font_text(hints::upper_case(text)));
}

void import_worker(morvi::Sender<FirstRunReport> sender, Path path, Path data_folder) {
    // A screen that was left no longer listens; its report is dropped.
    (void)sender.send(import_to_lines(path, data_folder));
}

}  // namespace firstrun
