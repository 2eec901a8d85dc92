// Where the program keeps its files: the configuration folder, the data folder and its
// candidates, and single files read out of a data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvi/base/result.hpp"

namespace datadir {

using Path = std::filesystem::path;
using Bytes = std::vector<std::uint8_t>;

// The configuration folder ("morvi-native" below XDG_CONFIG_HOME, HOME/.config or APPDATA).
std::optional<Path> config_folder();
// controls.conf in the configuration folder; other files of that folder are reached by
// replacing its last component.
std::optional<Path> controls_conf_path();
// The "modules" folder beside controls.conf; not created here.
std::optional<Path> modules_folder();

// The given folder, else the default data folder: where a first import writes.
std::optional<Path> data_folder_or_default(const std::optional<Path>& given);
// The first candidate folder that verifies without a problem; with a given folder, only
// candidates equal to it are examined.
std::optional<Path> find_data_folder(const std::optional<Path>& given);
std::string no_data_folder_error();

// Larger files are no data-folder file: every reader of the folder refuses them unread.
inline constexpr std::size_t data_file_limit = 1 << 20;

// The file's bytes, or the system's text (or the size refusal) without the file's name: the
// callers word their own messages around it.
morvi::Result<Bytes> read_folder_file(const Path& folder, const std::string& name);
morvi::Result<Bytes> read_data_file(const Path& folder, const std::string& name);
// ingame.bin and f_2.prg, in that order; the first failure is returned.
morvi::Result<std::pair<Bytes, Bytes>> read_originals(const Path& folder);

// Equal when their components are, ignoring repeated and trailing separators and "." parts.
bool same_path(const Path& a, const Path& b);

}  // namespace datadir

namespace data {

// APPDATA/morvi-native/data when APPDATA is set; otherwise the XDG data folder
// (XDG_DATA_HOME/morvi-native/data, else HOME/.local/share/morvi-native/data).
std::optional<std::filesystem::path> default_folder();

// The ordered places where a data folder is looked for: the given folder, the default data
// folder, "data" beside the executable and up to three of its ancestors, then "data" in the
// working folder; consecutive duplicates removed.
std::vector<std::filesystem::path> candidate_folders(
    const std::optional<std::filesystem::path>& given);

// The same list from explicit inputs (the executable's path may be unknown).
std::vector<std::filesystem::path> candidate_folders_from(
    const std::optional<std::filesystem::path>& given,
    const std::optional<std::filesystem::path>& default_folder,
    const std::optional<std::filesystem::path>& executable);

}  // namespace data
