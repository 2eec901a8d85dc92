// Folders of the program and reads from the data folder.
#include "morvi/core/datadir.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#include "morvi/base/fileio.hpp"
#include "morvi/extract/derive.hpp"

namespace {

// Returns the variable's value as set, so a variable that is set but empty gives an empty string,
// not nullopt.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

// Treats a variable that is set but empty as unset. HOME is read through env instead, so an empty
// HOME still yields a folder, relative to the working directory, such as ".config/morvi-native".
std::optional<std::string> env_not_empty(const char* name) {
    auto v = env(name);
    if (v && v->empty()) return std::nullopt;
    return v;
}

// The components that count for equality: "." and the empty name after a trailing separator
// do not.
std::vector<std::filesystem::path> significant_parts(const std::filesystem::path& p) {
    // The comparison is lexical only: "a/./b/" and "a/b" both give [a, b], but "a/../b" and "b"
    // differ, and symlinks are not followed.
    std::vector<std::filesystem::path> parts;
    for (const auto& part : p) {
        if (part.empty() || part == ".") continue;
        parts.push_back(part);
    }
    return parts;
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    // This link exists only where /proc is mounted. On any error the result is nullopt, and the
    // candidate list then has no folders beside the executable.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p;
}

}  // namespace

namespace datadir {

bool same_path(const Path& a, const Path& b) {
    return significant_parts(a) == significant_parts(b);
}

std::optional<Path> config_folder() {
    // Tried in order: a non-empty XDG_CONFIG_HOME, then HOME, then APPDATA. The first one that is
    // set wins, even if its folder does not exist.
    if (auto xdg = env_not_empty("XDG_CONFIG_HOME")) return Path(*xdg) / "morvi-native";
    if (auto home = env("HOME")) return Path(*home) / ".config" / "morvi-native";
    if (auto appdata = env("APPDATA")) return Path(*appdata) / "morvi-native";
    return std::nullopt;
}

std::optional<Path> controls_conf_path() {
    auto folder = config_folder();
    if (!folder) return std::nullopt;
    return *folder / "controls.conf";
}

std::optional<Path> modules_folder() {
    auto controls = controls_conf_path();
    if (!controls) return std::nullopt;
    // The parent of controls.conf is the config folder, so this is config_folder()/"modules".
    return controls->parent_path() / "modules";
}

std::optional<Path> data_folder_or_default(const std::optional<Path>& given) {
    // A given folder is returned unchecked, even if it does not exist.
    if (given) return given;
    return data::default_folder();
}

std::optional<Path> find_data_folder(const std::optional<Path>& given) {
    for (const auto& candidate : data::candidate_folders(given)) {
        // With a given folder, only candidates lexically equal to it are verified, so a bad given
        // folder never falls back to the default or executable folders. Without one, every
        // candidate is tried in list order.
        if (given && !same_path(candidate, *given)) continue;
        // The first candidate for which verify_folder returns an empty result is chosen.
        if (derive::verify_folder(candidate).empty()) return candidate;
    }
    return std::nullopt;
}

std::string no_data_folder_error() {
    return "There is no folder for the game data. Give one with --data DIR.";
}

morvi::Result<Bytes> read_folder_file(const Path& folder, const std::string& name) {
    // Reads at most data_file_limit bytes. fits() is false when the file holds more, and that file
    // is refused instead of being cut short.
    auto read = morvi::read_file_limited(folder / name, data_file_limit);
    if (!read) return morvi::fail(read.error());
    if (!read->fits())
        return morvi::fail(fmt::format("it has more than {} bytes", data_file_limit));
    return std::move(read->bytes);
}

morvi::Result<Bytes> read_data_file(const Path& folder, const std::string& name) {
    auto bytes = read_folder_file(folder, name);
    if (!bytes) {
        return morvi::fail(
            fmt::format("cannot read {} in the game data folder: {}", name, bytes.error()));
    }
    return std::move(*bytes);
}

morvi::Result<std::pair<Bytes, Bytes>> read_originals(const Path& folder) {
    // ingame.bin is read first; if it fails, f_2.prg is never opened.
    auto ingame = read_data_file(folder, "ingame.bin");
    if (!ingame) return morvi::fail(ingame.error());
    auto title = read_data_file(folder, "f_2.prg");
    if (!title) return morvi::fail(title.error());
    return std::pair{std::move(*ingame), std::move(*title)};
}

}  // namespace datadir

namespace data {

std::optional<std::filesystem::path> default_folder() {
    // Unlike config_folder, APPDATA is tried first here, then XDG_DATA_HOME, then HOME.
    if (auto appdata = env_not_empty("APPDATA")) {
        return std::filesystem::path(*appdata) / "morvi-native" / "data";
    }
    // No Windows known folder here: the desktop's own place for application data.
    if (auto xdg = env_not_empty("XDG_DATA_HOME")) {
        return std::filesystem::path(*xdg) / "morvi-native" / "data";
    }
    if (auto home = env("HOME")) {
        return std::filesystem::path(*home) / ".local" / "share" / "morvi-native" / "data";
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> candidate_folders(
    const std::optional<std::filesystem::path>& given) {
    // Supplies the real environment and executable path to candidate_folders_from, which reads
    // neither itself.
    return candidate_folders_from(given, default_folder(), executable_path());
}

std::vector<std::filesystem::path> candidate_folders_from(
    const std::optional<std::filesystem::path>& given,
    const std::optional<std::filesystem::path>& default_folder,
    const std::optional<std::filesystem::path>& executable) {
    std::vector<std::filesystem::path> list;
    if (given) list.push_back(*given);
    if (default_folder) list.push_back(*default_folder);
    if (executable) {
        // "data" beside the executable and beside up to three of its ancestors; the root is
        // its own parent, so the walk stops there.
        auto folder = executable->parent_path();
        // Example: for /opt/m/bin/morvi the loop adds /opt/m/bin/data, /opt/m/data, /opt/data and
        // /data. At "/" the parent equals the folder and the loop stops. A folder that does not
        // exist, or fails to stat, ends the walk early.
        for (int i = 0; i < 4; ++i) {
            std::error_code ec;
            if (folder.empty() || !std::filesystem::exists(folder, ec)) break;
            list.push_back(folder / "data");
            auto parent = folder.parent_path();
            if (parent == folder) break;
            folder = parent;
        }
    }
    // The plain relative "data" is always last and is resolved against the working directory when
    // it is used.
    list.emplace_back("data");

    std::vector<std::filesystem::path> unique;
    for (auto& p : list) {
        // Only neighbouring duplicates are dropped, for example a given folder equal to the
        // default one. Equal paths further apart both stay.
        if (!unique.empty() && datadir::same_path(unique.back(), p)) continue;
        unique.push_back(std::move(p));
    }
    return unique;
}

}  // namespace data
