// The first start's jobs: importing the player's disk image into the data folder, and
// searching the computer for one. Both run on a worker thread (or the main thread for
// --import), never touch SDL and report once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvi/base/channel.hpp"

// A failed import as the player sees it.
struct DiskProblem {
    std::string title;   // what went wrong, one sentence
    std::string hint;    // what to do, one sentence
    std::string detail;  // the technical reason in parentheses, or empty

    DiskProblem(std::string title_text, std::string hint_text, std::string detail_text = {});
    bool operator==(const DiskProblem&) const = default;
};

// What a first-start job sends when it ends: none when the data folder was written and
// verified, else the status lines, an empty line separating the title's lines from the hint's.
using FirstRunReport = std::optional<std::vector<std::string>>;

namespace firstrun {

using Path = std::filesystem::path;

// The largest file that the import reads; exactly this size is accepted.
inline constexpr std::uint64_t max_disk_image_size = 4'194'304;

// Reads, checks and extracts the disk image at `path` and writes the derived files into the
// data folder (created when missing) through ".part" files, then verifies the folder. None on
// success. Imports into one folder from several threads or processes take turns.
std::optional<DiskProblem> import_disk_image(const Path& path, const Path& data_folder);
// The import, its problem as status lines: the title's lines, one empty text, the hint's.
FirstRunReport import_to_lines(const Path& path, const Path& data_folder);
// A sentence as status lines: trailing full stops dropped, upper-cased, filtered to the font
// and wrapped.
std::vector<std::string> problem_lines(std::string_view text);
// The body of the import thread: imports and sends the one report (dropped when the screen is
// gone).
void import_worker(morvi::Sender<FirstRunReport> sender, Path path, Path data_folder);

// HOME, else USERPROFILE, each only when set and not empty.
std::optional<Path> home_folder();

// One folder of the search and how many levels of subfolders below it are entered.
struct SearchFolder {
    Path folder;
    std::uint64_t depth = 0;
    bool operator==(const SearchFolder&) const = default;
};

// The search stops after looking at this many directory entries in all.
inline constexpr std::uint64_t max_search_entries = 20'000;

// Downloads, Documents and Desktop of the home folder (2 levels), the home folder itself (its
// files only), the program's folder and the working folder (1 level each); the folders that
// cannot be named are left out.
std::vector<SearchFolder> search_folders();
// Looks through one folder for a usable disk image: its files first, in the order the listing
// gives them, then its subfolders in bytewise order of their names. Links and folders whose
// name begins with "." are never entered. `visited` counts entries across all walks of one
// search; `modified` keeps the first modified copy of the game that was seen.
std::optional<Path> walk_folder(const Path& folder, std::uint64_t depth, std::uint64_t& visited,
                                std::optional<Path>& modified);
// Searches the folders in order and imports the first usable image found.
FirstRunReport search_in(const std::vector<SearchFolder>& folders, const Path& data_folder);
// The body of the search thread: search_in over search_folders(), then the one report.
void search_disk_images(morvi::Sender<FirstRunReport> sender, Path data_folder);
// The title's wrapped lines, one empty text, the hint's wrapped lines.
std::vector<std::string> status_lines(std::string_view title, std::string_view hint);

}  // namespace firstrun
