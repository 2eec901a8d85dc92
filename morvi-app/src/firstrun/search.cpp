// The disk-image search: a bounded walk through the folders where a player keeps downloads,
// judging only files named and sized like a 1541 disk image, importing the first good one.
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "morvi/app/errors.hpp"
#include "morvi/app/firstrun.hpp"
#include "morvi/app/hints.hpp"
#include "morvi/app/text.hpp"
#include "morvi/base/ascii.hpp"
#include "morvi/base/fileio.hpp"
#include "morvi/extract/image.hpp"

namespace firstrun {
namespace {

// Sizes a 1541 image can have: 35 to 42 tracks of sectors for a D64 (error bytes included),
// anything up to the import's limit for a G64.
constexpr std::uint64_t d64_min_size = 174'848;
constexpr std::uint64_t d64_max_size = 197'376;
constexpr std::uint64_t g64_min_size = 12;

std::optional<Path> env_folder(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return Path(value);
}

// Named like a disk image ("x.d64", any case; not ".d64" alone) and of a plausible size.
bool is_candidate(std::string_view name, std::uint64_t size) {
    if (name == ".." || name.find('.', 1) == std::string_view::npos) return false;
    const std::string ext = ascii::lower(name.substr(name.rfind('.') + 1));
    if (ext == "d64") return size >= d64_min_size && size <= d64_max_size;
    if (ext == "g64") return size >= g64_min_size && size <= max_disk_image_size;
    return false;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::optional<Path> home_folder() {
    if (auto home = env_folder("HOME")) return home;
    return env_folder("USERPROFILE");
}

std::vector<SearchFolder> search_folders() {
    std::vector<SearchFolder> out;
    if (const auto home = home_folder()) {
        out.push_back({*home / "Downloads", 2});
        out.push_back({*home / "Documents", 2});
        out.push_back({*home / "Desktop", 2});
        out.push_back({*home, 0});
    }
    std::error_code ec;
    const Path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && program.has_parent_path()) out.push_back({program.parent_path(), 1});
    const Path here = std::filesystem::current_path(ec);
    if (!ec) out.push_back({here, 1});
    return out;
}

std::optional<Path> walk_folder(const Path& folder, std::uint64_t depth, std::uint64_t& visited,
                                std::optional<Path>& modified) {
    std::vector<std::string> subfolders;
    {
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
        if (!dir) return std::nullopt;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (++visited > max_search_entries) return std::nullopt;
            // The entry itself, not what a link points at: links are judged as files.
            struct stat info {};
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            if (S_ISDIR(info.st_mode)) {
                if (depth > 0 && name.front() != '.') subfolders.emplace_back(name);
                continue;
            }
            if (!is_candidate(name, static_cast<std::uint64_t>(info.st_size))) continue;
            const Path path = folder / name;
            // Read through one handle with the cap: a link to a device is refused, not read.
            const auto read = morvi::read_input_file(path, max_disk_image_size);
            if (read.outcome != morvi::InputRead::Outcome::Read) continue;
            switch (image::classify_disk_image(read.bytes)) {
                case 0:
                    return path;
                case 1:
                    if (!modified) modified = path;
                    break;
                default:
                    break;
            }
        }
    }
    // Names as bytes, so "B" comes before "a".
    std::sort(subfolders.begin(), subfolders.end());
    for (const auto& name : subfolders) {
        if (auto found = walk_folder(folder / name, depth - 1, visited, modified)) return found;
    }
    return std::nullopt;
}

FirstRunReport search_in(const std::vector<SearchFolder>& folders, const Path& data_folder) {
    std::uint64_t visited = 0;
    std::optional<Path> modified;
    for (const auto& place : folders) {
        if (auto found = walk_folder(place.folder, place.depth, visited, modified)) {
            main::print_info_line(fmt::format("Found a disk image: {}", found->string()));
            return import_to_lines(*found, data_folder);
        }
    }
    if (modified) {
        main::print_info_line(fmt::format("Found a modified version of the game, not usable: {}",
                                          modified->string()));
        const std::string title =
            text::take_chars(text::to_font_text(hints::upper_case(fmt::format(
                                 "FOUND A MODIFIED VERSION: {}", modified->filename().string()))),
                             text::wrap_width);
        return status_lines(title, "USE AN UNMODIFIED DISK IMAGE");
    }
    return status_lines("NO DISK IMAGE FOUND", "USE CHOOSE FILE OR DROP IT HERE");
}

void search_disk_images(morvi::Sender<FirstRunReport> sender, Path data_folder) {
    // A screen that was left no longer listens; its report is dropped.
    (void)sender.send(search_in(search_folders(), data_folder));
}

std::vector<std::string> status_lines(std::string_view title, std::string_view hint) {
    auto lines = text::wrap_lines(title);
    lines.emplace_back();
    for (auto& line : text::wrap_lines(hint)) lines.push_back(std::move(line));
    return lines;
}

}  // namespace firstrun
